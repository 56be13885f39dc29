/*
 * Holds the process-wide application model: the delegate, the status bar and badge state, a
 * notification registrar, and the local and remote notifications that are scheduled or waiting.
 * Events from the face arrive through the deliver, lifecycle and notification methods, which
 * forward them to the delegate and post matching notifications on the default center. Local
 * notifications are scheduled as main-queue timers keyed by id in scheduled_. When a notification
 * fires or a remote one arrives, it reaches the delegate at once if the application is active.
 * Otherwise it waits in waitingForUser_ for the user to open it, or, if remote and without text,
 * in waitingForActive_ until the next activation.
 */
#include "platform/ui/application.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/value_text.h"
#include "platform/ui/face.h"
#include "platform/ui/notification_identity.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

inline constexpr const char* kLogBadLaunchURL = "Application: launch URL is not a URL: %@";
inline constexpr const char* kLogCannotOpenURL = "Application: no handler to open %@";
inline constexpr const char* kLogNoWaitingNotification = "Application: no notification %@ waits to be opened";
inline constexpr const char* kLogDroppedScheduled =
    "Application: %ld local notifications wait to fire already; the one due latest is dropped: %@";
inline constexpr const char* kLogDroppedWaiting = "Application: a notification that waited for the user was dropped: %@";

struct HookEntry {
  int id;
  Application::DelegateSetHook hook;
};

// Hooks live in a static list outside any Application, so reset() leaves them in place.
std::vector<HookEntry>& delegateSetHooks() {
  static std::vector<HookEntry> hooks;
  return hooks;
}

// Ids only grow, so an id that has been removed is not handed out again.
int nextHookId = 1;

}  // namespace

Application& Application::shared() {
  static Application* application = new Application();  // lives as long as the process
  return *application;
}

Application::Application() { reset(); }

// Puts the model back to its launch state, but keeps delegate-set hooks and the id counters.
// Timers already dispatched for cleared notifications find no entry when they fire and do nothing.
void Application::reset() {
  delegate_.reset();
  openURLPreHandlers_.clear();
  statusBarStyle_ = StatusBarStyle::Default;
  statusBarHidden_ = false;
  badgeNumber_ = 0;
  registrar_ = std::make_shared<RecordingNotificationRegistrar>();
  state_ = ApplicationState::Inactive;
  scheduled_.clear();
  waitingForUser_.clear();
  waitingForActive_.clear();
}

int Application::addDelegateSetHook(DelegateSetHook hook) {
  const int id = nextHookId++;
  delegateSetHooks().push_back({id, std::move(hook)});
  return id;
}

void Application::removeDelegateSetHook(int id) {
  std::erase_if(delegateSetHooks(), [id](const HookEntry& entry) { return entry.id == id; });
}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
  // Hooks run before the new delegate is stored, so delegate_ is still the previous one while they
  // run. A null delegate runs no hooks.
  if (delegate) {
    // A copy: a hook may add another hook while it runs.
    const auto hooks = delegateSetHooks();
    for (const auto& entry : hooks) entry.hook(*this, *delegate);
  }
  delegate_ = std::move(delegate);
}

void Application::launch(std::shared_ptr<ApplicationDelegate> delegate, nlohmann::json launchOptions) {
  setDelegate(std::move(delegate));
  // A local copy keeps the delegate alive even if it replaces itself during the call.
  const auto current = delegate_;
  // With no delegate the launch counts as handled; a delegate that returns false keeps the launch
  // URL from being delivered.
  const bool handled = !current || current->applicationDidFinishLaunchingWithOptions(*this, launchOptions);
  NotificationCenter::defaultCenter().post(kApplicationDidFinishLaunchingNotification, this, launchOptions);

  // The URL key is honoured only when launchOptions is an object. A value that is not a string, or
  // that does not parse, is logged and skipped.
  if (handled && launchOptions.is_object() && launchOptions.contains(kLaunchOptionsURLKey)) {
    const nlohmann::json& value = launchOptions[kLaunchOptionsURLKey];
    std::optional<URL> url = value.is_string() ? URL::parse(value.get<std::string>()) : std::nullopt;
    if (url) {
      // The source application falls back to an empty string when it is absent or not a string;
      // the annotation falls back to null when it is absent.
      const auto source = launchOptions.value(kLaunchOptionsSourceApplicationKey, nlohmann::json());
      deliverOpenURL(url, source.is_string() ? source.get<std::string>() : std::string(),
                     launchOptions.value(kLaunchOptionsAnnotationKey, nlohmann::json()));
    } else {
      log(kLogBadLaunchURL, {value});
    }
  }
  // Launch ends by becoming active, which also delivers any remote notifications queued before it.
  didBecomeActive();
}

int Application::addOpenURLPreHandler(OpenURLPreHandler handler) {
  // An empty handler is not stored and gets the id 0.
  if (!handler) return 0;
  const int id = nextOpenURLPreHandlerId_++;
  openURLPreHandlers_.emplace_back(id, std::move(handler));
  return id;
}

void Application::removeOpenURLPreHandler(int id) {
  std::erase_if(openURLPreHandlers_, [id](const auto& entry) { return entry.first == id; });
}

bool Application::deliverOpenURL(const std::optional<URL>& url, const std::string& sourceApplication,
                                 const nlohmann::json& annotation) {
  if (url) {
    // Handlers run from a copy, so one may add or remove handlers while they run. They see every
    // parsed URL but cannot stop its delivery to the delegate.
    const auto handlers = openURLPreHandlers_;
    for (const auto& [id, handler] : handlers) handler(*url, sourceApplication);
  }
  const auto current = delegate_;
  // Returns false without a delegate; a missing url still reaches the delegate.
  return current && current->applicationOpenURLSourceApplicationAnnotation(*this, url, sourceApplication, annotation);
}

// With no delegate, this event and those in the next delivery methods are dropped, not queued.
void Application::deliverLocalNotification(const LocalNotification& notification) {
  if (const auto current = delegate_) current->applicationDidReceiveLocalNotification(*this, notification);
}

void Application::deliverRemoteNotification(const nlohmann::json& userInfo) {
  if (const auto current = delegate_) current->applicationDidReceiveRemoteNotification(*this, userInfo);
}

void Application::deliverDeviceToken(const std::vector<std::uint8_t>& deviceToken) {
  if (const auto current = delegate_) {
    current->applicationDidRegisterForRemoteNotificationsWithDeviceToken(*this, deviceToken);
  }
}

void Application::deliverRegistrationError(const Error& error) {
  if (const auto current = delegate_) current->applicationDidFailToRegisterForRemoteNotificationsWithError(*this, error);
}

void Application::scheduleLocalNotification(const LocalNotification& notification) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto due = notification.fireDate.value_or(now);
  // The delay is rounded up to whole milliseconds so the timer does not fire before the due time.
  // A missing or past date gives zero delay.
  const auto delay = due > now ? ceil<milliseconds>(due - now) : milliseconds(0);
  const std::uint64_t id = nextScheduledId_++;
  // The timer finds its entry by id rather than by value, because equal notifications may be
  // scheduled twice.
  scheduled_.emplace_back(id, notification);
  // The application lives as long as the process, so the timer may hold it.
  dispatchAfterMain(delay, [this, id] {
    const auto entry = std::find_if(scheduled_.begin(), scheduled_.end(),
                                    [id](const auto& scheduled) { return scheduled.first == id; });
    // An entry that was cancelled, dropped or cleared by reset is no longer in the list, so its
    // timer does nothing.
    if (entry == scheduled_.end()) return;
    // The entry is moved out before erase invalidates it, and removed before presenting so it no
    // longer appears in scheduledLocalNotifications().
    const LocalNotification firing = std::move(entry->second);
    scheduled_.erase(entry);
    presentLocalNotificationNow(firing);
  });
  // Bounding happens after the add, so the new notification may itself be the one dropped when it
  // is due latest.
  boundScheduled();
}

void Application::boundScheduled() {
  while (scheduled_.size() > kMaxScheduledLocalNotifications) {
    // The latest due; of equal ones the latest scheduled, so that earlier requests are kept.
    auto latest = scheduled_.begin();
    for (auto it = scheduled_.begin(); it != scheduled_.end(); ++it) {
      // A notification without a date counts as due earliest and is dropped last.
      const auto due = it->second.fireDate.value_or(std::chrono::system_clock::time_point::min());
      // Because the test is >=, later elements win ties. With due times 5, 9 and 9 in list order,
      // the third entry is the one erased.
      if (due >= latest->second.fireDate.value_or(std::chrono::system_clock::time_point::min())) latest = it;
    }
    log(kLogDroppedScheduled, {static_cast<long>(kMaxScheduledLocalNotifications), textSummary(latest->second.alertBody)});
    scheduled_.erase(latest);
  }
}

void Application::presentLocalNotificationNow(const LocalNotification& notification) {
  // Only a positive badge number changes the badge; zero or a negative number leaves it as it is.
  if (notification.applicationIconBadgeNumber > 0) setApplicationIconBadgeNumber(notification.applicationIconBadgeNumber);
  Face::current().presentLocalNotification(notification);
  // When the application is active, the delegate hears at once and nothing is left waiting.
  if (state_ == ApplicationState::Active) {
    deliverLocalNotification(notification);
  } else if (!notification.alertBody.empty()) {
    // Only the user's opening of it makes it reach the delegate; one without a text is not shown and
    // has done its part with the badge.
    waitForUser({notificationIdentity(notification), notification, std::nullopt});
  }
}

void Application::receiveRemoteNotification(const nlohmann::json& userInfo, const std::string& alertText) {
  if (state_ == ApplicationState::Active) {
    deliverRemoteNotification(userInfo);
    return;
  }
  // A remote notification without text is not shown. It waits for the next activation, up to
  // kMaxWaitingNotifications, with the oldest dropped first.
  if (alertText.empty()) {
    waitingForActive_.push_back(userInfo);
    if (waitingForActive_.size() > kMaxWaitingNotifications) {
      log(kLogDroppedWaiting, {waitingForActive_.front()});
      waitingForActive_.pop_front();
    }
    return;
  }
  // A remote notification with text is shown as a local one carrying the payload, and opening it
  // delivers the payload as remote.
  LocalNotification shown;
  shown.alertBody = alertText;
  shown.userInfo = userInfo;
  Face::current().presentLocalNotification(shown);
  waitForUser({notificationIdentity(shown), shown, userInfo});
}

void Application::waitForUser(WaitingNotification waiting) {
  // The desktop shows equal notifications as one, so the newer takes the older's place.
  std::erase_if(waitingForUser_, [&](const WaitingNotification& w) { return w.identity == waiting.identity; });
  waitingForUser_.push_back(std::move(waiting));
  // Past the bound, the oldest is dropped and also taken off the desktop, so no shown notification
  // is left that openNotification could not find.
  if (waitingForUser_.size() > kMaxWaitingNotifications) {
    const WaitingNotification dropped = std::move(waitingForUser_.front());
    waitingForUser_.pop_front();
    // The text may come from the push service.
    log(kLogDroppedWaiting, {textSummary(dropped.shown.alertBody)});
    Face::current().withdrawLocalNotification(dropped.shown);
  }
}

bool Application::openNotification(const std::string& identity) {
  const auto found = std::find_if(waitingForUser_.begin(), waitingForUser_.end(),
                                  [&](const WaitingNotification& w) { return w.identity == identity; });
  if (found == waitingForUser_.end()) {
    // The identity may come from any program on the session bus.
    log(kLogNoWaitingNotification, {textSummary(identity)});
    return false;
  }
  // The entry is moved out and erased before delivery, so a delegate that opens or schedules
  // notifications sees the list without it.
  const WaitingNotification opened = std::move(*found);
  waitingForUser_.erase(found);
  if (opened.remote) {
    // A remote notification is withdrawn here, before its payload reaches the delegate.
    Face::current().withdrawLocalNotification(opened.shown);
    deliverRemoteNotification(*opened.remote);
  } else {
    // The delegate deletes a local notification itself, which takes it off the desktop.
    deliverLocalNotification(opened.shown);
  }
  return true;
}

std::vector<LocalNotification> Application::scheduledLocalNotifications() const {
  std::vector<LocalNotification> notifications;
  for (const auto& [id, notification] : scheduled_) notifications.push_back(notification);
  return notifications;
}

void Application::cancelLocalNotification(const LocalNotification& notification) {
  // Matching is by equality, so every equal scheduled copy and every equal local waiting entry is
  // removed; remote waiting entries are kept.
  std::erase_if(scheduled_, [&notification](const auto& scheduled) { return scheduled.second == notification; });
  std::erase_if(waitingForUser_, [&notification](const WaitingNotification& w) {
    return !w.remote && w.shown == notification;
  });
  Face::current().withdrawLocalNotification(notification);
}

void Application::deliverMemoryWarning() {
  if (const auto current = delegate_) current->applicationDidReceiveMemoryWarning(*this);
  if (const auto window = Window::keyWindow()) {
    // Walks the chain of presented controllers from the key window's root, warning each one after
    // the delegate.
    for (auto controller = window->rootViewController(); controller; controller = controller->presentedViewController()) {
      controller->didReceiveMemoryWarning();
    }
  }
  NotificationCenter::defaultCenter().post(kApplicationDidReceiveMemoryWarningNotification, this);
}

void Application::didBecomeActive() {
  state_ = ApplicationState::Active;
  if (const auto current = delegate_) current->applicationDidBecomeActive(*this);
  NotificationCenter::defaultCenter().post(kApplicationDidBecomeActiveNotification, this);
  // Taken first: the delegate may make the application resign while it handles one.
  std::deque<nlohmann::json> waiting = std::exchange(waitingForActive_, {});
  // Each notification taken is delivered even if the application resigns meanwhile; any that
  // arrive after resignation wait in the fresh queue.
  for (const nlohmann::json& userInfo : waiting) deliverRemoteNotification(userInfo);
}

void Application::willResignActive() {
  // Resigning and entering the foreground both set the state to Inactive, so remote notifications
  // wait until didBecomeActive.
  state_ = ApplicationState::Inactive;
  if (const auto current = delegate_) current->applicationWillResignActive(*this);
  NotificationCenter::defaultCenter().post(kApplicationWillResignActiveNotification, this);
}

void Application::didEnterBackground() {
  state_ = ApplicationState::Background;
  if (const auto current = delegate_) current->applicationDidEnterBackground(*this);
  NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification, this);
}

void Application::willEnterForeground() {
  state_ = ApplicationState::Inactive;
  if (const auto current = delegate_) current->applicationWillEnterForeground(*this);
  NotificationCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification, this);
}

void Application::willTerminate() {
  if (const auto current = delegate_) current->applicationWillTerminate(*this);
  NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification, this);
}

void Application::setStatusBarStyle(StatusBarStyle style, bool /*animated*/) {
  // Setting an unchanged value posts nothing, here and in the two setters below; the animated flag
  // is not used.
  if (style == statusBarStyle_) return;
  statusBarStyle_ = style;
  NotificationCenter::defaultCenter().post(kApplicationStatusBarDidChangeNotification);
}

void Application::setStatusBarHidden(bool hidden, bool /*animated*/) {
  if (hidden == statusBarHidden_) return;
  statusBarHidden_ = hidden;
  NotificationCenter::defaultCenter().post(kApplicationStatusBarDidChangeNotification);
}

void Application::setApplicationIconBadgeNumber(long number) {
  if (number == badgeNumber_) return;
  badgeNumber_ = number;
  NotificationCenter::defaultCenter().post(kApplicationIconBadgeNumberDidChangeNotification, this);
}

Rect Application::statusBarFrame() const {
  // A hidden status bar reports an empty frame; a shown one spans the main screen's width.
  if (statusBarHidden_) return {};
  return {0, 0, Screen::main().bounds().width, kStatusBarHeight};
}

bool Application::canOpenURL(const URL& url) { return Face::current().urlOpener().canOpenURL(url); }

bool Application::openURL(const URL& url) {
  const bool opened = Face::current().urlOpener().openURL(url);
  // A failure is logged with the URL and returned as false; nothing else is done.
  if (!opened) log(kLogCannotOpenURL, {url.absoluteString()});
  return opened;
}

void Application::registerForRemoteNotifications() { registrar_->registerForRemoteNotifications(); }

void Application::registerForRemoteNotificationTypes(unsigned types) {
  registrar_->registerForRemoteNotificationTypes(types);
}

void Application::registerUserNotificationSettings(const UserNotificationSettings& settings) {
  registrar_->registerUserNotificationSettings(settings);
}

void Application::unregisterForRemoteNotifications() { registrar_->unregisterForRemoteNotifications(); }

void Application::setRemoteNotificationRegistrar(std::shared_ptr<RemoteNotificationRegistrar> registrar) {
  // A null registrar puts back a fresh recording registrar, so together with reset() registrar_ is
  // never null.
  registrar_ = registrar ? std::move(registrar) : std::make_shared<RecordingNotificationRegistrar>();
}

}  // namespace platform
