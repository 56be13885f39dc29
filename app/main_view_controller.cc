#include "app/main_view_controller.h"

namespace app {

std::shared_ptr<MainViewController> MainViewController::create() {
  return std::make_shared<MainViewController>();
}

void MainViewController::webViewDidFinishLoad(platform::WebView& webView) {
  webView.setBackgroundColor(platform::Color::black());
  WebHostViewController::webViewDidFinishLoad(webView);
}

}  // namespace app
