/*
 * Forwards web view delegate events to a delegate that is held either weakly or through an unowned
 * pointer, and resolves that delegate afresh on each call through target(). The loading_ flag
 * turns repeated starts into one, drops a finish that had no start, and lets every failure
 * through.
 */
#include "platform/shell/web_view_delegate_filter.h"

namespace shell {

WebViewDelegateFilter::WebViewDelegateFilter(std::weak_ptr<platform::WebViewDelegate> delegate)
    : delegate_(std::move(delegate)) {}

WebViewDelegateFilter::WebViewDelegateFilter(platform::WebViewDelegate* unownedDelegate)
    : unowned_(unownedDelegate) {}

WebViewDelegateFilter::Target WebViewDelegateFilter::target() const {
  // When an unowned pointer was given, it is used and the weak pointer is never consulted;
  // otherwise the weak pointer is locked for the length of the call.
  if (unowned_) return {nullptr, unowned_};
  Target t;
  t.hold = delegate_.lock();
  t.delegate = t.hold.get();
  return t;
}

bool WebViewDelegateFilter::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView,
                                                                           const platform::URLRequest& request,
                                                                           platform::NavigationType type) {
  Target t = target();
  // With no live delegate the request is refused, so navigation stops once the delegate has gone
  // away.
  if (!t.delegate) return false;
  return t.delegate->webViewShouldStartLoadWithRequestNavigationType(webView, request, type);
}

void WebViewDelegateFilter::webViewDidStartLoad(platform::WebView& webView) {
  if (loading_) return;
  loading_ = true;
  Target t = target();
  if (t.delegate) t.delegate->webViewDidStartLoad(webView);
}

void WebViewDelegateFilter::webViewDidFinishLoad(platform::WebView& webView) {
  if (!loading_) return;
  loading_ = false;
  Target t = target();
  if (t.delegate) t.delegate->webViewDidFinishLoad(webView);
}

void WebViewDelegateFilter::webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) {
  // A failure clears loading_ even when no start was seen, so the next start is passed on.
  loading_ = false;
  Target t = target();
  if (t.delegate) t.delegate->webViewDidFailLoadWithError(webView, error);
}

}  // namespace shell
