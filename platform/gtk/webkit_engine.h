#pragma once

// The web engine of the GTK face: one WebKitWebView for each web view of the model. Each engine has its
// own user content manager (the bridge of one web view never reaches another) and shares the process's
// WebKit context (cookies and disk cache). Main thread only.
//
// Top-level navigation: see navigation_classifier.h for how a decision learns its frame (measured on
// WebKitGTK 2.50.6), and webkit_workarounds.h for what that version lacks.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/gtk/navigation_classifier.h"
#include "platform/ui/web_view.h"

namespace platform::gtk {

class WebKitEngine final : public WebEngine {
 public:
  WebKitEngine(WebView& model, WebEngineClient& client);
  ~WebKitEngine() override;
  WebKitEngine(const WebKitEngine&) = delete;
  WebKitEngine& operator=(const WebKitEngine&) = delete;

  void loadRequest(const URLRequest& request) override;
  void loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) override;
  void evaluateScript(const std::string& script, ScriptCompletion completion) override;
  void stopLoading() override;
  void goBack() override;
  void goForward() override;
  bool canGoBack() const override;
  bool canGoForward() const override;
  bool isLoading() const override;
  std::optional<URL> currentURL() const override;
  void setUserAgent(const std::string& userAgent) override;
  void applySettings(const WebViewSettings& settings) override;
  void addScriptMessageHandler(const std::string& name) override;
  void addUserScript(const std::string& script) override;

  // The widget that shows the page; the view face places it.
  GtkWidget* nativeWidget() const { return GTK_WIDGET(webView_.get()); }
  WebKitWebView* webKitView() const { return webView_.get(); }

  // The engine of a model web view, when it has one of this kind.
  static WebKitEngine* of(const View& view);
  // Told whenever an engine is made, so a face can show a web view whose engine came after its widget.
  static void setCreationObserver(std::function<void(View&, WebKitEngine&)> observer);

 private:
  friend struct WebKitEngineSignals;
  struct Evaluation {
    std::string script;
    ScriptCompletion completion;
    std::optional<std::string> result;
    bool done = false;
  };

  // Signal handlers (static trampolines in the .cc call these).
  bool decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void loadChanged(WebKitLoadEvent event);
  bool loadFailed(const GError& error);
  void resourceLoadStarted(WebKitWebResource* resource, WebKitURIRequest* request);
  void scriptMessage(const std::string& handler, WebKitJavascriptResult* result);

  bool decideNavigation(WebKitNavigationPolicyDecision* decision);
  bool decideResponse(WebKitResponsePolicyDecision* decision);
  bool askClient(const PendingNavigation& navigation, bool mainFrame);
  void reportPageStart();
  void refusePageLoad();
  void settleFrameRedirects();
  void startPageLoad(const std::string& url);
  void runQueuedScripts();
  void runScript(std::shared_ptr<Evaluation> evaluation);
  void deliverFinishedScripts();

  View& model_;
  WebEngineClient& client_;
  GObjectPtr<WebKitUserContentManager> contentManager_;
  GObjectPtr<WebKitWebView> webView_;
  GObjectPtr<GCancellable> cancellable_;
  std::vector<gulong> contentManagerHandlers_;
  std::vector<std::string> messageHandlers_;
  // Async completions hold a weak reference: an engine that is gone is not called back.
  std::shared_ptr<WebKitEngine*> self_;

  NavigationClassifier classifier_;
  std::string pageURL_;              // the committed page, the main document of frames' requests
  bool pageProvisional_ = false;     // between STARTED and COMMITTED/failure
  bool pageApproved_ = false;        // the client allowed the page load now starting
  bool startReported_ = false;
  bool pageRefused_ = false;         // the page load now ending was refused: no failure, no finish
  bool pageFailed_ = false;          // the page load now ending failed: no finish
  std::vector<std::string> refusedFrameURLs_;

  // Scripts wait while a page load is on its way to commit; results are delivered in call order.
  bool awaitingCommit_ = false;
  std::deque<std::shared_ptr<Evaluation>> queuedScripts_;
  std::deque<std::shared_ptr<Evaluation>> runningScripts_;
};

class WebKitEngineFactory final : public WebEngineFactory {
 public:
  std::unique_ptr<WebEngine> createEngine(WebView& view, WebEngineClient& client) override;
};

}  // namespace platform::gtk
