#include "platform/ui/web_view.h"

#include "platform/foundation/log.h"
#include "platform/ui/face.h"

namespace platform {
namespace {

inline constexpr const char* kLogUnknownHandler = "WebView: message for unknown script message handler %@";
// What failed, when a handler throws.
inline constexpr const char* kScriptMessageHandler = "WebView: script message handler %@";

}  // namespace

std::shared_ptr<WebView> WebView::create(Rect frame) { return std::shared_ptr<WebView>(new WebView(frame)); }

WebView::WebView(Rect frame) : View(frame) {}

// The engine goes first (members are destroyed in reverse order anyway); it must not call back into a
// web view that is being destroyed.
WebView::~WebView() { engine_.reset(); }

void WebView::ensureEngine() {
  if (engine_) return;
  engine_ = Face::current().createWebEngine(*this, *this);
  // What was set before the engine existed applies to its first page.
  engine_->applySettings(settings_);
  if (!userAgent_.empty()) engine_->setUserAgent(userAgent_);
}

void WebView::loadRequest(const URLRequest& request) {
  ensureEngine();
  engine_->loadRequest(request);
}

void WebView::loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) {
  ensureEngine();
  engine_->loadHTMLString(html, baseURL);
}

void WebView::evaluateScript(const std::string& script, WebEngine::ScriptCompletion completion) {
  ensureEngine();
  // An empty completion goes through as it is: the engine need not hand back a result nobody reads.
  engine_->evaluateScript(script, std::move(completion));
}

void WebView::stopLoading() {
  ensureEngine();
  engine_->stopLoading();
}

void WebView::goBack() {
  ensureEngine();
  engine_->goBack();
}

void WebView::goForward() {
  ensureEngine();
  engine_->goForward();
}

bool WebView::canGoBack() const { return engine_ && engine_->canGoBack(); }
bool WebView::canGoForward() const { return engine_ && engine_->canGoForward(); }
bool WebView::isLoading() const { return engine_ && engine_->isLoading(); }

std::optional<URL> WebView::currentURL() const {
  if (engine_) {
    if (auto url = engine_->currentURL()) return url;
  }
  if (request_) return request_->url;
  return std::nullopt;
}

void WebView::setSettings(const WebViewSettings& settings) {
  settings_ = settings;
  if (engine_) engine_->applySettings(settings_);
}

void WebView::setUserAgent(const std::string& userAgent) {
  userAgent_ = userAgent;
  if (engine_) engine_->setUserAgent(userAgent_);
}

struct ScriptMessageReply::State {
  Sender sender;
  bool sent = false;
  ~State() {
    if (sender && !sent) sender(nullptr);
  }
};

ScriptMessageReply::ScriptMessageReply(Sender sender) : state_(std::make_shared<State>()) {
  state_->sender = std::move(sender);
}

bool ScriptMessageReply::canSend() const { return state_ && state_->sender && !state_->sent; }

void ScriptMessageReply::send(const nlohmann::json& value) {
  if (!canSend()) return;
  state_->sent = true;
  state_->sender(value);
}

void WebView::addScriptMessageHandler(const std::string& name, ScriptMessageHandler handler) {
  addScriptMessageHandler(name, ScriptMessageReplyHandler(
                                    handler ? [handler = std::move(handler)](const nlohmann::json& body,
                                                                             ScriptMessageReply) { handler(body); }
                                            : ScriptMessageReplyHandler()));
}

void WebView::addScriptMessageHandler(const std::string& name, ScriptMessageReplyHandler handler) {
  ensureEngine();
  for (auto& [existing, existingHandler] : messageHandlers_) {
    if (existing == name) {
      existingHandler = std::move(handler);  // the engine already knows the name
      return;
    }
  }
  messageHandlers_.emplace_back(name, std::move(handler));
  engine_->addScriptMessageHandler(name);
}

void WebView::addUserScript(const std::string& script) {
  ensureEngine();
  engine_->addUserScript(script);
}

bool WebView::engineShouldStartLoad(const URLRequest& request, NavigationType type) {
  const auto self = weak_from_this().lock();  // the delegate may drop the last reference
  const bool allowed = delegate_ == nullptr || delegate_->webViewShouldStartLoadWithRequestNavigationType(*this, request, type);
  // Only a navigation of the page itself, once allowed, becomes the web view's request: a refused one
  // never starts, and a frame's navigation leaves the page where it is.
  if (allowed && request.isTopLevel()) request_ = request;
  return allowed;
}

void WebView::engineDidStartLoad() {
  const auto self = weak_from_this().lock();
  if (delegate_) delegate_->webViewDidStartLoad(*this);
}

void WebView::engineDidFinishLoad() {
  const auto self = weak_from_this().lock();
  if (delegate_) delegate_->webViewDidFinishLoad(*this);
}

void WebView::engineDidFailLoad(const Error& error) {
  const auto self = weak_from_this().lock();
  if (delegate_) delegate_->webViewDidFailLoadWithError(*this, error);
}

void WebView::engineDidReceiveScriptMessage(const std::string& handler, const nlohmann::json& body,
                                            ScriptMessageReply reply) {
  const auto self = weak_from_this().lock();
  for (const auto& [name, function] : messageHandlers_) {
    if (name != handler) continue;
    if (!function) return;
    // A copy: the handler may replace itself or add others while it runs.
    const ScriptMessageReplyHandler call = function;
    // A message comes from the page; whatever it holds must not take the application down.
    logExceptions(formatLog(kScriptMessageHandler, {handler}), [&] { call(body, std::move(reply)); });
    return;
  }
  log(kLogUnknownHandler, {handler});
}

}  // namespace platform
