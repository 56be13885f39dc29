// What the browser service tells the page about the browser: its top-level loads starting, finishing
// and failing, and its end; and the load decision, which also carries the script-result bridge.

#include "Plugins/InAppBrowser/in_app_browser.h"
#include "Plugins/InAppBrowser/system_version.h"
#include "platform/shell/command_delegate.h"
#include "platform/ui/application.h"

namespace inappbrowser {
namespace {

constexpr const char* kKeyType = "type";
constexpr const char* kKeyURL = "url";
constexpr const char* kKeyCode = "code";
constexpr const char* kKeyMessage = "message";
constexpr const char* kEventLoadStart = "loadstart";
constexpr const char* kEventLoadStop = "loadstop";
constexpr const char* kEventLoadError = "loaderror";
constexpr const char* kEventExit = "exit";

// The system version from which the status bar's style is put back when the browser exits.
constexpr const char* kStatusBarStyleVersion = "7.0";

// The URL of the latest top-level request as the screen recorded it; empty when it has none.
std::string recordedURL(const std::shared_ptr<InAppBrowserViewController>& screen) {
  if (!screen || !screen->currentURL()) return "";
  return screen->currentURL()->absoluteString();
}

}  // namespace

void InAppBrowser::sendEvent(const nlohmann::json& message, shell::CommandStatus status, bool keepCallback) {
  if (!callbackId_) return;
  const auto delegate = commandDelegate();
  if (!delegate) return;
  shell::BridgeResult result = shell::BridgeResult::resultWithStatusMessageAsDictionary(status, message);
  result.setKeepCallback(keepCallback);
  delegate->sendPluginResult(result, *callbackId_);
}

bool InAppBrowser::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& /*webView*/,
                                                                  const platform::URLRequest& request,
                                                                  platform::NavigationType /*type*/) {
  if (const std::optional<bool> answer = scriptResultBridgeDecision(request)) return *answer;
  // Only the page itself starts a load the page hears of; a frame's request does not.
  if (request.isTopLevel()) {
    sendEvent({{kKeyType, kEventLoadStart}, {kKeyURL, request.url.absoluteString()}}, shell::CommandStatus::Ok, true);
  }
  return true;
}

void InAppBrowser::webViewDidStartLoad(platform::WebView& /*webView*/) {
  // The new page holds no report frame yet, and nothing that ran in the page before it can report any
  // more: an id left waiting would stay answerable by whatever page comes next. An injection whose
  // script has not run yet runs in the new page, and waits for its report from there.
  injectedIframeBridge_ = false;
  std::erase_if(pendingReportIds_, [](const auto& waiting) { return waiting.second; });
}

void InAppBrowser::webViewDidFinishLoad(platform::WebView& /*webView*/) {
  sendEvent({{kKeyType, kEventLoadStop}, {kKeyURL, recordedURL(inAppBrowserViewController_)}},
            shell::CommandStatus::Ok, true);
}

void InAppBrowser::webViewDidFailLoadWithError(platform::WebView& /*webView*/, const platform::Error& error) {
  sendEvent({{kKeyType, kEventLoadError},
             {kKeyURL, recordedURL(inAppBrowserViewController_)},
             {kKeyCode, error.code},
             {kKeyMessage, error.localizedDescription}},
            shell::CommandStatus::Error, true);
}

void InAppBrowser::browserExit() {
  if (callbackId_) {
    sendEvent({{kKeyType, kEventExit}}, shell::CommandStatus::Ok, false);
    callbackId_.reset();
  }
  if (inAppBrowserViewController_) inAppBrowserViewController_->setNavigationDelegate({});
  inAppBrowserViewController_.reset();
  // No report can come from a browser that is gone.
  pendingReportIds_.clear();
  if (systemVersionIsAtLeast(kStatusBarStyleVersion) && previousStatusBarStyle_ != kNoSavedStatusBarStyle) {
    platform::Application::shared().setStatusBarStyle(static_cast<platform::StatusBarStyle>(previousStatusBarStyle_));
  }
  previousStatusBarStyle_ = kNoSavedStatusBarStyle;
}

}  // namespace inappbrowser
