#include "app/app_delegate.h"

#include <mutex>
#include <vector>

#include "app/main_view_controller.h"
#include "app/sharing_credentials.h"
#include "app/system_event_relays.h"
#include "platform/analytics/analytics_client.h"
#include "platform/analytics/analytics_config.h"
#include "platform/foundation/cookie_store.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/url_cache.h"
#include "platform/ui/screen.h"

namespace app {
namespace {

// The analytics service's settings for this application.
constexpr int kAnalyticsReportStrategy = 1;
constexpr const char* kAnalyticsChannel = "appstore";
constexpr int kAnalyticsSessionTimeoutSeconds = 60;
constexpr bool kAnalyticsCrashCapture = true;

std::vector<std::pair<int, AppDelegate::InitHook>>& initHooks() {
  static std::vector<std::pair<int, AppDelegate::InitHook>> hooks;
  return hooks;
}

int nextInitHookId = 1;

AppDelegate::RemoteNotificationHook& remoteNotificationHook() {
  static AppDelegate::RemoteNotificationHook hook;
  return hook;
}

AppDelegate::LocalNotificationHook& localNotificationHook() {
  static AppDelegate::LocalNotificationHook hook;
  return hook;
}

}  // namespace

int AppDelegate::addInitHook(InitHook hook) {
  const int id = nextInitHookId++;
  initHooks().emplace_back(id, std::move(hook));
  return id;
}

void AppDelegate::removeInitHook(int id) {
  std::erase_if(initHooks(), [id](const auto& entry) { return entry.first == id; });
}

void AppDelegate::clearInitHooks() { initHooks().clear(); }

void AppDelegate::setRemoteNotificationHook(RemoteNotificationHook hook) { remoteNotificationHook() = std::move(hook); }
void AppDelegate::setLocalNotificationHook(LocalNotificationHook hook) { localNotificationHook() = std::move(hook); }

std::shared_ptr<AppDelegate> AppDelegate::create() {
  std::shared_ptr<AppDelegate> delegate(new AppDelegate());
  // A copy: a hook may add or remove hooks while it runs.
  const auto hooks = initHooks();
  for (const auto& entry : hooks) entry.second(*delegate);
  delegate->init();
  return delegate;
}

void AppDelegate::init() {
  // Both are set before the application sends any request of its own.
  platform::CookieStore::shared().setCookieAcceptPolicy(platform::CookieAcceptPolicy::Always);
  platform::URLCache::setShared(std::make_shared<platform::URLCache>(
      kURLCacheMemoryCapacity, kURLCacheDiskCapacity, kURLCacheDiskPath));
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(platform::Application& /*application*/,
                                                           const nlohmann::json& /*launchOptions*/) {
  const platform::Rect bounds = platform::Screen::main().bounds();
  window_ = platform::Window::create(bounds);
  window_->setAutoresizesSubviews(true);
  viewController_ = MainViewController::create();
  // Making the controller the root and showing the window loads its view: the web view is built,
  // the start-up services are created and the start page begins to load.
  window_->setRootViewController(viewController_);
  window_->makeKeyAndVisible();
  startAnalytics();
  requestSharingCredentials();
  // The launch options are not read here: a launching URL arrives through the open-URL callback.
  return true;
}

void AppDelegate::startAnalytics() {
  analytics::AnalyticsClient::shared().start(
      platform::Settings::shared().string(platform::kSettingAnalyticsAppKey));
  analytics::AnalyticsConfig::shared().setReportStrategy(kAnalyticsReportStrategy);
  analytics::AnalyticsConfig::shared().setChannel(kAnalyticsChannel);
  analytics::AnalyticsConfig::shared().setSessionTimeout(kAnalyticsSessionTimeoutSeconds);
  analytics::AnalyticsConfig::shared().setCrashCapture(kAnalyticsCrashCapture);
}

void AppDelegate::requestSharingCredentials() {
  // The completion keeps the delegate alive until the reply has been handled.
  sendCredentialsRequest(shared_from_this());
}

bool AppDelegate::applicationOpenURLSourceApplicationAnnotation(platform::Application& /*application*/,
                                                                const std::optional<platform::URL>& url,
                                                                const std::string& /*sourceApplication*/,
                                                                const nlohmann::json& /*annotation*/) {
  return relayOpenedURL(url);
}

void AppDelegate::applicationDidReceiveLocalNotification(platform::Application& application,
                                                         const platform::LocalNotification& notification) {
  // A copy, so that the hook may replace itself while it runs.
  if (const LocalNotificationHook hook = localNotificationHook()) {
    hook(*this, application, notification);
    return;
  }
  relayLocalNotification(notification);
}

void AppDelegate::applicationDidReceiveRemoteNotification(platform::Application& application,
                                                          const nlohmann::json& userInfo) {
  if (const RemoteNotificationHook hook = remoteNotificationHook()) hook(*this, application, userInfo);
}

void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    platform::Application& /*application*/, const std::vector<std::uint8_t>& deviceToken) {
  relayDeviceToken(deviceToken);
}

void AppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(
    platform::Application& /*application*/, const platform::Error& error) {
  relayDeviceTokenError(error);
}

unsigned AppDelegate::applicationSupportedInterfaceOrientationsForWindow(platform::Application& /*application*/,
                                                                         platform::Window* /*window*/) {
  return kSupportedOrientations;
}

void AppDelegate::applicationDidReceiveMemoryWarning(platform::Application& /*application*/) {
  if (auto cache = platform::URLCache::shared()) cache->removeAllCachedResponses();
}

void AppDelegate::showResponseCode(const std::optional<platform::HTTPURLResponse>& response) const {
  platform::log("%ld", {response ? response->statusCode : 0L});
}

}  // namespace app
