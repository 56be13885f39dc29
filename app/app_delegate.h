#pragma once

// The application delegate: the start-up of the application and its answers to system events.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/url_session.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace shell {
class WebHostViewController;
}

namespace app {

class AppDelegate : public platform::ApplicationDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
 public:
  // Capacities of the shared URL cache and where it keeps its files.
  static constexpr std::uint64_t kURLCacheMemoryCapacity = 8 * 1024 * 1024;
  static constexpr std::uint64_t kURLCacheDiskCapacity = 32 * 1024 * 1024;
  static constexpr const char* kURLCacheDiskPath = "nsurlcache";
  // Every orientation but none: portrait, upside down, landscape right and left.
  static constexpr unsigned kSupportedOrientations = 30;

  // Another subsystem may need to act on each new delegate before the delegate's own initialisation
  // runs (for example to subscribe it to the end of launching). Hooks run in the order added.
  // addInitHook returns an id for removeInitHook.
  using InitHook = std::function<void(AppDelegate&)>;
  static int addInitHook(InitHook hook);
  static void removeInitHook(int id);
  static void clearInitHooks();

  // Another subsystem may take the delegate's part in a system event: remote notifications, which the
  // delegate does not handle itself, and local notifications, in place of the delegate's own relay.
  // Class-wide, like the init hooks, so that the delegate never names the subsystem; an empty function
  // gives the delegate its own behaviour back.
  using RemoteNotificationHook =
      std::function<void(AppDelegate&, platform::Application&, const nlohmann::json& userInfo)>;
  using LocalNotificationHook =
      std::function<void(AppDelegate&, platform::Application&, const platform::LocalNotification&)>;
  static void setRemoteNotificationHook(RemoteNotificationHook hook);
  static void setLocalNotificationHook(LocalNotificationHook hook);

  // Keeps an observation that a hook made on this delegate's behalf for as long as the delegate lives.
  void keepObservation(platform::Observation observation) { observations_.push_back(std::move(observation)); }

  // Runs the init hooks, then the initialiser body: the cookie policy and the shared URL cache.
  static std::shared_ptr<AppDelegate> create();

  bool applicationDidFinishLaunchingWithOptions(platform::Application& application,
                                                const nlohmann::json& launchOptions) override;
  bool applicationOpenURLSourceApplicationAnnotation(platform::Application& application,
                                                     const std::optional<platform::URL>& url,
                                                     const std::string& sourceApplication,
                                                     const nlohmann::json& annotation) override;
  void applicationDidReceiveLocalNotification(platform::Application& application,
                                              const platform::LocalNotification& notification) override;
  void applicationDidReceiveRemoteNotification(platform::Application& application,
                                               const nlohmann::json& userInfo) override;
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
      platform::Application& application, const std::vector<std::uint8_t>& deviceToken) override;
  void applicationDidFailToRegisterForRemoteNotificationsWithError(platform::Application& application,
                                                                   const platform::Error& error) override;
  unsigned applicationSupportedInterfaceOrientationsForWindow(platform::Application& application,
                                                              platform::Window* window) override;
  void applicationDidReceiveMemoryWarning(platform::Application& application) override;

  // Writes the HTTP status code of a finished request to the log, 0 when no response came.
  virtual void showResponseCode(const std::optional<platform::HTTPURLResponse>& response) const;

  const std::shared_ptr<platform::Window>& window() const { return window_; }
  void setWindow(std::shared_ptr<platform::Window> window) { window_ = std::move(window); }
  const std::shared_ptr<shell::WebHostViewController>& viewController() const { return viewController_; }
  void setViewController(std::shared_ptr<shell::WebHostViewController> controller) {
    viewController_ = std::move(controller);
  }

 protected:
  AppDelegate() = default;

 private:
  void init();
  void startAnalytics();
  void requestSharingCredentials();

  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<shell::WebHostViewController> viewController_;
  std::vector<platform::Observation> observations_;
};

}  // namespace app
