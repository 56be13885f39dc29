#pragma once

// The web engine of the GTK face: what a web view of the model owns. It hands each call to its WebKit
// page (webkit_page.h) and closes the page when the web view lets it go. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "platform/ui/web_view.h"

namespace platform::gtk {

class WebKitPage;

class WebKitEngine final : public WebEngine {
 public:
  explicit WebKitEngine(WebEngineClient& client);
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

  // The widget that shows the page; the web view's renderer places it.
  GtkWidget* widget() const;

 private:
  std::shared_ptr<WebKitPage> page_;
};

}  // namespace platform::gtk
