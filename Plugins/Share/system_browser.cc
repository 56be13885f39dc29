#include "Plugins/Share/system_browser.h"

#include <memory>

#include "Plugins/InAppBrowser/in_app_browser.h"

namespace shareplugin {

void openInSystemBrowser(const std::string& link) {
  // A browser of its own for this one call, without the shell: the system target needs none of the
  // shell's set-up, and the page's browser (if one is open) is left alone.
  auto browser = std::make_shared<inappbrowser::InAppBrowser>();
  browser->openForShareTarget(link, kSystemTarget);
}

}  // namespace shareplugin
