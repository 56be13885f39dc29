#pragma once

// The in-app browser's screen: its own web view, a red toolbar with the close button, a one-line
// address label and a spinner. It loads URLs under the shell's user-agent lock, keeps the label, the
// spinner and the back and forward items in step with the page, and passes every page event on to its
// navigation delegate (the browser service). Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Plugins/InAppBrowser/in_app_browser_options.h"
#include "platform/foundation/url.h"
#include "platform/shell/screen_orientation_delegate.h"
#include "platform/shell/web_view_delegate_filter.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/label.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

namespace inappbrowser {

// What the screen tells the browser service: every request first (its answer decides whether the
// request loads), then page starts, finishes and failures, and, once, that the browser closes.
class InAppBrowserNavigationDelegate : public platform::WebViewDelegate {
 public:
  virtual void browserExit() {}
};

class InAppBrowserViewController : public platform::ViewController,
                                   public platform::WebViewDelegate,
                                   public shell::ScreenOrientationDelegate {
 public:
  // Fixed geometry of the screen, in points.
  static constexpr double kToolbarHeight = 44;
  static constexpr double kLocationBarHeight = 21;
  static constexpr double kToolbarAndLocationBarHeight = kToolbarHeight + kLocationBarHeight;
  static constexpr double kLocationBarLeftInset = 5;
  static constexpr double kFixedSpaceWidth = 20;
  static constexpr platform::Rect kSpinnerFrame{454, 231, 20, 20};
  // Where the web view starts under a toolbar at the top.
  static constexpr double kWebViewTopUnderTopToolbar = 44;
  // The key of the address label's localised text while a page loads.
  static constexpr const char* kLoadingText = "Loading...";

  // `userAgent` is the agent of the browser's loads (the web views' own), `prevUserAgent` the shell's,
  // which is set again after a page without a body. Builds the views at once.
  static std::shared_ptr<InAppBrowserViewController> create(std::string userAgent, std::string prevUserAgent,
                                                            InAppBrowserOptions browserOptions);
  ~InAppBrowserViewController() override;

  // Views and layout.
  void createViews();
  // Logs the new frame, then sets it: the show and hide operations change the web view's frame only
  // through here.
  void setWebViewFrame(platform::Rect frame);
  // Replaces the close button, always the first toolbar item, by a white button with `title`.
  void setCloseButtonTitle(const std::string& title);
  void showLocationBar(bool show);
  // `toolbarPosition` only offsets the web view; where the toolbar itself sits was decided by the
  // options the screen was built with.
  void showToolBar(bool show, const std::string& toolbarPosition);
  // The status bar's thickness on systems that draw it over the screen (7.0 on), else 0.
  float getStatusBarOffset();
  // Moves a top toolbar below the status bar and the web view below the toolbar.
  void rePositionViews();

  // Lifecycle.
  void viewDidLoad() override;
  void viewDidUnload() override;
  void viewWillAppear(bool animated) override;
  platform::StatusBarStyle preferredStatusBarStyle() const { return platform::StatusBarStyle::LightContent; }
  // Releases the user-agent lock, forgets the current URL, tells the navigation delegate that the
  // browser exits, and dismisses the screen on the next turn of the main queue.
  void close();
  // Loads `url` in the browser's web view: under the browser's agent once the screen holds the lock
  // (asked for at the first load), at once after that.
  void navigateTo(const platform::URL& url);
  void goBack();
  void goForward();

  // The web view's events, through the WebViewDelegateFilter.
  bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView,
                                                       const platform::URLRequest& request,
                                                       platform::NavigationType type) override;
  void webViewDidStartLoad(platform::WebView& webView) override;
  void webViewDidFinishLoad(platform::WebView& webView) override;
  void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

  // The rotation questions, answered by the orientation delegate when there is one; else the screen
  // turns freely but supports portrait only.
  bool shouldAutorotate() override;
  unsigned supportedInterfaceOrientations() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  // The URL of the latest top-level request; none after close.
  const std::optional<platform::URL>& currentURL() const { return currentURL_; }
  void setCurrentURL(std::optional<platform::URL> url) { currentURL_ = std::move(url); }
  const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
  const std::shared_ptr<platform::BarButtonItem>& closeButton() const { return closeButton_; }
  const std::shared_ptr<platform::Label>& addressLabel() const { return addressLabel_; }
  const std::shared_ptr<platform::BarButtonItem>& backButton() const { return backButton_; }
  const std::shared_ptr<platform::BarButtonItem>& forwardButton() const { return forwardButton_; }
  const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const { return spinner_; }
  const std::shared_ptr<platform::Toolbar>& toolbar() const { return toolbar_; }
  // Both held weakly: a delegate that goes away reads as none.
  std::shared_ptr<shell::ScreenOrientationDelegate> orientationDelegate() const { return orientationDelegate_.lock(); }
  void setOrientationDelegate(std::weak_ptr<shell::ScreenOrientationDelegate> delegate) {
    orientationDelegate_ = std::move(delegate);
  }
  std::shared_ptr<InAppBrowserNavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
  void setNavigationDelegate(std::weak_ptr<InAppBrowserNavigationDelegate> delegate) {
    navigationDelegate_ = std::move(delegate);
  }

  // The options the screen was built with; the token of the user-agent lock it holds (0: none).
  const InAppBrowserOptions& browserOptions() const { return browserOptions_; }
  long userAgentLockToken() const { return userAgentLockToken_; }

  // Use create(); public for std::make_shared.
  InAppBrowserViewController(std::string userAgent, std::string prevUserAgent, InAppBrowserOptions browserOptions);

 private:
  std::weak_ptr<InAppBrowserViewController> weakSelf();
  // Refuses a load of a local file outside the bundle: a top-level one fails as a load does.
  void refuseLocalFile(const platform::URLRequest& request);
  // A toolbar action that reaches this screen while it exists.
  platform::BarButtonItem::Action action(void (InAppBrowserViewController::*method)());
  void lockGranted(long token);
  void updateButtons();
  void loadPendingRequest();
  // Tells the navigation delegate of the finished page whose body test has not answered yet, if any.
  void passOnFinish();

  std::string userAgent_;
  std::string prevUserAgent_;
  long userAgentLockToken_ = 0;
  InAppBrowserOptions browserOptions_;
  std::unique_ptr<shell::WebViewDelegateFilter> webViewDelegate_;
  std::optional<platform::URL> currentURL_;
  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<platform::BarButtonItem> closeButton_;
  std::shared_ptr<platform::Label> addressLabel_;
  std::shared_ptr<platform::BarButtonItem> backButton_;
  std::shared_ptr<platform::BarButtonItem> forwardButton_;
  std::shared_ptr<platform::ActivityIndicatorView> spinner_;
  std::shared_ptr<platform::Toolbar> toolbar_;
  std::weak_ptr<shell::ScreenOrientationDelegate> orientationDelegate_;
  std::weak_ptr<InAppBrowserNavigationDelegate> navigationDelegate_;

  // The first load waits for the lock; a later navigateTo while it waits only replaces what will load.
  bool waitingForLock_ = false;
  std::optional<platform::URLRequest> pendingRequest_;
  // After close the screen holds no lock any more: a grant that arrives late is given back at once.
  bool closed_ = false;
  // Counts the finished pages; the number of the finish still to be passed on, 0 when there is none.
  unsigned finishesSeen_ = 0;
  unsigned finishToPassOn_ = 0;
  // Counts the pages that started, so that a refusal meant for one page does not reach the next.
  unsigned pagesStarted_ = 0;
};

}  // namespace inappbrowser
