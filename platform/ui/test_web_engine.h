#pragma once

// The headless face's web engine: it runs no page. It records what the web view asks of it and lets a
// test play what a page would do (navigation requests, load start, finish and failure, messages posted
// by the page), so that behaviour over a web view can be proven without a display. Main thread only.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/face.h"
#include "platform/ui/web_view.h"

namespace platform {

class TestWebEngine final : public WebEngine {
 public:
  struct LoadedHTML {
    std::string html;
    std::optional<URL> baseURL;
  };
  // Answers an evaluated script; nullopt stands for a script that threw or returned nothing.
  using ScriptResponder = std::function<std::optional<std::string>(const std::string& script)>;

  TestWebEngine(WebView& view, WebEngineClient& client);
  ~TestWebEngine() override;

  // WebEngine.
  void loadRequest(const URLRequest& request) override;
  void loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) override;
  void evaluateScript(const std::string& script, ScriptCompletion completion) override;
  void stopLoading() override;
  void goBack() override;
  void goForward() override;
  bool canGoBack() const override { return canGoBack_; }
  bool canGoForward() const override { return canGoForward_; }
  bool isLoading() const override { return loading_; }
  std::optional<URL> currentURL() const override { return currentURL_; }
  void setUserAgent(const std::string& userAgent) override { userAgent_ = userAgent; }
  void applySettings(const WebViewSettings& settings) override { settings_ = settings; }
  void addScriptMessageHandler(const std::string& name) override { messageHandlers_.push_back(name); }
  void addUserScript(const std::string& script) override { userScripts_.push_back(script); }

  // What the web view asked for, in order.
  WebView& view() const { return view_; }
  const std::vector<URLRequest>& loadedRequests() const { return loadedRequests_; }
  const std::vector<LoadedHTML>& loadedHTML() const { return loadedHTML_; }
  const std::vector<std::string>& evaluatedScripts() const { return evaluatedScripts_; }
  const std::string& userAgent() const { return userAgent_; }
  const std::optional<WebViewSettings>& settings() const { return settings_; }
  const std::vector<std::string>& userScripts() const { return userScripts_; }
  const std::vector<std::string>& messageHandlers() const { return messageHandlers_; }
  int stopCount() const { return stopCount_; }
  int backCount() const { return backCount_; }
  int forwardCount() const { return forwardCount_; }

  // Plays what a page does. A navigation returns the web view's decision; an allowed top-level one
  // becomes the current URL and enters the history.
  bool playNavigation(const URLRequest& request, NavigationType type = NavigationType::Other);
  void playStart();
  void playFinish();
  void playFail(const Error& error);
  // The page posts `body` to handler `name`; false (and nothing delivered) when the page has no such
  // handler, as a real page would find it missing.
  // The message carries no reply, as from an engine that cannot answer one.
  bool postMessage(const std::string& name, const nlohmann::json& body);
  // The same with a reply: `onReply` gets the value the web view's handler answers with (null for one
  // that never answers), when it is sent.
  bool postMessageWithReply(const std::string& name, const nlohmann::json& body,
                            std::function<void(const nlohmann::json& value)> onReply);

  // Script results: queued results are used first, one each, then the responder; without either a
  // script completes with nullopt. Completions run on a later turn of the main queue, in call order.
  void setScriptResponder(ScriptResponder responder) { responder_ = std::move(responder); }
  void queueScriptResult(std::optional<std::string> result) { queuedResults_.push_back(std::move(result)); }

  // With auto-load, loadRequest and loadHTMLString play the navigation decision, then (when allowed)
  // the start and the finish, each on a later turn of the main queue. Off by default: tests drive.
  void setAutoLoad(bool on) { autoLoad_ = on; }
  void setCanGoBack(bool on) { canGoBack_ = on; }
  void setCanGoForward(bool on) { canGoForward_ = on; }

 private:
  friend class TestWebEngineFactory;
  struct Registry;
  void autoPlay(URLRequest request);

  WebView& view_;
  WebEngineClient& client_;
  std::shared_ptr<Registry> registry_;
  // Dropped with the engine, so that work queued for a later turn finds the engine gone.
  std::shared_ptr<TestWebEngine*> alive_;

  std::vector<URLRequest> loadedRequests_;
  std::vector<LoadedHTML> loadedHTML_;
  std::vector<std::string> evaluatedScripts_;
  std::string userAgent_;
  std::optional<WebViewSettings> settings_;
  std::vector<std::string> userScripts_;
  std::vector<std::string> messageHandlers_;
  int stopCount_ = 0;
  int backCount_ = 0;
  int forwardCount_ = 0;

  ScriptResponder responder_;
  std::deque<std::optional<std::string>> queuedResults_;
  bool autoLoad_ = false;
  bool loading_ = false;
  bool canGoBack_ = false;
  bool canGoForward_ = false;
  std::optional<URL> currentURL_;
};

// Makes TestWebEngines. install() puts in place of the installed face one that is the same in all but
// this: it makes every new web view's engine with this factory. uninstall(), or the destructor, puts
// the face before it back.
class TestWebEngineFactory final : public WebEngineFactory {
 public:
  TestWebEngineFactory();
  ~TestWebEngineFactory() override;
  TestWebEngineFactory(const TestWebEngineFactory&) = delete;
  TestWebEngineFactory& operator=(const TestWebEngineFactory&) = delete;

  void install();
  void uninstall();

  std::unique_ptr<WebEngine> createEngine(WebView& view, WebEngineClient& client) override;

  // The engines of the web views that still exist, oldest first; the newest; the engine of `view`.
  std::vector<TestWebEngine*> engines() const;
  TestWebEngine* lastEngine() const;
  TestWebEngine* engineOf(const WebView& view) const;
  // Applied to each engine made from now on.
  void setAutoLoad(bool on) { autoLoad_ = on; }

 private:
  class EngineFace;

  std::shared_ptr<TestWebEngine::Registry> registry_;
  std::shared_ptr<EngineFace> face_;
  std::shared_ptr<Face> previous_;
  bool autoLoad_ = false;
};

// Installs a TestWebEngineFactory for one scope: `ScopedTestWebEngine engines;` at the top of a test.
class ScopedTestWebEngine {
 public:
  ScopedTestWebEngine() { factory_.install(); }
  TestWebEngineFactory& factory() { return factory_; }
  TestWebEngineFactory* operator->() { return &factory_; }

 private:
  TestWebEngineFactory factory_;
};

}  // namespace platform
