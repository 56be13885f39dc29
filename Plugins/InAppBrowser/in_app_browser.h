#pragma once

// The in-app browser service. The page opens a URL in the application's own web view ("_self"), in
// the system ("_system") or in the in-app browser (any other target): a screen with its own web view
// presented over the application. The page shows and closes the browser, injects scripts and styles
// into its page, and hears of its loads and of its end on the callback of its latest "open".
//
// Native callers (the share menu) use openForShareTarget on an object they make themselves with
// std::make_shared<InAppBrowser>() (or as a plain object), without the shell: the "_system" target
// works there.

#include <memory>
#include <optional>
#include <regex>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "Plugins/InAppBrowser/in_app_browser_view_controller.h"
#include "platform/foundation/url.h"
#include "platform/shell/bridge_command.h"
#include "platform/shell/bridge_plugin.h"
#include "platform/shell/bridge_result.h"

namespace inappbrowser {

struct InjectWrappers;

// The three states of the browser, as the screen and the saved status-bar style give them.
enum class BrowserState { Closed, LoadedNotShown, Shown };

class InAppBrowser : public shell::BridgePlugin, public InAppBrowserNavigationDelegate {
 public:
  // The class name config.xml maps the service "InAppBrowser" to. The script-result bridge accepts
  // callback ids of that service name only.
  static constexpr const char* kClassName = "InAppBrowser";
  // The status-bar style saved while the browser is not shown.
  static constexpr long kNoSavedStatusBarStyle = -1;

  InAppBrowser();

  void pluginInitialize() override;
  // The main web view starts a new page: an open browser closes, with its exit event.
  void onReset() override;

  // Actions of the page.
  void open(const shell::BridgeCommand& command);
  void close(const shell::BridgeCommand& command);
  void show(const shell::BridgeCommand& command);
  void injectScriptCode(const shell::BridgeCommand& command);
  void injectScriptFile(const shell::BridgeCommand& command);
  void injectStyleCode(const shell::BridgeCommand& command);
  void injectStyleFile(const shell::BridgeCommand& command);

  // Opens `url` (relative to the main web view's page, when there is one) at `target`, as "open" does,
  // with the default options, without a reply and without touching the open's callback.
  void openForShareTarget(const std::string& url, const std::string& target);
  void openInInAppBrowserWithOptions(const platform::URL& url, const std::string& options);
  void openInHostWebViewWithOptions(const platform::URL& url, const std::string& options);
  void openInSystem(const platform::URL& url);
  // Whether `url` is on the host of the app store's web pages (the "app_store_host" setting).
  bool isSystemUrl(const platform::URL& url) const;

  // Puts the report frame into the browser's page once per page, then evaluates `source` there, in
  // `wrapper` when one is given (a text source is evaluated as it is without one).
  void injectDeferredObjectWithWrapper(const nlohmann::json& source, const std::optional<std::string>& wrapper);
  // Whether a callback id read from a report URL has the form of this service's ids.
  bool isValidCallbackId(const std::string& callbackId);

  // The browser screen's events.
  bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView,
                                                       const platform::URLRequest& request,
                                                       platform::NavigationType type) override;
  void webViewDidStartLoad(platform::WebView& webView) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
  // The screen closes: the exit event, then the screen is let go and the status-bar style put back.
  void browserExit() override;

  // The browser screen; none while the browser is closed.
  const std::shared_ptr<InAppBrowserViewController>& inAppBrowserViewController() const {
    return inAppBrowserViewController_;
  }
  void setInAppBrowserViewController(std::shared_ptr<InAppBrowserViewController> screen) {
    inAppBrowserViewController_ = std::move(screen);
  }
  // The callback of the latest "open": every browser event goes there.
  const std::optional<std::string>& callbackId() const { return callbackId_; }
  void setCallbackId(std::optional<std::string> callbackId) { callbackId_ = std::move(callbackId); }
  BrowserState state() const;
  long previousStatusBarStyle() const { return previousStatusBarStyle_; }
  bool injectedIframeBridge() const { return injectedIframeBridge_; }

 private:
  // Resolves `urlText` against the main web view's page and opens it where `target` says.
  void routeURL(const std::string& urlText, const std::string& target, const std::string& options);
  void inject(const shell::BridgeCommand& command, const InjectWrappers& wrappers);
  // injectDeferredObjectWithWrapper, with `completion` for the evaluation of the source; false when the
  // source was not evaluated (no browser, or no script could be made of it).
  bool injectDeferredObject(const nlohmann::json& source, const std::optional<std::string>& wrapper,
                            platform::WebEngine::ScriptCompletion completion);
  // The bridge's answer to the load decision for a report request, or nothing for any other request.
  std::optional<bool> scriptResultBridgeDecision(const platform::URLRequest& request);
  void sendEvent(const nlohmann::json& message, shell::CommandStatus status, bool keepCallback);
  std::weak_ptr<InAppBrowser> weakSelf();

  bool injectedIframeBridge_ = false;
  long previousStatusBarStyle_ = kNoSavedStatusBarStyle;
  std::shared_ptr<InAppBrowserViewController> inAppBrowserViewController_;
  std::optional<std::string> callbackId_;
  std::optional<std::regex> callbackIdPattern_;
  // Callback ids of inject commands whose report has not come yet, each with whether its script has
  // run yet (the engine answered its evaluation). A report for any other id, which only a page forging
  // it can send, reaches nobody.
  std::map<std::string, bool> pendingReportIds_;
};

}  // namespace inappbrowser
