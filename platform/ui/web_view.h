#pragma once

// The web view model. The page itself runs in an engine that the face makes for it (WebKitGTK in the
// application, a scripted test engine in headless tests); the model owns it, holds the settings,
// forwards calls to it and passes its events to its delegate. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/ui/view.h"

namespace platform {

class WebView;

enum class NavigationType { LinkClicked = 0, FormSubmitted = 1, BackForward = 2, Reload = 3, FormResubmitted = 4, Other = 5 };

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool webViewShouldStartLoadWithRequestNavigationType(WebView&, const URLRequest&, NavigationType) {
    return true;
  }
  virtual void webViewDidStartLoad(WebView&) {}
  virtual void webViewDidFinishLoad(WebView&) {}
  virtual void webViewDidFailLoadWithError(WebView&, const Error&) {}
};

// The settings a web view applies to its page.
struct WebViewSettings {
  bool scalesPageToFit = false;
  bool allowsInlineMediaPlayback = false;
  bool mediaPlaybackRequiresUserAction = true;
  bool mediaPlaybackAllowsAirPlay = true;
  bool keyboardDisplayRequiresUserAction = true;
  bool suppressesIncrementalRendering = false;
  bool bounces = true;
  bool javaScriptEnabled = true;
  bool operator==(const WebViewSettings&) const = default;
};

// The answer to one message of the page: the page's postMessage resolves with the value sent. It is
// sent at most once; when the last copy goes unsent, the page gets null, so that no page waits for
// ever. An engine that cannot answer gives an empty one, whose send does nothing. Main thread only.
class ScriptMessageReply {
 public:
  using Sender = std::function<void(const nlohmann::json& value)>;

  ScriptMessageReply() = default;
  explicit ScriptMessageReply(Sender sender);

  // True until an answer has been sent (or when there is nobody to answer).
  bool canSend() const;
  void send(const nlohmann::json& value);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// What an engine reports to its web view. Events of the top-level page and of its frames alike go to
// shouldStart; start, finish and fail concern whole page loads (the engine decides when frames are
// done).
class WebEngineClient {
 public:
  virtual ~WebEngineClient() = default;
  virtual bool engineShouldStartLoad(const URLRequest& request, NavigationType type) = 0;
  virtual void engineDidStartLoad() = 0;
  virtual void engineDidFinishLoad() = 0;
  virtual void engineDidFailLoad(const Error& error) = 0;
  // A message the page posted to a named script message handler, as JSON, with its reply.
  virtual void engineDidReceiveScriptMessage(const std::string& handler, const nlohmann::json& body,
                                             ScriptMessageReply reply) = 0;
};

class WebEngine {
 public:
  virtual ~WebEngine() = default;
  using ScriptCompletion = std::function<void(std::optional<std::string> result)>;

  virtual void loadRequest(const URLRequest& request) = 0;
  virtual void loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) = 0;
  // Evaluates in call order; the completion gets the result as text (a JSON text for non-strings), or
  // nullopt when the script threw or returned nothing.
  virtual void evaluateScript(const std::string& script, ScriptCompletion completion) = 0;
  virtual void stopLoading() = 0;
  virtual void goBack() = 0;
  virtual void goForward() = 0;
  virtual bool canGoBack() const = 0;
  virtual bool canGoForward() const = 0;
  virtual bool isLoading() const = 0;
  virtual std::optional<URL> currentURL() const = 0;
  virtual void setUserAgent(const std::string& userAgent) = 0;
  virtual void applySettings(const WebViewSettings& settings) = 0;
  // Registers a handler the page posts to; injects `script` at the start of every document of the top
  // frame. Each engine belongs to one web view, so nothing leaks between web views.
  virtual void addScriptMessageHandler(const std::string& name) = 0;
  virtual void addUserScript(const std::string& script) = 0;
};

// Makes engines of one kind (the test engines of headless tests, for example); a face that uses it
// makes each web view's engine with it.
class WebEngineFactory {
 public:
  virtual ~WebEngineFactory() = default;
  virtual std::unique_ptr<WebEngine> createEngine(WebView& view, WebEngineClient& client) = 0;
};

class WebView : public View, private WebEngineClient {
 public:
  static std::shared_ptr<WebView> create(Rect frame);
  ~WebView() override;

  // Not owned; the delegate must outlive the web view or clear itself.
  WebViewDelegate* delegate() const { return delegate_; }
  void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }

  void loadRequest(const URLRequest& request);
  void loadHTMLString(const std::string& html, const std::optional<URL>& baseURL);
  void evaluateScript(const std::string& script, WebEngine::ScriptCompletion completion = {});
  void stopLoading();
  void goBack();
  void goForward();
  bool canGoBack() const;
  bool canGoForward() const;
  bool isLoading() const;
  // The URL of the last request started in the top-level page.
  std::optional<URL> currentURL() const;
  const std::optional<URLRequest>& request() const { return request_; }

  const WebViewSettings& settings() const { return settings_; }
  void setSettings(const WebViewSettings& settings);
  const std::string& userAgent() const { return userAgent_; }
  void setUserAgent(const std::string& userAgent);

  // Page messages to handler `name` arrive here (the bridge uses one handler). A handler that takes the
  // reply answers the page's postMessage through it; for one that does not, the page gets null.
  using ScriptMessageHandler = std::function<void(const nlohmann::json& body)>;
  using ScriptMessageReplyHandler = std::function<void(const nlohmann::json& body, ScriptMessageReply reply)>;
  void addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler);
  void addScriptMessageHandler(const std::string& name, ScriptMessageReplyHandler handler);
  void addUserScript(const std::string& script);

  // The engine, made by the face now if the web view has none yet. A face reaches a web view's engine
  // only through here.
  WebEngine& engine() {
    ensureEngine();
    return *engine_;
  }
  std::string kind() const override { return "WebView"; }

 protected:
  explicit WebView(Rect frame);

 private:
  void ensureEngine();
  bool engineShouldStartLoad(const URLRequest& request, NavigationType type) override;
  void engineDidStartLoad() override;
  void engineDidFinishLoad() override;
  void engineDidFailLoad(const Error& error) override;
  void engineDidReceiveScriptMessage(const std::string& handler, const nlohmann::json& body,
                                     ScriptMessageReply reply) override;

  WebViewDelegate* delegate_ = nullptr;
  std::unique_ptr<WebEngine> engine_;
  std::optional<URLRequest> request_;
  WebViewSettings settings_;
  std::string userAgent_;
  std::vector<std::pair<std::string, ScriptMessageReplyHandler>> messageHandlers_;
};

}  // namespace platform
