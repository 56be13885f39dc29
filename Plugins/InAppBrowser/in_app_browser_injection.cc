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
  // Only a browser that shows a page can report; the id waits for its report from then on. Its script
  // may still wait for the browser's next page (an injection right after an "open"): until the engine
  // has run it, a page start does not forget the id.
  const bool waits = inAppBrowserViewController_ && isValidCallbackId(callbackId);
  platform::WebEngine::ScriptCompletion scriptRan;
  if (waits) {
    pendingReportIds_[callbackId] = false;
    scriptRan = [weak = weakSelf(), callbackId](const std::optional<std::string>&) {
      const auto self = weak.lock();
      if (!self) return;
      if (const auto waiting = self->pendingReportIds_.find(callbackId); waiting != self->pendingReportIds_.end()) {
        waiting->second = true;
      }
    };
  }
  const bool evaluated =
      injectDeferredObject(source, fillCallbackId(wrappers.withReport, callbackId), std::move(scriptRan));
  if (waits && !evaluated) pendingReportIds_.erase(callbackId);
}

void InAppBrowser::injectDeferredObjectWithWrapper(const nlohmann::json& source, const std::optional<std::string>& wrapper) {
  injectDeferredObject(source, wrapper, {});
}

bool InAppBrowser::injectDeferredObject(const nlohmann::json& source, const std::optional<std::string>& wrapper,
                                        platform::WebEngine::ScriptCompletion completion) {
  const std::shared_ptr<InAppBrowserViewController> screen = inAppBrowserViewController_;
  const auto evaluate = [&screen](const std::string& script, platform::WebEngine::ScriptCompletion done) {
    if (!screen) return false;
    screen->webView()->evaluateScript(script, std::move(done));
    return true;
  };
  if (!injectedIframeBridge_) {
    injectedIframeBridge_ = true;
    evaluate(kIframeBridgeScript, {});
  }
  if (wrapper) {
    const std::optional<std::string> encoded = encodeSource(source);
    if (!encoded) return false;
    return evaluate(fillSource(*wrapper, *encoded), std::move(completion));
  }
  if (!source.is_string()) {
    platform::log(kLogScriptNotText);
    return false;
  }
  return evaluate(source.get<std::string>(), std::move(completion));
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
