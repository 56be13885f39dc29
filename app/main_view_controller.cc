/*
 * Builds the root controller on the shell's base with MainCommandFactory, overriding only the
 * finished-load step.
 */
#include "app/main_view_controller.h"

#include "app/main_command_delegate.h"

namespace app {

// The base makes its command delegate and queue through this factory.
MainViewController::MainViewController() : WebHostViewController(MainCommandFactory()) {}

std::shared_ptr<MainViewController> MainViewController::create() {
  return std::make_shared<MainViewController>();
}

void MainViewController::webViewDidFinishLoad(platform::WebView& webView) {
  webView.setBackgroundColor(platform::Color::black());
  WebHostViewController::webViewDidFinishLoad(webView);
}

}  // namespace app
