// The in-app browser service: opening and routing URLs, the browser's states, showing and closing.

#include "Plugins/InAppBrowser/in_app_browser.h"

#include "Plugins/InAppBrowser/in_app_browser_navigation_controller.h"
#include "Plugins/InAppBrowser/script_result_bridge.h"
#include "Plugins/InAppBrowser/system_version.h"
#include "platform/foundation/cookie_store.h"
#include "platform/foundation/local_file_access.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value_text.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/shell/command_delegate.h"
#include "platform/shell/config_file.h"
#include "platform/shell/notifications.h"
#include "platform/shell/user_agent_util.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/application.h"

namespace inappbrowser {
namespace {

using shell::ArgumentKind;
using shell::BridgeCommand;
using shell::BridgeResult;
using shell::CommandStatus;

constexpr const char* kTargetSelf = "_self";
constexpr const char* kTargetSystem = "_system";
constexpr const char* kMessageIncorrectArguments = "incorrect number of arguments";

constexpr const char* kLogShowAfterClose = "Tried to show IAB after it was closed.";
constexpr const char* kLogShowWhileShown = "Tried to show IAB while already shown";
constexpr const char* kLogAlreadyClosed = "IAB.close() called but it was already closed.";
constexpr const char* kLogNotAURL = "InAppBrowser: cannot open %@: it is not a URL";
constexpr const char* kLogNoShell =
    "InAppBrowser: cannot open %@ in the in-app browser: this service was not made by the shell";

// The setting with the host name of the app store's web pages, and its default.
constexpr const char* kSettingAppStoreHost = "app_store_host";
constexpr const char* kDefaultAppStoreHost = "itunes.apple.com";

// Cookies of this domain belong to the application's own files and survive every clearing.
constexpr const char* kFileCookiesDomain = ".^filecookies^";

// The option texts of the modal styles, compared lower-cased.
constexpr const char* kPresentationPageSheet = "pagesheet";
constexpr const char* kPresentationFormSheet = "formsheet";
constexpr const char* kTransitionFlipHorizontal = "fliphorizontal";
constexpr const char* kTransitionCrossDissolve = "crossdissolve";

// The system version from which the keyboard and incremental-rendering settings exist.
constexpr const char* kWebViewSettingsVersion = "6.0";

platform::ModalPresentationStyle presentationStyleOf(const std::optional<std::string>& text) {
  const std::string style = shell::lowercased(text.value_or(""));
  if (style == kPresentationPageSheet) return platform::ModalPresentationStyle::PageSheet;
  if (style == kPresentationFormSheet) return platform::ModalPresentationStyle::FormSheet;
  return platform::ModalPresentationStyle::FullScreen;
}

platform::ModalTransitionStyle transitionStyleOf(const std::optional<std::string>& text) {
  const std::string style = shell::lowercased(text.value_or(""));
  if (style == kTransitionFlipHorizontal) return platform::ModalTransitionStyle::FlipHorizontal;
  if (style == kTransitionCrossDissolve) return platform::ModalTransitionStyle::CrossDissolve;
  return platform::ModalTransitionStyle::CoverVertical;
}

// Deletes the cookies the options ask to clear, before the page loads: in the shared store and in the
// web engine's own copy, so that the browser's first request already goes out without them.
void clearCookies(const InAppBrowserOptions& options) {
  const bool all = options.clearcache();
  const bool session = options.clearsessioncache();
  if (!all && !session) return;
  platform::CookieStore::shared().deleteCookies([all, session](const platform::Cookie& cookie) {
    if (cookie.domain == kFileCookiesDomain) return false;
    return all || (session && cookie.isSessionOnly());
  });
}

}  // namespace

InAppBrowser::InAppBrowser() {
  registerAction("open", &InAppBrowser::open);
  registerAction("close", &InAppBrowser::close);
  registerAction("show", &InAppBrowser::show);
  registerAction("injectScriptCode", &InAppBrowser::injectScriptCode);
  registerAction("injectScriptFile", &InAppBrowser::injectScriptFile);
  registerAction("injectStyleCode", &InAppBrowser::injectStyleCode);
  registerAction("injectStyleFile", &InAppBrowser::injectStyleFile);
}

std::weak_ptr<InAppBrowser> InAppBrowser::weakSelf() {
  // Empty for an object that no shared pointer owns (a native caller's plain object).
  return std::static_pointer_cast<InAppBrowser>(weak_from_this().lock());
}

void InAppBrowser::pluginInitialize() {
  previousStatusBarStyle_ = kNoSavedStatusBarStyle;
  callbackIdPattern_.reset();
}

void InAppBrowser::onReset() { close(BridgeCommand()); }

BrowserState InAppBrowser::state() const {
  if (!inAppBrowserViewController_) return BrowserState::Closed;
  return previousStatusBarStyle_ == kNoSavedStatusBarStyle ? BrowserState::LoadedNotShown : BrowserState::Shown;
}

void InAppBrowser::open(const BridgeCommand& command) {
  // A URL or a target that is not a text counts as missing.
  const nlohmann::json url = command.argumentAtIndex(0, nullptr, ArgumentKind::String);
  const std::string target = command.argumentAtIndex(1, kTargetSelf, ArgumentKind::String).get<std::string>();
  const std::string options = command.argumentAtIndex(2, "", ArgumentKind::String).get<std::string>();

  // Replaced before the URL is looked at: the events of an open browser go to the latest call, also a
  // failed one.
  callbackId_ = command.callbackId();
  const auto delegate = commandDelegate();
  if (!url.is_string()) {
    if (delegate) {
      BridgeResult result =
          BridgeResult::resultWithStatusMessageAsString(CommandStatus::Error, kMessageIncorrectArguments);
      result.setKeepCallback(true);
      delegate->sendPluginResult(result, command.callbackId());
    }
    return;
  }
  routeURL(url.get<std::string>(), target, options);
  // The callback stays open on the page: the browser's events arrive on it.
  if (delegate) {
    BridgeResult result = BridgeResult::resultWithStatus(CommandStatus::Ok);
    result.setKeepCallback(true);
    delegate->sendPluginResult(result, command.callbackId());
  }
}

void InAppBrowser::openForShareTarget(const std::string& url, const std::string& target) {
  if (url.empty()) return;
  routeURL(url, target, "");
}

void InAppBrowser::routeURL(const std::string& urlText, const std::string& target, const std::string& options) {
  platform::URL base;
  if (auto web = webView(); web && web->request()) base = web->request()->url;
  const std::optional<platform::URL> url = platform::URL::resolve(urlText, base);
  if (!url) {
    platform::log(kLogNotAURL, {platform::textSummary(urlText)});
    return;
  }
  const std::string route = isSystemUrl(*url) ? kTargetSystem : target;
  if (route == kTargetSelf) {
    openInHostWebViewWithOptions(*url, options);
  } else if (route == kTargetSystem) {
    openInSystem(*url);
  } else {
    openInInAppBrowserWithOptions(*url, options);
  }
}

bool InAppBrowser::isSystemUrl(const platform::URL& url) const {
  const std::string host = url.host();
  // A URL without a host (a file, a relative reference) is never the store's, whatever the setting.
  return !host.empty() && host == platform::Settings::shared().string(kSettingAppStoreHost, kDefaultAppStoreHost);
}

void InAppBrowser::openInHostWebViewWithOptions(const platform::URL& url, const std::string& options) {
  const auto delegate = commandDelegate();
  const auto web = webView();
  // A local file outside the bundle is never the application's own page: it takes the path of a URL
  // the whitelist refuses, where the browser refuses to load it and the page hears loaderror.
  if (delegate && web && delegate->URLIsWhitelisted(url) && !platform::isLocalFileOutsideBundle(url)) {
    web->loadRequest(platform::URLRequest(url));
    return;
  }
  openInInAppBrowserWithOptions(url, options);
}

void InAppBrowser::openInSystem(const platform::URL& url) {
  platform::Application& application = platform::Application::shared();
  if (application.canOpenURL(url)) {
    application.openURL(url);
    return;
  }
  // The shell hands a URL that nothing on the system opens to the page's open-URL handler.
  platform::NotificationCenter::defaultCenter().post(shell::kOpenURLNotification, url);
}

void InAppBrowser::openInInAppBrowserWithOptions(const platform::URL& url, const std::string& optionsText) {
  const auto host = viewController();
  if (!host) {
    platform::log(kLogNoShell, {platform::textSummary(url.absoluteString())});
    return;
  }
  const InAppBrowserOptions options = InAppBrowserOptions::parseOptions(optionsText);
  clearCookies(options);

  if (!inAppBrowserViewController_) {
    const auto delegate = commandDelegate();
    inAppBrowserViewController_ = InAppBrowserViewController::create(
        shell::UserAgentUtil::originalUserAgent(),
        delegate ? delegate->userAgent() : shell::UserAgentUtil::originalUserAgent(), options);
    inAppBrowserViewController_->setNavigationDelegate(weakSelf());
    inAppBrowserViewController_->setOrientationDelegate(std::shared_ptr<shell::ScreenOrientationDelegate>(host));
  }
  // Copied: the calls below may close the screen (a page event), which drops the member.
  const std::shared_ptr<InAppBrowserViewController> screen = inAppBrowserViewController_;
  screen->showLocationBar(options.location());
  screen->showToolBar(options.toolbar(), options.toolbarposition().value_or(""));
  if (options.closebuttoncaption()) screen->setCloseButtonTitle(*options.closebuttoncaption());
  screen->setModalPresentationStyle(presentationStyleOf(options.presentationstyle()));
  screen->setModalTransitionStyle(transitionStyleOf(options.transitionstyle()));

  platform::WebViewSettings settings = screen->webView()->settings();
  // Bouncing once switched off stays off for the screen's life.
  if (options.disallowoverscroll()) settings.bounces = false;
  settings.scalesPageToFit = options.enableviewportscale();
  settings.mediaPlaybackRequiresUserAction = options.mediaplaybackrequiresuseraction();
  settings.allowsInlineMediaPlayback = options.allowinlinemediaplayback();
  if (systemVersionIsAtLeast(kWebViewSettingsVersion)) {
    settings.keyboardDisplayRequiresUserAction = options.keyboarddisplayrequiresuseraction();
    settings.suppressesIncrementalRendering = options.suppressesincrementalrendering();
  }
  screen->webView()->setSettings(settings);

  // Scripts injected from now on wait for the page to come, which holds no report frame yet.
  injectedIframeBridge_ = false;
  screen->navigateTo(url);
  if (!options.hidden()) show(BridgeCommand());
}

void InAppBrowser::show(const BridgeCommand& /*command*/) {
  if (!inAppBrowserViewController_) {
    platform::log(kLogShowAfterClose);
    return;
  }
  if (previousStatusBarStyle_ != kNoSavedStatusBarStyle) {
    platform::log(kLogShowWhileShown);
    return;
  }
  previousStatusBarStyle_ = static_cast<long>(platform::Application::shared().statusBarStyle());

  const std::shared_ptr<InAppBrowserViewController> screen = inAppBrowserViewController_;
  const auto navigation = InAppBrowserNavigationController::create(screen);
  navigation->setOrientationDelegate(std::shared_ptr<shell::ScreenOrientationDelegate>(screen));
  navigation->setNavigationBarHidden(true);
  // What is presented is the wrapper; it comes in as the page asked the screen to.
  navigation->setModalPresentationStyle(screen->modalPresentationStyle());
  navigation->setModalTransitionStyle(screen->modalTransitionStyle());

  // The screen comes up on the next turn, and only if it is still this service's screen then: a close
  // in the meantime (and maybe a new open) must not bring a closed screen up.
  platform::dispatchAsyncMain([weak = weakSelf(), navigation, screen] {
    const auto self = weak.lock();
    if (!self || self->inAppBrowserViewController_ != screen) return;
    if (const auto host = self->viewController()) host->presentViewController(navigation, true);
  });
}

void InAppBrowser::close(const BridgeCommand& /*command*/) {
  if (!inAppBrowserViewController_) {
    platform::log(kLogAlreadyClosed);
    return;
  }
  // The screen calls browserExit, which drops the member; the copy keeps the screen to the end.
  const std::shared_ptr<InAppBrowserViewController> screen = inAppBrowserViewController_;
  screen->close();
}

}  // namespace inappbrowser
