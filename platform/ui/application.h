#pragma once

// The application object: its delegate, the launch sequence, opened URLs, the status bar, the icon
// badge, opening URLs in other applications and registration for remote notifications. Main thread
// only. URLs open and local notifications show through the installed face (face.h); the push service's
// channel is reached through the RemoteNotificationRegistrar.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/application_notifications.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/ui/geometry.h"

namespace platform {

class Application;
class Window;

// Keys of the launch options.
inline constexpr const char* kLaunchOptionsURLKey = "ApplicationLaunchOptionsURLKey";
inline constexpr const char* kLaunchOptionsSourceApplicationKey = "ApplicationLaunchOptionsSourceApplicationKey";
inline constexpr const char* kLaunchOptionsAnnotationKey = "ApplicationLaunchOptionsAnnotationKey";
inline constexpr const char* kLaunchOptionsRemoteNotificationKey = "ApplicationLaunchOptionsRemoteNotificationKey";
inline constexpr const char* kLaunchOptionsLocalNotificationKey = "ApplicationLaunchOptionsLocalNotificationKey";

enum class StatusBarStyle : int { Default = 0, LightContent = 1 };

// Active: in front and receiving events; inactive: starting, or in front without events; background:
// not shown.
enum class ApplicationState : int { Active = 0, Inactive = 1, Background = 2 };

// Notification types a registration asks for (bits).
enum UserNotificationType : unsigned {
  kUserNotificationTypeNone = 0,
  kUserNotificationTypeBadge = 1 << 0,
  kUserNotificationTypeSound = 1 << 1,
  kUserNotificationTypeAlert = 1 << 2,
};

struct LocalNotification {
  std::optional<std::chrono::system_clock::time_point> fireDate;  // none: now
  std::string alertBody;
  std::string alertAction;
  long applicationIconBadgeNumber = 0;  // 0: the badge is left as it is
  nlohmann::json userInfo;  // null when there is none
  std::string soundName;
  // Two notifications with the same content are the same notification (cancelling one cancels both).
  bool operator==(const LocalNotification&) const = default;
};

// The sound name that asks for the desktop's default notification sound.
inline constexpr const char* kLocalNotificationDefaultSoundName = "default";

// What a user can do from a notification, and the categories that group those actions.
struct UserNotificationAction {
  std::string identifier;
  std::string title;
  int activationMode = 0;  // 0: the application comes to the foreground, 1: it stays in the background
  bool destructive = false;
  bool authenticationRequired = false;
  bool operator==(const UserNotificationAction&) const = default;
};

struct UserNotificationCategory {
  std::string identifier;
  // Actions by context: 0 the default context, 1 the minimal one.
  std::map<int, std::vector<UserNotificationAction>> actions;
  bool operator==(const UserNotificationCategory&) const = default;
};

struct UserNotificationSettings {
  unsigned types = kUserNotificationTypeNone;
  std::vector<UserNotificationCategory> categories;
  bool operator==(const UserNotificationSettings&) const = default;
};

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool applicationDidFinishLaunchingWithOptions(Application&, const nlohmann::json& /*launchOptions*/) {
    return true;
  }
  virtual bool applicationOpenURLSourceApplicationAnnotation(Application&, const std::optional<URL>&,
                                                             const std::string& /*sourceApplication*/,
                                                             const nlohmann::json& /*annotation*/) {
    return false;
  }
  virtual void applicationDidReceiveLocalNotification(Application&, const LocalNotification&) {}
  virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application&,
                                                                           const std::vector<std::uint8_t>&) {}
  virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(Application&, const Error&) {}
  virtual void applicationDidReceiveRemoteNotification(Application&, const nlohmann::json& /*userInfo*/) {}
  virtual unsigned applicationSupportedInterfaceOrientationsForWindow(Application&, Window*) {
    return orientationMaskOf(kOrientationPortrait);
  }
  virtual void applicationDidReceiveMemoryWarning(Application&) {}
  virtual void applicationDidBecomeActive(Application&) {}
  virtual void applicationWillResignActive(Application&) {}
  virtual void applicationDidEnterBackground(Application&) {}
  virtual void applicationWillEnterForeground(Application&) {}
  virtual void applicationWillTerminate(Application&) {}
};

// Opens URLs in other applications: the face's part that knows the desktop's default handlers.
class URLOpener {
 public:
  virtual ~URLOpener() = default;
  virtual bool canOpenURL(const URL& url) = 0;
  virtual bool openURL(const URL& url) = 0;
  // Makes this application the desktop's handler of URLs of `scheme`, so that another application
  // that opens one reaches it. Without a desktop there is nothing to do.
  virtual void claimScheme(const std::string& /*scheme*/) {}
};

// Registers the application with the push service's notification channel. Its answer comes back through
// Application::deliverDeviceToken or deliverRegistrationError.
class RemoteNotificationRegistrar {
 public:
  virtual ~RemoteNotificationRegistrar() = default;
  virtual void registerForRemoteNotifications() = 0;
  virtual void registerForRemoteNotificationTypes(unsigned types) = 0;
  virtual void registerUserNotificationSettings(const UserNotificationSettings& settings) = 0;
  // Ends the registration; a channel without such a step ignores it.
  virtual void unregisterForRemoteNotifications() {}
};

// The registrar in place until a face installs another: it records each call and never answers, as a
// machine without a notification channel would.
class RecordingNotificationRegistrar final : public RemoteNotificationRegistrar {
 public:
  struct Call {
    enum class Kind { RemoteNotifications, RemoteNotificationTypes, UserNotificationSettings, Unregister } kind;
    unsigned types = 0;
    UserNotificationSettings settings;
  };
  void registerForRemoteNotifications() override { calls_.push_back({Call::Kind::RemoteNotifications, 0, {}}); }
  void registerForRemoteNotificationTypes(unsigned types) override {
    calls_.push_back({Call::Kind::RemoteNotificationTypes, types, {}});
  }
  void registerUserNotificationSettings(const UserNotificationSettings& settings) override {
    calls_.push_back({Call::Kind::UserNotificationSettings, settings.types, settings});
  }
  void unregisterForRemoteNotifications() override { calls_.push_back({Call::Kind::Unregister, 0, {}}); }
  const std::vector<Call>& calls() const { return calls_; }
  void clear() { calls_.clear(); }

 private:
  std::vector<Call> calls_;
};

class Application {
 public:
  static Application& shared();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Hooks run whenever a delegate is set, before it is; a library uses one to attach itself to the
  // delegate's open-URL callback. Returns an id for removeDelegateSetHook.
  using DelegateSetHook = std::function<void(Application&, ApplicationDelegate&)>;
  static int addDelegateSetHook(DelegateSetHook hook);
  static void removeDelegateSetHook(int id);

  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);

  // Sets the delegate, runs its launch handler, posts kApplicationDidFinishLaunchingNotification with
  // the launch options as user information, delivers a launch URL when the launch handler said yes, and
  // becomes active.
  void launch(std::shared_ptr<ApplicationDelegate> delegate, nlohmann::json launchOptions);

  // Handlers that see an opened URL before the delegate does (they cannot stop it).
  using OpenURLPreHandler = std::function<void(const URL& url, const std::string& sourceApplication)>;
  // Returns an id for removeOpenURLPreHandler.
  int addOpenURLPreHandler(OpenURLPreHandler handler);
  void removeOpenURLPreHandler(int id);
  // An URL opened into this application: the pre-handlers (with a URL), then the delegate, whose answer
  // is returned (false without a delegate).
  bool deliverOpenURL(const std::optional<URL>& url, const std::string& sourceApplication,
                      const nlohmann::json& annotation);

  // What the system hands the application, passed to the delegate.
  void deliverLocalNotification(const LocalNotification& notification);
  void deliverRemoteNotification(const nlohmann::json& userInfo);
  void deliverDeviceToken(const std::vector<std::uint8_t>& deviceToken);
  void deliverRegistrationError(const Error& error);

  // Local notifications: shown by the face at their fire date (at once without one). While the
  // application is active the delegate receives one as it fires; otherwise it stays on the desktop and
  // the delegate receives it only when the user opens it (openNotification). A notification with a
  // badge number sets the icon badge when it fires. At most kMaxScheduledLocalNotifications wait to
  // fire, as on the phone: the soonest are kept, and one due later than all of them is dropped with a
  // log line.
  void scheduleLocalNotification(const LocalNotification& notification);
  void presentLocalNotificationNow(const LocalNotification& notification);
  // The notifications scheduled and not yet fired, in the order scheduled.
  std::vector<LocalNotification> scheduledLocalNotifications() const;
  // Unschedules every scheduled notification equal to `notification`, forgets it if it waits for the
  // user, and has the face take it off the desktop if it is shown there.
  void cancelLocalNotification(const LocalNotification& notification);
  static constexpr std::size_t kMaxScheduledLocalNotifications = 64;

  // A remote notification that reached the application. While the application is active the delegate
  // receives it at once. Otherwise the face shows `alertText` on the desktop and the delegate receives
  // the notification only when the user opens it; one without a text, which the desktop cannot show,
  // reaches the delegate when the application next becomes active.
  void receiveRemoteNotification(const nlohmann::json& userInfo, const std::string& alertText);
  // The user opened the desktop's notification with this identity (notificationIdentity of what the
  // face was asked to show): the delegate receives it as a local or a remote notification. False, with
  // one log line, when no notification of that identity waits for the user.
  bool openNotification(const std::string& identity);
  // How many notifications shown on the desktop, and how many without a text, wait at most; beyond
  // that the oldest goes (and leaves the desktop).
  static constexpr std::size_t kMaxWaitingNotifications = 64;

  // The system is low on memory: the delegate's memory-warning handler, the controllers on screen,
  // then kApplicationDidReceiveMemoryWarningNotification.
  void deliverMemoryWarning();
  // The earlier name of deliverMemoryWarning, for the callers that still use it.
  void simulateMemoryWarning() { deliverMemoryWarning(); }

  // Life-cycle changes: the state, the delegate's handler, then the notification.
  void didBecomeActive();
  void willResignActive();
  void didEnterBackground();
  void willEnterForeground();
  void willTerminate();
  // Inactive until the launch makes it active.
  ApplicationState applicationState() const { return state_; }

  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle style, bool animated = false);
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool hidden, bool animated = false);
  // {0, 0, screen width, 20} while shown, a zero rectangle while hidden.
  Rect statusBarFrame() const;
  static constexpr double kStatusBarHeight = 20;

  long applicationIconBadgeNumber() const { return badgeNumber_; }
  // Posts kApplicationIconBadgeNumberDidChangeNotification when the number changes.
  void setApplicationIconBadgeNumber(long number);

  // Through the face's URL opener.
  bool canOpenURL(const URL& url);
  bool openURL(const URL& url);

  void registerForRemoteNotifications();
  void registerForRemoteNotificationTypes(unsigned types);
  void registerUserNotificationSettings(const UserNotificationSettings& settings);
  void unregisterForRemoteNotifications();
  // nullptr restores the default RecordingNotificationRegistrar (with no calls recorded).
  void setRemoteNotificationRegistrar(std::shared_ptr<RemoteNotificationRegistrar> registrar);
  RemoteNotificationRegistrar& remoteNotificationRegistrar() { return *registrar_; }

  // Back to the state at start (delegate, handlers, state, status bar, badge, registrar, scheduled
  // notifications); the delegate-set hooks stay. For tests.
  void reset();

 private:
  Application();

  std::shared_ptr<ApplicationDelegate> delegate_;
  std::vector<std::pair<int, OpenURLPreHandler>> openURLPreHandlers_;
  int nextOpenURLPreHandlerId_ = 1;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  bool statusBarHidden_ = false;
  long badgeNumber_ = 0;
  std::shared_ptr<RemoteNotificationRegistrar> registrar_;
  ApplicationState state_ = ApplicationState::Inactive;
  // Each scheduled notification under the number of its timer; a timer whose entry has gone (fired,
  // cancelled or reset) does nothing.
  std::vector<std::pair<std::uint64_t, LocalNotification>> scheduled_;
  std::uint64_t nextScheduledId_ = 1;
  // A notification on the desktop that waits for the user to open it: what the face shows, and for a
  // remote notification its user information.
  struct WaitingNotification {
    std::string identity;
    LocalNotification shown;
    std::optional<nlohmann::json> remote;
  };
  void waitForUser(WaitingNotification waiting);
  // Drops the scheduled notification due latest while more than the bound wait to fire.
  void boundScheduled();
  std::deque<WaitingNotification> waitingForUser_;
  // Remote notifications without a text, for the delegate when the application becomes active.
  std::deque<nlohmann::json> waitingForActive_;
};

}  // namespace platform
