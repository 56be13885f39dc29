#pragma once

// What the shell's web view may load. The application's own files and content the page makes itself
// load; web pages load when the whitelist allows them. Anything else is refused in the web view; when
// it is the page's own navigation (a link the user followed), the desktop opens it instead, and a
// frame's is refused quietly, so that no page can make the application open other applications by
// framing a link. Main thread only.

#include "platform/foundation/url.h"
#include "platform/shell/whitelist.h"

namespace shell {

class NavigationPolicy {
 public:
  NavigationPolicy() = default;
  explicit NavigationPolicy(Whitelist whitelist) : whitelist_(std::move(whitelist)) {}

  const Whitelist& whitelist() const { return whitelist_; }

  // True when the web view may load `request`; hands a refused page navigation to the desktop.
  bool shouldStartLoad(const platform::URLRequest& request) const;

 private:
  Whitelist whitelist_;
};

}  // namespace shell
