#include "platform/shell/navigation_policy.h"

#include "platform/foundation/log.h"
#include "platform/ui/application.h"

namespace shell {
namespace {

constexpr const char* kLogOpenExternally = "Opening non-whitelisted URL outside the application: %@";
constexpr const char* kLogRefusedFrame = "Refused a frame's navigation to non-whitelisted URL: %@";

void openOutside(const platform::URL& url) {
  platform::log(kLogOpenExternally, {url.absoluteString()});
  platform::Application::shared().openURL(url);
}

}  // namespace

bool NavigationPolicy::shouldStartLoad(const platform::URLRequest& request) const {
  const platform::URL& url = request.url;
  const std::string scheme = url.scheme();
  // Content the page makes itself, and the application's own files.
  if (scheme == "file" || scheme == "about" || scheme == "data" || scheme == "blob") return true;
  if (scheme == "http" || scheme == "https") {
    if (whitelist_.URLIsAllowed(url)) return true;
    if (request.isTopLevel()) {
      openOutside(url);
    } else {
      platform::log(kLogRefusedFrame, {url.absoluteString()});
    }
    return false;
  }
  // Other schemes (mail, telephone, other applications) are not pages; the system may open a link the
  // user followed, and nothing else.
  if (request.isTopLevel() && url.isValid()) openOutside(url);
  return false;
}

}  // namespace shell
