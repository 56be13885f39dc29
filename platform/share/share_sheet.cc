#include "platform/share/share_sheet.h"

#include "platform/ui/top_most_view.h"

namespace share {
namespace {

// The sheet dims the application behind it; a face draws the sheet itself over that.
constexpr platform::Color kDimColor{0, 0, 0, 0.4};

}  // namespace

ShareSheet::ShareSheet(platform::Rect frame, std::weak_ptr<ShareMenu> menu)
    : View(frame), menu_(std::move(menu)) {
  setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleHeight);
  setBackgroundColor(kDimColor);
}

std::shared_ptr<ShareSheet> ShareSheet::showOver(const std::shared_ptr<ShareMenu>& menu) {
  std::shared_ptr<platform::View> host = platform::topMostPresentedView();
  if (!host) return nullptr;
  std::shared_ptr<ShareSheet> sheet(new ShareSheet(host->bounds(), menu));
  host->addSubview(sheet);
  return sheet;
}

}  // namespace share
