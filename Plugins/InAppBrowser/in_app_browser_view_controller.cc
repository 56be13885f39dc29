// The browser screen's lifecycle: loading under the shell's user-agent lock, closing, appearing, the
// page feedback of the label, the spinner and the back and forward items, and the rotation answers.

#include "Plugins/InAppBrowser/in_app_browser_view_controller.h"

#include "Plugins/InAppBrowser/rotation_answers.h"
#include "Plugins/InAppBrowser/system_version.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/local_file_access.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/value_text.h"
#include "platform/shell/user_agent_util.h"

namespace inappbrowser {
namespace {

constexpr const char* kLogDidFailLoad = "webView:didFailLoadWithError - %ld: %@";
constexpr const char* kLoadErrorText = "Load Error";
constexpr const char* kLocalFileRefused = "a local file outside the application's bundle is not loaded";
constexpr const char* kLogFrameLocalFileRefused =
    "InAppBrowser: a frame's load of %@ refused: a local file outside the application's bundle";
// Evaluates to "true" in a page that has no body (a download, an image, a text file shown alone).
constexpr const char* kBodyIsNullScript = "document.body==null";
constexpr const char* kScriptTrue = "true";
// The system version from which the screen sets the status bar's style as it appears.
constexpr const char* kStatusBarStyleVersion = "7.0";

}  // namespace

std::shared_ptr<InAppBrowserViewController> InAppBrowserViewController::create(std::string userAgent,
                                                                              std::string prevUserAgent,
                                                                              InAppBrowserOptions browserOptions) {
  auto screen = std::make_shared<InAppBrowserViewController>(std::move(userAgent), std::move(prevUserAgent),
                                                             std::move(browserOptions));
  // The filter holds the screen weakly, so it can only be made once the screen is shared.
  screen->webViewDelegate_ = std::make_unique<shell::WebViewDelegateFilter>(
      std::weak_ptr<platform::WebViewDelegate>(std::static_pointer_cast<platform::WebViewDelegate>(screen)));
  screen->createViews();
  return screen;
}

InAppBrowserViewController::InAppBrowserViewController(std::string userAgent, std::string prevUserAgent,
                                                       InAppBrowserOptions browserOptions)
    : userAgent_(std::move(userAgent)),
      prevUserAgent_(std::move(prevUserAgent)),
      browserOptions_(std::move(browserOptions)) {}

InAppBrowserViewController::~InAppBrowserViewController() {
  // The web view may outlive the screen (a face may still hold it); it must not reach the filter.
  if (webView_ && webView_->delegate() == webViewDelegate_.get()) webView_->setDelegate(nullptr);
  shell::UserAgentUtil::releaseLock(&userAgentLockToken_);
}

std::weak_ptr<InAppBrowserViewController> InAppBrowserViewController::weakSelf() {
  return std::static_pointer_cast<InAppBrowserViewController>(weak_from_this().lock());
}

platform::BarButtonItem::Action InAppBrowserViewController::action(void (InAppBrowserViewController::*method)()) {
  // The screen owns its items, so an item's action holds the screen weakly.
  return [weak = weakSelf(), method] {
    if (auto self = weak.lock()) ((*self).*method)();
  };
}

void InAppBrowserViewController::viewDidLoad() { platform::ViewController::viewDidLoad(); }

void InAppBrowserViewController::viewDidUnload() {
  webView_->loadHTMLString("", std::nullopt);
  shell::UserAgentUtil::releaseLock(&userAgentLockToken_);
  platform::ViewController::viewDidUnload();
}

void InAppBrowserViewController::viewWillAppear(bool animated) {
  if (systemVersionIsAtLeast(kStatusBarStyleVersion)) {
    platform::Application::shared().setStatusBarStyle(preferredStatusBarStyle());
  }
  rePositionViews();
  platform::ViewController::viewWillAppear(animated);
}

void InAppBrowserViewController::close() {
  // The navigation delegate lets go of the screen in browserExit; the screen stays alive to the end.
  const auto self = weakSelf().lock();
  // The page that finished is heard of before the exit, while the URL it finished with is still there.
  passOnFinish();
  // A grant still on its way is given back when it arrives (see lockGranted).
  closed_ = true;
  pendingRequest_.reset();
  shell::UserAgentUtil::releaseLock(&userAgentLockToken_);
  currentURL_.reset();
  if (auto delegate = navigationDelegate()) delegate->browserExit();
  // The dismissal waits for the next turn, so that the exit and everything the caller still does
  // happen before the screen goes; the block keeps the screen alive until then.
  platform::dispatchAsyncMain([self] {
    if (!self) return;
    // The presenter takes the presented navigation controller, and the screen with it, away.
    if (const auto presenter = self->presentingViewController()) presenter->dismissViewController(true);
  });
}

void InAppBrowserViewController::navigateTo(const platform::URL& url) {
  platform::URLRequest request(url);
  if (userAgentLockToken_ != 0) {
    webView_->loadRequest(request);
    return;
  }
  pendingRequest_ = std::move(request);
  if (waitingForLock_) return;
  waitingForLock_ = true;
  shell::UserAgentUtil::acquireLock([weak = weakSelf()](long token) {
    if (auto self = weak.lock()) {
      self->lockGranted(token);
    } else {
      // The screen went before its turn came: nobody else may be kept waiting for it.
      shell::UserAgentUtil::releaseLock(&token);
    }
  });
}

void InAppBrowserViewController::lockGranted(long token) {
  waitingForLock_ = false;
  if (closed_) {
    shell::UserAgentUtil::releaseLock(&token);
    return;
  }
  userAgentLockToken_ = token;
  shell::UserAgentUtil::setUserAgent(userAgent_, token);
  loadPendingRequest();
}

void InAppBrowserViewController::loadPendingRequest() {
  if (!pendingRequest_) return;
  const platform::URLRequest request = std::move(*pendingRequest_);
  pendingRequest_.reset();
  webView_->loadRequest(request);
}

void InAppBrowserViewController::goBack() { webView_->goBack(); }

void InAppBrowserViewController::goForward() { webView_->goForward(); }

void InAppBrowserViewController::updateButtons() {
  backButton_->setEnabled(webView_->canGoBack());
  forwardButton_->setEnabled(webView_->canGoForward());
}

bool InAppBrowserViewController::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView,
                                                                                const platform::URLRequest& request,
                                                                                platform::NavigationType type) {
  // A page in the browser gets no local file of the user's to read back: only the bundle's files load
  // here, whoever asks (the page that opened the browser, or the browser's own page).
  if (platform::isLocalFileOutsideBundle(request.url)) {
    refuseLocalFile(request);
    return false;
  }
  // A navigation of the page itself, or a redirect of one; a frame's request leaves the URL alone. The
  // page that finished before it is heard of first, with its own URL.
  if (request.isTopLevel()) {
    passOnFinish();
    currentURL_ = request.url;
  }
  auto delegate = navigationDelegate();
  if (!delegate) return false;
  return delegate->webViewShouldStartLoadWithRequestNavigationType(webView, request, type);
}

void InAppBrowserViewController::refuseLocalFile(const platform::URLRequest& request) {
  if (!request.isTopLevel()) {
    platform::log(kLogFrameLocalFileRefused, {platform::textSummary(request.url.absoluteString())});
    return;
  }
  currentURL_ = request.url;
  // The page's load ends as a failed load does, with its one log line and its loaderror, on a later
  // turn as a real failure would come: after the open's own answer, and outside the engine's decision.
  platform::dispatchAsyncMain([weak = weakSelf(), page = pagesStarted_] {
    const auto self = weak.lock();
    if (!self || self->closed_ || self->pagesStarted_ != page) return;
    self->webViewDidFailLoadWithError(
        *self->webView_, platform::Error{platform::kURLErrorDomain, platform::kURLErrorNoPermissionsToReadFile,
                                         kLocalFileRefused, nullptr});
  });
}

void InAppBrowserViewController::webViewDidStartLoad(platform::WebView& webView) {
  ++pagesStarted_;
  passOnFinish();
  addressLabel_->setText(platform::Bundle::main().localizedString(kLoadingText));
  updateButtons();
  spinner_->startAnimating();
  if (auto delegate = navigationDelegate()) delegate->webViewDidStartLoad(webView);
}

void InAppBrowserViewController::webViewDidFinishLoad(platform::WebView& webView) {
  addressLabel_->setText(currentURL_ ? currentURL_->absoluteString() : std::string());
  updateButtons();
  spinner_->stopAnimating();
  // A page without a body gets the shell's agent back before the delegate hears of the finish, so
  // that whatever the delegate starts (the page's loadstop handler) already runs under that agent. The
  // answer comes on a later turn, so the delegate is told from there, unless something else about the
  // page (the next request, start or failure, or the close) comes first: the finish is passed on then,
  // before it, so that no finish is lost and none carries the next page's URL.
  const unsigned finish = ++finishesSeen_;
  finishToPassOn_ = finish;
  webView.evaluateScript(kBodyIsNullScript, [weak = weakSelf(), finish](std::optional<std::string> result) {
    auto self = weak.lock();
    if (!self) return;
    // A screen closed in the meantime holds no token, and has nothing to set.
    if (result == kScriptTrue && self->userAgentLockToken_ != 0) {
      shell::UserAgentUtil::setUserAgent(self->prevUserAgent_, self->userAgentLockToken_);
    }
    if (self->finishToPassOn_ == finish) self->passOnFinish();
  });
}

void InAppBrowserViewController::passOnFinish() {
  if (finishToPassOn_ == 0) return;
  finishToPassOn_ = 0;
  if (auto delegate = navigationDelegate()) delegate->webViewDidFinishLoad(*webView_);
}

void InAppBrowserViewController::webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) {
  passOnFinish();
  platform::log(kLogDidFailLoad, {error.code, error.localizedDescription});
  updateButtons();
  spinner_->stopAnimating();
  addressLabel_->setText(platform::Bundle::main().localizedString(kLoadErrorText));
  if (auto delegate = navigationDelegate()) delegate->webViewDidFailLoadWithError(webView, error);
}

bool InAppBrowserViewController::shouldAutorotate() { return shouldAutorotateAnswer(orientationDelegate()); }

unsigned InAppBrowserViewController::supportedInterfaceOrientations() {
  return supportedInterfaceOrientationsAnswer(orientationDelegate());
}

bool InAppBrowserViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) {
  return shouldAutorotateToInterfaceOrientationAnswer(orientationDelegate(), orientation);
}

}  // namespace inappbrowser
