#pragma once

// The application's root view controller: the shell's view controller, with the application's own
// command delegate and queue, and the web view painted black once a page has finished loading.

#include <memory>

#include "platform/shell/web_host_view_controller.h"

namespace app {

class MainViewController : public shell::WebHostViewController {
 public:
  static std::shared_ptr<MainViewController> create();
  MainViewController();

  // Paints the web view black, then lets the shell finish its own handling of the page.
  void webViewDidFinishLoad(platform::WebView& webView) override;
};

}  // namespace app
