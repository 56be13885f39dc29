#pragma once

// Tells which frame a WebKit navigation decision is for.
//
// WebKitGTK (measured on 2.50.6) asks "decide-policy" for every navigation of the page and of its frames
// alike, and nothing in the decision names the frame (webkit_workarounds.h). What does name it comes
// later, once the navigation was allowed: "resource-load-started" with the view's main resource (the
// page's own navigation) or with another resource (a frame's), and "load-changed" REDIRECTED (a redirect
// of the page; frames' redirects never show there). Measured order for a page holding an iframe whose
// document navigates, and a page that then navigates itself:
//
//   decide-policy main.html       load-changed STARTED   resource-load-started main.html (main resource)
//   decide-policy frame1.html     resource-load-started frame1.html (not the main resource)
//   decide-policy frame2.html     resource-load-started frame2.html (not the main resource)
//   decide-policy page2.html      load-changed STARTED   resource-load-started page2.html (main resource)
//
// A web process extension does not know more at decision time: its "send-request" comes after the
// decision too, and carries no frame either. So a decision the engine did not start itself is allowed
// and kept here as pending; the event that names its frame takes it back (by URL, oldest first) and only
// then is the client asked, with the right top-level flag. A refusal then cancels the navigation before
// it commits. The one decision known at once is the one of a load the engine started itself
// (loadRequest, loadHTMLString, back, forward): it is the page's, asked before anything is sent.
//
// A redirect outside a page load cannot be the page's (the page is only redirected while its load is
// provisional), so it is a frame's and known at once. Navigations that never load a resource (a
// fragment change, about:blank in a frame) stay pending until the next page load starts and are then
// dropped: they change no document the client decides about.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "platform/ui/web_view.h"

namespace platform::gtk {

struct PendingNavigation {
  std::string url;
  NavigationType type = NavigationType::Other;
  bool redirect = false;
  bool userGesture = false;
};

class NavigationClassifier {
 public:
  // The engine starts a load of the page for `url` (the decision that follows is the page's).
  void expectPageNavigation(const std::string& url);
  // True when the decision for `url` is one the engine started itself; that expectation is used up.
  bool takeExpectedPageNavigation(const std::string& url);
  // The delegate allowed the load the engine started: the page load that starts next is that one, and
  // is reported started at once.
  void approvePageNavigation() { approved_ = true; }
  // Whether the page load starting now was approved beforehand; the approval is used up.
  bool takeApproval() { return std::exchange(approved_, false); }
  // A load the engine started is still to be decided or to start: scripts wait for its page.
  bool awaitsRequestedPage() const { return approved_ || !expected_.empty(); }
  // A page has committed: a load the engine started and WebKit never decided about was superseded.
  void dropExpectedPageNavigations() {
    expected_.clear();
    approved_ = false;
  }

  void addPending(PendingNavigation navigation);
  // The oldest pending navigation for `url` (redirects only, or first loads only), removed.
  std::optional<PendingNavigation> takePending(const std::string& url, bool redirect);
  // All pending redirects, removed (when the page load they may have belonged to is over).
  std::deque<PendingNavigation> takePendingRedirects();
  // Drops what is still pending (a new page load begins; navigations without a load are moot).
  void dropPending();
  std::size_t pendingCount() const { return pending_.size(); }

  // WebKit writes "http://host" as "http://host/" and lower-cases scheme and host: compare that form.
  static std::string canonical(const std::string& url);

 private:
  static constexpr std::size_t kMaxPending = 64;  // a page that spawns frames without end stays bounded
  std::deque<PendingNavigation> pending_;
  std::deque<std::string> expected_;
  bool approved_ = false;
};

}  // namespace platform::gtk
