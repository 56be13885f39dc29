// Script and style injection into the browser's page, and the script-result bridge that brings the
// results back to the application's page.

#include "Plugins/InAppBrowser/in_app_browser.h"
#include "Plugins/InAppBrowser/script_result_bridge.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value_text.h"
#include "platform/shell/command_delegate.h"

namespace inappbrowser {
namespace {

constexpr const char* kLogNoSource = "InAppBrowser: %@ was called without a source; nothing was injected";
constexpr const char* kLogScriptNotText = "InAppBrowser: a script to inject without a callback must be a text";
constexpr const char* kLogRefusedReport =
    "InAppBrowser: refused a script result for %@: no injection of this browser waits for it";

// The scheme of a URL exactly as written (the URL type lower-cases it).
std::string_view writtenScheme(const platform::URL& url) {
  const std::string& text = url.absoluteString();
  const std::size_t colon = text.find(':');
  return colon == std::string::npos ? std::string_view() : std::string_view(text).substr(0, colon);
}

}  // namespace

void InAppBrowser::injectScriptCode(const shell::BridgeCommand& command) { inject(command, kScriptCodeWrappers); }

void InAppBrowser::injectScriptFile(const shell::BridgeCommand& command) { inject(command, kScriptFileWrappers); }

void InAppBrowser::injectStyleCode(const shell::BridgeCommand& command) { inject(command, kStyleCodeWrappers); }

void InAppBrowser::injectStyleFile(const shell::BridgeCommand& command) { inject(command, kStyleFileWrappers); }

void InAppBrowser::inject(const shell::BridgeCommand& command, const InjectWrappers& wrappers) {
  const nlohmann::json source = command.argumentAtIndex(0, nullptr);
  if (source.is_null()) {
    platform::log(kLogNoSource, {platform::textSummary(command.methodName())});
    return;
  }
  const std::string& callbackId = command.callbackId();
  const bool report = !callbackId.empty() && callbackId != shell::kInvalidCallbackId;
  if (!report) {
    injectDeferredObjectWithWrapper(source, wrappers.withoutReport ? std::optional<std::string>(wrappers.withoutReport)
                                                        : std::nullopt);
    return;
  }
  // Only a browser that shows a page can report; the id waits for its report from then on.
  if (inAppBrowserViewController_ && isValidCallbackId(callbackId)) pendingReportIds_.insert(callbackId);
  injectDeferredObjectWithWrapper(source, fillCallbackId(wrappers.withReport, callbackId));
}

void InAppBrowser::injectDeferredObjectWithWrapper(const nlohmann::json& source, const std::optional<std::string>& wrapper) {
  const std::shared_ptr<InAppBrowserViewController> screen = inAppBrowserViewController_;
  const auto evaluate = [&screen](const std::string& script) {
    if (screen) screen->webView()->evaluateScript(script);
  };
  if (!injectedIframeBridge_) {
    injectedIframeBridge_ = true;
    evaluate(kIframeBridgeScript);
  }
  if (wrapper) {
    const std::optional<std::string> encoded = encodeSource(source);
    if (!encoded) return;
    evaluate(fillSource(*wrapper, *encoded));
    return;
  }
  if (!source.is_string()) {
    platform::log(kLogScriptNotText);
    return;
  }
  evaluate(source.get<std::string>());
}

bool InAppBrowser::isValidCallbackId(const std::string& callbackId) {
  if (!callbackIdPattern_) {
    try {
      callbackIdPattern_.emplace(kCallbackIdPattern);
    } catch (const std::regex_error&) {
      return false;
    }
  }
  return std::regex_match(callbackId, *callbackIdPattern_);
}

std::optional<bool> InAppBrowser::scriptResultBridgeDecision(const platform::URLRequest& request) {
  const platform::URL& url = request.url;
  if (writtenScheme(url) != kScriptResultBridgeScheme) return std::nullopt;
  const std::string callbackId = url.host();
  // Not a report of this service: the navigation goes ahead and nobody hears of it.
  if (!isValidCallbackId(callbackId)) return true;
  // Any page in the browser can navigate a frame to a report URL. Only an injection that still waits
  // for its report is answered, once; a forged report for any other callback (the open call's, say)
  // is cancelled and reaches nobody.
  if (pendingReportIds_.erase(callbackId) == 0) {
    platform::log(kLogRefusedReport, {callbackId});
    return false;
  }
  if (const auto delegate = commandDelegate()) delegate->sendPluginResult(resultOfReport(url), callbackId);
  return false;
}

}  // namespace inappbrowser
