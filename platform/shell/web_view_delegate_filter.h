#pragma once

// A web view's delegate that passes events on to another delegate in a steady shape: every request
// is asked about first, one start per page, one finish when the page is done, and every failure. A
// finish without a start, or a second start before the finish, is not passed on.

#include <memory>

#include "platform/ui/web_view.h"

namespace shell {

class WebViewDelegateFilter : public platform::WebViewDelegate {
 public:
  // Holds `delegate` weakly: once it is gone, requests are refused and nothing is passed on.
  explicit WebViewDelegateFilter(std::weak_ptr<platform::WebViewDelegate> delegate);
  // For an owner that holds the filter and outlives its use (the shell's view controller).
  explicit WebViewDelegateFilter(platform::WebViewDelegate* unownedDelegate);

  bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView,
                                                       const platform::URLRequest& request,
                                                       platform::NavigationType type) override;
  void webViewDidStartLoad(platform::WebView& webView) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

  bool isLoading() const { return loading_; }

 private:
  // Keeps a weakly held delegate alive for the length of one call.
  struct Target {
    std::shared_ptr<platform::WebViewDelegate> hold;
    platform::WebViewDelegate* delegate = nullptr;
  };
  Target target() const;

  std::weak_ptr<platform::WebViewDelegate> delegate_;
  platform::WebViewDelegate* unowned_ = nullptr;
  bool loading_ = false;
};

}  // namespace shell
