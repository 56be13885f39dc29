#include "platform/shell/navigation_policy.h"

#include "platform/foundation/log.h"
#include "platform/foundation/value_text.h"
#include "platform/ui/application.h"

namespace shell {
namespace {

constexpr const char* kLogOpenExternally = "Opening non-whitelisted URL outside the application: %@";
constexpr const char* kLogRefusedFrame = "Refused a frame's navigation to non-whitelisted URL: %@";
constexpr const char* kLogRefusedWithoutUser =
    "Refused a navigation to %@ that the user did not start: only a followed link or a sent form opens "
    "another application";

void openOutside(const platform::URL& url) {
  platform::log(kLogOpenExternally, {platform::textSummary(url.absoluteString())});
  platform::Application::shared().openURL(url);
}

// A link followed or a form sent by the user's own click or key: a script that follows a link or
// sends a form by itself, or sets the location, starts none.
bool startedByUser(const platform::URLRequest& request, platform::NavigationType type) {
  return request.userGesture &&
         (type == platform::NavigationType::LinkClicked || type == platform::NavigationType::FormSubmitted);
}

}  // namespace

bool NavigationPolicy::shouldStartLoad(const platform::URLRequest& request, platform::NavigationType type) const {
  const platform::URL& url = request.url;
  const std::string scheme = url.scheme();
  // Content the page makes itself, and the application's own files.
  if (scheme == "file" || scheme == "about" || scheme == "data" || scheme == "blob") return true;
  if (scheme == "http" || scheme == "https") {
    if (whitelist_.URLIsAllowed(url)) return true;
    if (request.isTopLevel()) {
      openOutside(url);
    } else {
      platform::log(kLogRefusedFrame, {platform::textSummary(url.absoluteString())});
    }
    return false;
  }
  // Other schemes (mail, telephone, other applications) are not pages. The desktop hands them to
  // another application, so only the user may send them there.
  if (!request.isTopLevel() || !url.isValid()) return false;
  if (startedByUser(request, type)) {
    openOutside(url);
  } else {
    platform::log(kLogRefusedWithoutUser, {platform::textSummary(url.absoluteString())});
  }
  return false;
}

}  // namespace shell
