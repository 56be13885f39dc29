/*
 * Shows a toast from any thread by moving to the main queue, choosing a host view, and placing the
 * toast below the web view's frame in that host's coordinates. The host is the top-most presented
 * view, or failing that the web view's root. The web view's frame is found by summing frame
 * origins up to each view's root. A delayed main-queue task removes the toast, holding it only
 * weakly.
 */
#include "platform/toast/toast_helper.h"

#include <optional>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/toast/toast.h"
#include "platform/ui/top_most_view.h"
#include "platform/ui/view.h"
#include "platform/ui/web_view.h"

namespace toast {
namespace {

constexpr const char* kLogNowhere = "toast: no window to show \"%@\" in";

struct Placement {
  std::shared_ptr<platform::View> root;
  platform::Point origin;  // in the root's coordinates
};

// Adds each ancestor's frame origin while climbing. For example, a view at (10,20) inside a parent
// at (5,5) that sits in the root ends with origin (15,25) and the root as its root.
Placement placementOf(const std::shared_ptr<platform::View>& view) {
  Placement placement{view, {}};
  while (auto parent = placement.root->superview()) {
    placement.origin.x += placement.root->frame().x;
    placement.origin.y += placement.root->frame().y;
    placement.root = parent;
  }
  return placement;
}

// The web view's frame in `host`'s coordinates, when both are in one view tree.
std::optional<platform::Rect> frameIn(const std::shared_ptr<platform::View>& view,
                                      const std::shared_ptr<platform::View>& host) {
  const Placement from = placementOf(view);
  const Placement to = placementOf(host);
  // Views in different trees share no coordinates, so the caller falls back to the host's bounds.
  if (from.root != to.root) return std::nullopt;
  return platform::Rect{from.origin.x - to.origin.x, from.origin.y - to.origin.y, view->frame().width,
                        view->frame().height};
}

void present(const std::string& text, const std::shared_ptr<platform::View>& webView) {
  std::shared_ptr<platform::View> host = ToastHelper::topMostPresentedView();
  if (!host && webView) host = placementOf(webView).root;
  if (!host) {
    platform::log(kLogNowhere, {text});
    return;
  }
  // Without a web view, or with one in another tree, the host's whole bounds are the reference
  // area.
  std::optional<platform::Rect> reference = webView ? frameIn(webView, host) : std::nullopt;
  const platform::Rect area = reference.value_or(host->bounds());
  auto toast = Toast::create(text);
  // The side margin is taken off both sides before sizing, so a 320-point-wide area lets the box
  // be at most 280 points wide.
  toast->setFrame(ToastHelper::frameFor(Toast::sizeFor(text, area.width - 2 * ToastHelper::kSideMargin), area));
  host->addSubview(toast);
  // The weak capture lets a toast that was already removed elsewhere be freed; the timer then does
  // nothing.
  platform::dispatchAfterMain(ToastHelper::kDuration, [weak = std::weak_ptr<Toast>(toast)] {
    if (auto shown = weak.lock()) shown->removeFromSuperview();
  });
}

}  // namespace

void ToastHelper::showToast(const std::string& text, const std::shared_ptr<platform::WebView>& webView) {
  // An empty box would tell the user nothing.
  if (text.empty()) return;
  // Only a weak reference crosses to the main queue, so a pending toast does not keep a closed web
  // view alive. If the web view is gone, it becomes nullptr and the host alone decides the
  // placement.
  std::weak_ptr<platform::View> weakWebView = webView;
  platform::dispatchAsyncMain([text, weakWebView] { present(text, weakWebView.lock()); });
}

platform::Rect ToastHelper::frameFor(platform::Size size, platform::Rect reference) {
  const double centreX = reference.x + reference.width / 2;
  // The centre sits half the box's height plus the margin above the reference's bottom. For
  // example, a 40-high toast under a reference ending at 500 has its centre at 448 and spans 428
  // to 468.
  const double centreY = reference.maxY() - (size.height / 2 + kBottomMargin);
  return {centreX - size.width / 2, centreY - size.height / 2, size.width, size.height};
}

std::shared_ptr<platform::View> ToastHelper::topMostPresentedView() { return platform::topMostPresentedView(); }

}  // namespace toast
