// The library's attachment to the application's open-URL path: the platforms' applications answer a
// share by opening a URL into this application, and the library must see it before the delegate does.

#include <memory>

#include "platform/share/client_shares.h"
#include "platform/share/share_library.h"
#include "platform/ui/application.h"

namespace share {
namespace {

// The pre-handler added for the delegate set last; setting another delegate replaces it, so an opened
// URL is offered to the library once however often the delegate was set. Main thread only, as the
// application is.
int& currentPreHandler() {
  static int id = 0;
  return id;
}

bool& installed() {
  static bool value = false;
  return value;
}

void attach(platform::Application& application, platform::ApplicationDelegate&) {
  application.removeOpenURLPreHandler(currentPreHandler());
  currentPreHandler() = application.addOpenURLPreHandler(
      [](const platform::URL& url, const std::string& sourceApplication) {
        // The pre-handlers run on the main thread, where the share's state handler must run.
        if (std::optional<int> family = ShareLibrary::handleOpenURL(url.absoluteString(), sourceApplication)) {
          ClientShares::main().answer(*family, url.absoluteString());
        }
      });
}

}  // namespace

void ShareLibrary::installOpenURLHook() {
  if (installed()) return;
  installed() = true;
  platform::Application::addDelegateSetHook(attach);
}

}  // namespace share
