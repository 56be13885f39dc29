/*
 * Forwards each WebEngine call to a WebKitPage created in the constructor. The page is held by
 * shared pointer because its signal handlers hold it too, so it can outlive this engine. Closing
 * the page in the destructor disconnects those handlers, cancels its pending work and destroys its
 * widget, so no later WebKit callback reaches the engine's client.
 */
#include "platform/gtk/webkit_engine.h"

#include "platform/gtk/webkit_page.h"

namespace platform::gtk {

WebKitEngine::WebKitEngine(WebEngineClient& client) : page_(WebKitPage::create(client)) {}

// close is run here rather than left to the page's destructor, because other holders of the page
// may keep it alive after the engine is gone.
WebKitEngine::~WebKitEngine() { page_->close(); }

void WebKitEngine::loadRequest(const URLRequest& request) { page_->loadRequest(request); }
void WebKitEngine::loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) {
  page_->loadHTMLString(html, baseURL);
}
void WebKitEngine::evaluateScript(const std::string& script, ScriptCompletion completion) {
  page_->evaluateScript(script, std::move(completion));
}
void WebKitEngine::stopLoading() { page_->stopLoading(); }
void WebKitEngine::goBack() { page_->goBack(); }
void WebKitEngine::goForward() { page_->goForward(); }
bool WebKitEngine::canGoBack() const { return page_->canGoBack(); }
bool WebKitEngine::canGoForward() const { return page_->canGoForward(); }
bool WebKitEngine::isLoading() const { return page_->isLoading(); }
std::optional<URL> WebKitEngine::currentURL() const { return page_->currentURL(); }
void WebKitEngine::setUserAgent(const std::string& userAgent) { page_->setUserAgent(userAgent); }
void WebKitEngine::applySettings(const WebViewSettings& settings) { page_->applySettings(settings); }
void WebKitEngine::addScriptMessageHandler(const std::string& name) { page_->addScriptMessageHandler(name); }
void WebKitEngine::addUserScript(const std::string& script) { page_->addUserScript(script); }
GtkWidget* WebKitEngine::widget() const { return page_->widget(); }

}  // namespace platform::gtk
