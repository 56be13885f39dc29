// The browser screen's views and their layout: how they are built, how the address label and the
// toolbar are shown and hidden, and where a toolbar at the top goes when the screen appears.

#include <algorithm>

#include "Plugins/InAppBrowser/in_app_browser_view_controller.h"
#include "Plugins/InAppBrowser/system_version.h"
#include "Plugins/InAppBrowser/theme.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/shell/user_agent_util.h"

namespace inappbrowser {
namespace {

// The log line that setWebViewFrame writes for each change, with the new frame's text in the %@
// slot.
constexpr const char* kLogSetWebViewFrame = "Setting the WebView's frame to %@";
// Titles of the forward and back items; each goes through the main bundle's localised-string
// lookup before it reaches its item.
constexpr const char* kForwardTitle = "►";
constexpr const char* kBackTitle = "◄";
// The smallest text the address label shrinks to, in points.
constexpr double kMinimumLabelFontSize = 10.0;
// The system version from which the status bar lies over the screen.
constexpr const char* kStatusBarOverlayVersion = "7.0";

// Opaque mid-grey for the root view, seen wherever the web view, toolbar and label leave it
// uncovered.
constexpr platform::Color kGray{0.5, 0.5, 0.5, 1.0};

}  // namespace

// Builds the web view, spinner, bar items, toolbar and address label from the root view's bounds
// at the time of the call, then adds them; the other layout methods here dereference these
// members, so they need this call to have run first.
void InAppBrowserViewController::createViews() {
  // Read once here; showToolBar takes the position as an argument instead, and rePositionViews
  // reads the option again.
  const bool top = browserOptions_.toolbarAtTop();
  const platform::Rect bounds = view()->bounds();
  const double x0 = bounds.x;
  const double y0 = bounds.y;
  const double width = bounds.width;
  const double height = bounds.height;
  // The bars' y values are computed in single precision, which places them on the same points as ever
  // on a screen of fractional size.
  const double toolbarY = static_cast<float>(height) - static_cast<float>(kToolbarHeight);
  // With the toolbar at the top the label sits at the bottom edge; with it at the bottom the label
  // sits right above it. For example, were the bounds 568 high and the location bar 21, a top
  // toolbar puts the label at 547.
  const double labelY = top ? static_cast<float>(height) - static_cast<float>(kLocationBarHeight)
                            : static_cast<float>(height) - static_cast<float>(kToolbarAndLocationBarHeight);

  // The web view starts at the bounds' origin and leaves room below it for both bars, or for the
  // toolbar only when the location option is off. With a top toolbar, both views start at the top
  // until rePositionViews moves the web view down.
  const double webViewHeight =
      browserOptions_.location() ? height - kToolbarAndLocationBarHeight : height - kToolbarHeight;
  webView_ = platform::WebView::create({x0, y0, width, webViewHeight});
  // Flexible width and height let the web view follow the root view's size after this first frame.
  webView_->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleHeight);
  view()->addSubview(webView_);
  // Placed behind every sibling, so the toolbar, label and spinner always draw over the page.
  view()->sendSubviewToBack(webView_);
  // Only the raw pointer is handed over; webViewDelegate_ keeps ownership, and if it is empty at
  // this point the web view is given null.
  webView_->setDelegate(webViewDelegate_.get());
  webView_->setBackgroundColor(platform::Color::white());
  webView_->setClearsContextBeforeDrawing(true);
  webView_->setClipsToBounds(true);
  webView_->setContentMode(platform::ContentMode::ScaleToFill);
  webView_->setMultipleTouchEnabled(true);
  webView_->setOpaque(true);
  // Read, change one field, write back, so every other setting keeps its current value.
  platform::WebViewSettings settings = webView_->settings();
  settings.scalesPageToFit = false;
  webView_->setSettings(settings);
  webView_->setUserInteractionEnabled(true);
  // The agent that the browser sets under the lock reaches every web view of the application; this one
  // has to follow it too.
  shell::UserAgentUtil::attachWebView(webView_);

  // The spinner starts hidden and stopped; with hidesWhenStopped it shows itself only while
  // animating. Flexible left and top margins keep its distance to the right and bottom edges as
  // the view resizes.
  spinner_ = platform::ActivityIndicatorView::create(platform::ActivityIndicatorStyle::White);
  spinner_->setAlpha(1.0);
  spinner_->setAutoresizesSubviews(true);
  spinner_->setAutoresizingMask(platform::kFlexibleLeftMargin | platform::kFlexibleTopMargin);
  spinner_->setClearsContextBeforeDrawing(false);
  spinner_->setClipsToBounds(false);
  spinner_->setContentMode(platform::ContentMode::ScaleToFill);
  spinner_->setFrame(kSpinnerFrame);
  spinner_->setHidden(true);
  spinner_->setHidesWhenStopped(true);
  spinner_->setMultipleTouchEnabled(false);
  spinner_->setOpaque(false);
  spinner_->setUserInteractionEnabled(false);
  spinner_->stopAnimating();

  // The Done item calls close; setCloseButtonTitle later replaces it in the toolbar's first slot.
  closeButton_ = platform::BarButtonItem::createSystem(platform::BarButtonSystemItem::Done,
                                                       action(&InAppBrowserViewController::close));
  closeButton_->setEnabled(true);
  // The flexible space pushes the fixed space to the far end, so the close item stays at the
  // leading edge.
  auto flexibleSpace = platform::BarButtonItem::createSystem(platform::BarButtonSystemItem::FlexibleSpace);
  auto fixedSpace = platform::BarButtonItem::createSystem(platform::BarButtonSystemItem::FixedSpace);
  fixedSpace->setWidth(kFixedSpaceWidth);

  // The toolbar's x is 0 whatever the bounds' origin.
  toolbar_ = platform::Toolbar::create({0, top ? 0.0 : toolbarY, width, kToolbarHeight});
  toolbar_->setAlpha(1.0);
  toolbar_->setAutoresizesSubviews(true);
  // A bottom toolbar gets a flexible top margin so it stays on the bottom edge when the height
  // changes; a top one keeps its top margin.
  toolbar_->setAutoresizingMask(top ? platform::kFlexibleWidth
                                    : platform::kFlexibleWidth | platform::kFlexibleTopMargin);
  toolbar_->setClearsContextBeforeDrawing(false);
  toolbar_->setClipsToBounds(false);
  toolbar_->setContentMode(platform::ContentMode::ScaleToFill);
  toolbar_->setHidden(false);
  toolbar_->setMultipleTouchEnabled(false);
  toolbar_->setOpaque(false);
  toolbar_->setUserInteractionEnabled(true);
  // Non-translucent, so kThemeRed shows as a solid colour.
  toolbar_->setTranslucent(false);
  toolbar_->setBarTintColor(kThemeRed);

  // Inset from the left by kLocationBarLeftInset and as wide as the rest of the screen, at labelY.
  addressLabel_ =
      platform::Label::create({kLocationBarLeftInset, labelY, width - kLocationBarLeftInset, kLocationBarHeight});
  addressLabel_->setAdjustsFontSizeToFitWidth(false);
  addressLabel_->setAlpha(1.0);
  addressLabel_->setAutoresizesSubviews(true);
  // The flexible top margin keeps the label at its distance from the bottom as the height changes.
  addressLabel_->setAutoresizingMask(platform::kFlexibleWidth | platform::kFlexibleRightMargin |
                                     platform::kFlexibleTopMargin);
  addressLabel_->setBackgroundColor(platform::Color::clear());
  addressLabel_->setBaselineAdjustment(platform::BaselineAdjustment::AlignCenters);
  addressLabel_->setClearsContextBeforeDrawing(true);
  addressLabel_->setClipsToBounds(true);
  addressLabel_->setContentMode(platform::ContentMode::ScaleToFill);
  addressLabel_->setEnabled(true);
  addressLabel_->setHidden(false);
  addressLabel_->setLineBreakMode(platform::LineBreakMode::TruncateTail);
  // The factor is the ratio of the smallest size to the label's font size: a font size of 20 would
  // give 10 / 20 = 0.5.
  addressLabel_->setMinimumScaleFactor(kMinimumLabelFontSize / platform::Label::kLabelFontSize);
  addressLabel_->setMultipleTouchEnabled(false);
  addressLabel_->setNumberOfLines(1);
  addressLabel_->setOpaque(false);
  addressLabel_->setShadowOffset({0, -1});
  // The localised loading text is what the label shows until something else sets its text.
  addressLabel_->setText(platform::Bundle::main().localizedString(kLoadingText));
  addressLabel_->setTextAlignment(platform::TextAlignment::Left);
  addressLabel_->setTextColor(platform::Color::white());
  addressLabel_->setUserInteractionEnabled(false);

  // Forward and back items call goForward and goBack; their image insets are set to empty.
  forwardButton_ = platform::BarButtonItem::createTitled(platform::Bundle::main().localizedString(kForwardTitle),
                                                         platform::BarButtonItemStyle::Plain,
                                                         action(&InAppBrowserViewController::goForward));
  forwardButton_->setEnabled(true);
  forwardButton_->setImageInsets({});
  backButton_ = platform::BarButtonItem::createTitled(platform::Bundle::main().localizedString(kBackTitle),
                                                      platform::BarButtonItemStyle::Plain,
                                                      action(&InAppBrowserViewController::goBack));
  backButton_->setEnabled(true);
  backButton_->setImageInsets({});

  // The back and forward items are kept in step with the page but not placed on the toolbar.
  toolbar_->setItems({closeButton_, flexibleSpace, fixedSpace});

  // Added in this order, the spinner ends up over the label and the label over the toolbar.
  view()->setBackgroundColor(kGray);
  view()->addSubview(toolbar_);
  view()->addSubview(addressLabel_);
  view()->addSubview(spinner_);
}

// Every frame change of the web view in this file, except those in createViews and
// rePositionViews, passes through here and is logged first.
void InAppBrowserViewController::setWebViewFrame(platform::Rect frame) {
  platform::log(kLogSetWebViewFrame, {platform::textOf(frame)});
  webView_->setFrame(frame);
}

// Replaces the close item with a titled, bordered, white-tinted one that still calls close. The
// new item takes the first slot, so {close, flexible, fixed} becomes {new, flexible, fixed}; on an
// empty toolbar it becomes the sole item.
void InAppBrowserViewController::setCloseButtonTitle(const std::string& title) {
  closeButton_ = platform::BarButtonItem::createTitled(title, platform::BarButtonItemStyle::Bordered,
                                                       action(&InAppBrowserViewController::close));
  closeButton_->setEnabled(true);
  closeButton_->setTintColor(platform::Color::white());
  auto items = toolbar_->items();
  if (items.empty()) {
    items.push_back(closeButton_);
  } else {
    items.front() = closeButton_;
  }
  toolbar_->setItems(std::move(items));
}

// Makes the address label appear or disappear and resizes the web view to fill what is left; it
// keeps the label's x and width and moves only its y.
void InAppBrowserViewController::showLocationBar(bool show) {
  platform::Rect labelFrame = addressLabel_->frame();
  const bool toolbarVisible = !toolbar_->isHidden();
  const bool locationBarVisible = !addressLabel_->isHidden();
  // Without this return, a repeated call would shrink or grow the web view a second time.
  if (show == locationBarVisible) return;

  const platform::Rect bounds = view()->bounds();
  if (show) {
    addressLabel_->setHidden(false);
    // The web view ends where the label begins: with the toolbar visible, a height of 568, a
    // toolbar of 44 and a label of 21 give 568 − 65 = 503, and the label's y becomes 503.
    const double height = bounds.height - (toolbarVisible ? kToolbarAndLocationBarHeight : kLocationBarHeight);
    setWebViewFrame({bounds.x, bounds.y, bounds.width, height});
    labelFrame.y = height;
    addressLabel_->setFrame(labelFrame);
  } else {
    addressLabel_->setHidden(true);
    // The web view takes over the label's place, reaching down to the toolbar, or to the bottom
    // when the toolbar is hidden; the label keeps its old frame.
    setWebViewFrame({bounds.x, bounds.y, bounds.width, bounds.height - (toolbarVisible ? kToolbarHeight : 0)});
  }
}

// Shows or hides the toolbar and re-lays out the web view and, when visible, the label.
// toolbarPosition matters only when showing: matching kToolbarPositionTop moves the web view down
// by the toolbar's height.
void InAppBrowserViewController::showToolBar(bool show, const std::string& toolbarPosition) {
  // Taken before any change; only its height is used, for the top offset.
  const platform::Rect toolbarFrame = toolbar_->frame();
  platform::Rect labelFrame = addressLabel_->frame();
  const bool toolbarVisible = !toolbar_->isHidden();
  const bool locationBarVisible = !addressLabel_->isHidden();
  if (show == toolbarVisible) return;

  const platform::Rect bounds = view()->bounds();
  if (show) {
    toolbar_->setHidden(false);
    double height = bounds.height - kToolbarHeight;
    // The label goes above a toolbar at the bottom; it is not placed anew for a toolbar at the top.
    if (locationBarVisible) {
      height = bounds.height - kToolbarAndLocationBarHeight;
      labelFrame.y = height;
      addressLabel_->setFrame(labelFrame);
    }
    // A top position with a toolbar 44 high puts the web view at bounds.y + 44; any other text
    // puts it at bounds.y.
    const double y = bounds.y + (toolbarPosition == kToolbarPositionTop ? toolbarFrame.height : 0);
    setWebViewFrame({bounds.x, y, bounds.width, height});
  } else {
    toolbar_->setHidden(true);
    if (locationBarVisible) {
      // With the toolbar gone, the label drops to the bottom edge and the web view fills
      // everything above it.
      setWebViewFrame({bounds.x, bounds.y, bounds.width, bounds.height - kLocationBarHeight});
      labelFrame.y = bounds.height - kLocationBarHeight;
      addressLabel_->setFrame(labelFrame);
    } else {
      // Neither bar is visible, so the web view takes the whole bounds, origin included.
      setWebViewFrame(bounds);
    }
  }
}

// From kStatusBarOverlayVersion on, the shorter side of the status bar's frame is its thickness in
// either orientation: 320 × 20 and 20 × 480 both give 20. Earlier versions give 0.
float InAppBrowserViewController::getStatusBarOffset() {
  if (!systemVersionIsAtLeast(kStatusBarOverlayVersion)) return 0;
  const platform::Rect statusBar = platform::Application::shared().statusBarFrame();
  return static_cast<float>(std::min(statusBar.width, statusBar.height));
}

// Only for a top toolbar: moves the web view to the fixed y kWebViewTopUnderTopToolbar and the
// toolbar down by the status bar's thickness, keeping both x positions and sizes.
void InAppBrowserViewController::rePositionViews() {
  if (!browserOptions_.toolbarAtTop()) return;
  platform::Rect webViewFrame = webView_->frame();
  webViewFrame.y = kWebViewTopUnderTopToolbar;
  webView_->setFrame(webViewFrame);
  platform::Rect toolbarFrame = toolbar_->frame();
  toolbarFrame.y = getStatusBarOffset();
  toolbar_->setFrame(toolbarFrame);
}

}  // namespace inappbrowser
