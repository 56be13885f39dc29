#pragma once

// The WebKit adapter behind a web view's engine: one WebKitWebView with its own user content manager
// (the bridge of one web view never reaches another), sharing the process's WebKit context (cookies and
// disk cache). It turns WebKit's signals into the engine client's events through the page-load state
// (page_load.h), keeps scripts in order through the script queue (script_queue.h) and learns which
// frame a navigation decision is for through the navigation classifier (navigation_classifier.h;
// webkit_workarounds.h says what the measured WebKitGTK lacks).
//
// Its signal handlers hold it (signal_connection.h), so a handler runs to its end on a live page even
// when the client it calls closes the web view; once closed, the page calls its client no more. Only
// a script's result, which WebKit may hand back after the page has gone, checks that the page is still
// there. Main thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/gtk/navigation_classifier.h"
#include "platform/gtk/signal_connection.h"
#include "platform/ui/page_load.h"
#include "platform/ui/script_queue.h"
#include "platform/ui/web_view.h"

namespace platform::gtk {

class WebKitPage : public std::enable_shared_from_this<WebKitPage> {
 public:
  static std::shared_ptr<WebKitPage> create(WebEngineClient& client);
  ~WebKitPage();
  WebKitPage(const WebKitPage&) = delete;
  WebKitPage& operator=(const WebKitPage&) = delete;

  // Ends the page: the load stops, handlers are disconnected, waiting scripts and completions are
  // dropped, the widget is destroyed, and the client is never called again.
  void close();

  void loadRequest(const URLRequest& request);
  void loadHTMLString(const std::string& html, const std::optional<URL>& baseURL);
  void evaluateScript(const std::string& script, WebEngine::ScriptCompletion completion);
  void stopLoading();
  void goBack();
  void goForward();
  bool canGoBack() const;
  bool canGoForward() const;
  bool isLoading() const;
  std::optional<URL> currentURL() const;
  void setUserAgent(const std::string& userAgent);
  void applySettings(const WebViewSettings& settings);
  void addScriptMessageHandler(const std::string& name);
  void addUserScript(const std::string& script);

  GtkWidget* widget() const { return GTK_WIDGET(webView_.get()); }

 private:
  explicit WebKitPage(WebEngineClient& client);
  void connectSignals();

  bool decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  bool decideNavigation(WebKitNavigationPolicyDecision* decision);
  bool decideResponse(WebKitResponsePolicyDecision* decision);
  void loadChanged(WebKitLoadEvent event);
  bool loadFailed(const GError& error);
  void resourceLoadStarted(WebKitWebResource* resource, WebKitURIRequest* request);
  // A message the page posted, with its reply, waiting for its turn to be read.
  struct IncomingMessage {
    std::string handler;
    std::shared_ptr<JSCValue> value;
    ScriptMessageReply reply;
  };
  void receiveScriptMessage(IncomingMessage message);
  void readScriptMessages();
  void deliverScriptMessage(IncomingMessage message);

  // Asks the client whether a navigation may go on; false once the page is closed.
  bool ask(const PendingNavigation& navigation, bool mainFrame);
  // Moves the page-load state and does what the transition says; `failure` is the error reported when
  // the transition reports a failure.
  void handle(PageLoad::Event event, const std::optional<Error>& failure = std::nullopt);
  void settleFrameRedirects();
  void expectPageNavigation(const std::string& url);
  // Goes back or forward (`go`) to `item`, when there is one.
  void travelTo(WebKitBackForwardListItem* item, void (*go)(WebKitWebView*));
  // Scripts wait while a page is on its way to commit, and after its commit until its document has been
  // parsed: a script asked for during a load runs in the new page as the user will see it.
  void updateScriptWait();
  // Asks the committed document to say when it has been parsed.
  void awaitDocument();
  void documentBecameReady(std::uint64_t generation);
  void evaluate(ScriptQueue::Evaluation evaluation);

  WebEngineClient* client_;  // nullptr once closed
  GObjectPtr<WebKitUserContentManager> contentManager_;
  GObjectPtr<WebKitWebView> webView_;
  GObjectPtr<GCancellable> cancellable_;
  std::vector<SignalConnection> signals_;
  std::vector<std::string> messageHandlers_;
  std::deque<IncomingMessage> incomingMessages_;
  bool messageTurnPending_ = false;

  PageLoad load_;
  NavigationClassifier classifier_;
  ScriptQueue scripts_;
  std::string pageURL_;  // the committed page, the main document of frames' requests
  bool documentReady_ = true;  // false from a commit until its document has been parsed
  std::uint64_t documentGeneration_ = 0;  // counts commits, so a late answer about an earlier document is dropped
  std::string approvedURL_;  // the URL of the latest load the engine started and the client allowed
  std::string loadURL_;      // what the page load under way is for, once known; empty before that
  std::vector<std::string> refusedFrameURLs_;
};

}  // namespace platform::gtk
