#include "Plugins/Share/system_browser.h"

#include "platform/foundation/log.h"

namespace shareplugin {
namespace {

constexpr const char* kLogNotConnected =
    "share: the browser entry cannot open its link yet: the in-app browser service is not built in";

}  // namespace

// FIXME: make a plain inappbrowser::InAppBrowser here and call openForShare(link, kSystemTarget) once
// the in-app browser service is part of the build; until then the tap only logs.
void openInSystemBrowser(const std::string& /*link*/) { platform::log(kLogNotConnected); }

}  // namespace shareplugin
