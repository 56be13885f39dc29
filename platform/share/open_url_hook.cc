// The library's attachment to the application's open-URL path: the platforms' applications answer a
// share by opening a URL into this application, and the library must see it before the delegate does.

#include <memory>

#include "platform/share/share_library.h"
#include "platform/ui/application.h"

namespace share {
namespace {

// The attachment made for the delegate set last. Each delegate set adds a pre-handler; the earlier
// ones hold only a weak reference to theirs and fall silent once it is replaced, so an opened URL is
// offered to the library once however often the delegate was set. Main thread only, as the
// application is.
std::shared_ptr<int>& currentAttachment() {
  static std::shared_ptr<int> attachment;
  return attachment;
}

bool& installed() {
  static bool value = false;
  return value;
}

void attach(platform::Application& application, platform::ApplicationDelegate&) {
  auto attachment = std::make_shared<int>(0);
  currentAttachment() = attachment;
  application.addOpenURLPreHandler(
      [weak = std::weak_ptr<int>(attachment)](const platform::URL& url,
                                              const std::string& sourceApplication) {
        if (weak.expired()) return;
        ShareLibrary::handleOpenURL(url.absoluteString(), sourceApplication);
      });
}

}  // namespace

void ShareLibrary::installOpenURLHook() {
  if (installed()) return;
  installed() = true;
  platform::Application::addDelegateSetHook(attach);
}

}  // namespace share
