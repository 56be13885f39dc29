// The in-app browser's script-result bridge: any page in the browser can navigate a frame to an
// "iab-bridge:" URL of its choosing. The input is the URL's text; it goes through the service's load
// decision (which must cancel every report that no injection of its own waits for) and through the
// reading of a report's result.

#include <memory>
#include <regex>
#include <string>

#include "Plugins/InAppBrowser/in_app_browser.h"
#include "Plugins/InAppBrowser/script_result_bridge.h"
#include "fuzz/fuzz_support.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/url.h"
#include "platform/shell/bridge_result.h"
#include "platform/ui/web_view.h"

namespace {

// The service takes a URL for a report by its scheme as written (the engine writes it in lower case).
bool isReport(const platform::URL& url) {
  return url.absoluteString().starts_with(std::string(inappbrowser::kScriptResultBridgeScheme) + ":");
}

// A callback id the service would answer a report for.
bool isServiceCallbackId(const std::string& id) {
  static const std::regex pattern(inappbrowser::kCallbackIdPattern);
  return std::regex_match(id, pattern);
}

void checkResult(const shell::BridgeResult& result) {
  const bool ok = result.status() == shell::CommandStatus::Ok;
  fuzzsupport::check(ok || result.status() == shell::CommandStatus::JsonException, "a report got another status");
  fuzzsupport::check(!ok || result.message().is_array(), "an accepted report's result is not an array");
  // The answer is written out for the page in any case.
  result.argumentsAsJSON();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceApplicationLog();
  platform::adoptMainThread();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto service = std::make_shared<inappbrowser::InAppBrowser>();
  static const auto webView = platform::WebView::create(platform::Rect());
  const std::optional<platform::URL> url = platform::URL::parse(fuzzsupport::text(data, size));
  if (!url) return 0;
  for (const bool topLevel : {false, true}) {
    platform::URLRequest request(*url);
    request.mainFrame = topLevel;
    const bool loads =
        service->webViewShouldStartLoadWithRequestNavigationType(*webView, request, platform::NavigationType::Other);
    // No injection of the service waits for a report: a report to one of its callbacks is never loaded.
    if (isReport(*url) && isServiceCallbackId(url->host())) {
      fuzzsupport::check(!loads, "a forged report was let through");
    }
  }
  if (isReport(*url)) checkResult(inappbrowser::resultOfReport(*url));
  return 0;
}
