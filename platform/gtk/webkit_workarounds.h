#pragma once

// What this face works around in the WebKitGTK it was measured on (webkit2gtk-4.1 2.50.6, Debian 12,
// under Xvfb). Each entry names the version and the reason, so it can go when the version goes.

namespace platform::gtk::workarounds {

// 2.50: the navigation decision carries no main-frame flag (webkit_navigation_action_get_frame_name
// only names the target of a new window), so the engine pairs each decision with the later event that
// names the frame ("resource-load-started" of the view's main resource, "load-changed" REDIRECTED) and
// asks its client then. See NavigationClassifier. When a release adds the flag to
// WebKitNavigationAction, ask the client in "decide-policy" and drop the classifier.
inline constexpr bool kNavigationActionKnowsItsFrame = false;

// 2.50: a failed load is followed by "load-changed" FINISHED, and unless "load-failed" is handled WebKit
// loads its own error page (another STARTED/FINISHED without a navigation decision). The engine handles
// "load-failed" and drops the FINISHED that follows it.
inline constexpr bool kFinishedFollowsFailure = true;

// 2.50: a load of a port that browsers block (6000, 1, ...) never fails: WebKit commits about:blank in
// place of the page ("load-changed" STARTED, COMMITTED with about:blank, FINISHED; no "load-failed").
// The engine reports such a commit of a load that was not for about:blank as the load's failure.
inline constexpr bool kRefusedLoadCommitsBlankPage = true;

// 2.50: WebKitURIRequest has no way to set a body, so loadRequest cannot send one; the engine logs it.
inline constexpr bool kRequestBodySupported = false;

}  // namespace platform::gtk::workarounds
