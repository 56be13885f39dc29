#pragma once

// What the shell's web view may load. The application's own files and content the page makes itself
// load; web pages load when the whitelist allows them. Anything else is refused in the web view. A web
// page the whitelist refuses, when the page itself goes there, opens on the desktop instead. A URL of
// another kind (mail, telephone, another application) opens on the desktop only when the user started
// the navigation: a link followed or a form sent with a click or a key. A script that sends the page
// there on its own is refused and logged, and a frame's navigation is refused quietly, so that no page
// can make the application open other applications by script or by framing a link. Main thread only.

#include "platform/foundation/url.h"
#include "platform/shell/whitelist.h"
#include "platform/ui/web_view.h"

namespace shell {

class NavigationPolicy {
 public:
  NavigationPolicy() = default;
  explicit NavigationPolicy(Whitelist whitelist) : whitelist_(std::move(whitelist)) {}

  const Whitelist& whitelist() const { return whitelist_; }

  // True when the web view may load `request`; hands a refused page navigation to the desktop when
  // it may go there (see above).
  bool shouldStartLoad(const platform::URLRequest& request, platform::NavigationType type) const;

 private:
  Whitelist whitelist_;
};

}  // namespace shell
