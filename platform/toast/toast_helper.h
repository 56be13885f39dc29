#pragma once

// Shows a short text for a few seconds near the bottom of a web view: centred across it, with the
// toast's lower edge 32 points above the web view's lower edge (its centre half its own height plus 32
// points above), in the view of the top-most presented screen, so that a screen presented over the
// web view does not hide it.

#include <chrono>
#include <memory>
#include <string>

#include "platform/ui/geometry.h"

namespace platform {
class View;
class WebView;
}  // namespace platform

namespace toast {

class ToastHelper {
 public:
  static constexpr std::chrono::milliseconds kDuration{3000};
  static constexpr double kBottomMargin = 32;
  // The narrowest gap a toast leaves to the web view's sides.
  static constexpr double kSideMargin = 20;

  // Safe from any thread: the toast is added on the next turn of the main queue and removed from the
  // main queue kDuration later. With no web view (or one no longer shown), the top-most screen's view
  // stands in for it. An empty text shows nothing.
  static void showToast(const std::string& text, const std::shared_ptr<platform::WebView>& webView);

  // Where a toast of `size` goes below `reference` (the web view's frame in the host view).
  static platform::Rect frameFor(platform::Size size, platform::Rect reference);
  // The view of the top-most presented screen of the key window; nullptr without one.
  static std::shared_ptr<platform::View> topMostPresentedView();
};

}  // namespace toast
