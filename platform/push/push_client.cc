#include "platform/push/push_client.h"

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

#include <glib.h>

#include "platform/foundation/app_directories.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/push/push_protocol.h"
#include "platform/push/push_settings.h"
#include "platform/push/push_store.h"
#include "platform/push/service_request.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/face.h"

namespace push {
namespace {

constexpr const char* kLogFailed = "push: %@ failed: %@";
constexpr const char* kLogNoConnectionAddress = "push: no push service address (set the setting push_server_url); no connection is made";
constexpr const char* kLogStart = "push: started with access id %u";
constexpr const char* kLogLaunch = "push: launch options %@";
constexpr const char* kLogRegister = "push: registering token %@ with account %@";
constexpr const char* kLogRegistered = "push: registered token %@";
constexpr const char* kLogHandle = "push: handling notification %@";
constexpr const char* kLogAcknowledged = "push: reported message %ld of %@ as %@";
constexpr const char* kNotStarted = "the push client has not been started";
constexpr const char* kNoToken = "there is no device token yet";
constexpr const char* kNotRegistered = "the device has not been registered";
constexpr const char* kNoTag = "the tag is empty";
constexpr const char* kStoreUnavailable = "the push record could not be written";

constexpr const char* kWhatRegister = "registration";
constexpr const char* kWhatUnregister = "unregistration";
constexpr const char* kWhatSetTag = "setting a tag";
constexpr const char* kWhatDeleteTag = "deleting a tag";
constexpr const char* kWhatAcknowledge = "reporting a notification";
constexpr const char* kWhatSetAccount = "setting the account";

// The system's entry of a notification and its alert.
constexpr const char* kApsKey = "aps";
constexpr const char* kAlertKey = "alert";
constexpr const char* kAlertBodyKey = "body";

// How many messages that arrived, and how many confirmed reports, the client remembers: enough that a
// notification handed to it twice is reported once, and that one which arrived a while ago can still
// be reported when the user opens it.
constexpr std::size_t kRememberedMessages = 4096;
// Reports on their way to the service at once, and reports that wait at most (the oldest goes).
constexpr std::size_t kMaxReportsInFlight = 4;
constexpr std::size_t kMaxWaitingReports = 20000;
// Alerts that wait behind the one on screen; as many as local notifications can wait to fire.
constexpr std::size_t kMaxWaitingAlerts = platform::Application::kMaxScheduledLocalNotifications;
constexpr const char* kLogReportDropped = "push: too many reports wait; the report of message %ld of %@ as %@ is dropped";

using Completion = PushClient::Completion;

void runLater(Completion completion) {
  platform::dispatchAsyncMain([completion = std::move(completion)] {
    if (completion) completion();
  });
}

void run(const Completion& completion) {
  if (completion) completion();
}

// Runs `body`, logging whatever it throws, so that no exception leaves a public call.
template <typename Body>
void guarded(const char* call, Body&& body) {
  platform::logExceptions(std::string("push: ") + call, std::forward<Body>(body));
}

// One message of the service: the start of the service that sent it and its number in that start.
struct MessageKey {
  std::string service;
  long long id = 0;
  auto operator<=>(const MessageKey&) const = default;
};

// One report: the message and how it reached the user.
struct ReportKey {
  MessageKey message;
  std::string action;
  auto operator<=>(const ReportKey&) const = default;
};

std::optional<MessageKey> messageKeyOf(const nlohmann::json& userInfo) {
  if (!userInfo.is_object()) return std::nullopt;
  const auto entry = userInfo.find(kServiceEntry);
  if (entry == userInfo.end() || !entry->is_object()) return std::nullopt;
  const auto id = entry->find(kKeyMessageId);
  const auto service = entry->find(kKeyServiceId);
  if (id == entry->end() || !id->is_number_integer()) return std::nullopt;
  if (service == entry->end() || !service->is_string()) return std::nullopt;
  return MessageKey{service->get<std::string>(), id->get<long long>()};
}

// The latest `limit` keys added, with a lookup that does not grow with their number.
template <typename T>
class RememberedKeys {
 public:
  explicit RememberedKeys(std::size_t limit) : limit_(limit) {}
  bool contains(const T& key) const { return members_.contains(key); }
  void add(const T& key) {
    if (!members_.insert(key).second) return;
    order_.push_back(key);
    if (order_.size() > limit_) {
      members_.erase(order_.front());
      order_.pop_front();
    }
  }

 private:
  std::size_t limit_;
  std::deque<T> order_;
  std::set<T> members_;
};

// A report the service could not take now but may later: no answer, a time-out, or trouble of its own.
// One it refused (the message is not one of its, say) would be refused again.
bool worthRetrying(const ServiceReply& reply) {
  return reply.status == 0 || reply.status == 408 || reply.status == 429 || reply.status >= 500;
}

// The alert text of a notification: its "aps" entry's "alert", a text or an object with a "body".
std::string alertTextOf(const nlohmann::json& userInfo) {
  const nlohmann::json aps = userInfo.is_object() ? userInfo.value(kApsKey, nlohmann::json()) : nlohmann::json();
  const nlohmann::json alert = aps.is_object() ? aps.value(kAlertKey, nlohmann::json()) : nlohmann::json();
  if (alert.is_string()) return alert.get<std::string>();
  const nlohmann::json body = alert.is_object() ? alert.value(kAlertBodyKey, nlohmann::json()) : nlohmann::json();
  return body.is_string() ? body.get<std::string>() : std::string();
}

std::string connectionURL(const std::string& address, const std::string& token) {
  const platform::GCharPtr escaped(g_uri_escape_string(token.c_str(), nullptr, FALSE));
  return address + kPathConnect + "?" + kQueryToken + "=" + escaped.get();
}

}  // namespace

struct PushClient::Impl : std::enable_shared_from_this<Impl> {
  explicit Impl(ReconnectDelays d) : delays(d) {}

  PushStore* openStore();
  nlohmann::json credentials() const;
  // Sends one request; on success `onSuccess` updates the record before `success` runs.
  void send(const char* what, const char* path, nlohmann::json body, Completion success, Completion error,
            std::function<void(Impl&)> onSuccess = {});
  void connect(const std::string& token);
  // Reports a message that arrived over the connection, once for each action; others are not.
  void acknowledge(const nlohmann::json& userInfo, const char* action);
  struct Report {
    ReportKey key;
    std::string token;
  };
  // Sends waiting reports while fewer than kMaxReportsInFlight are on their way and no retry waits.
  void sendReports();
  void reportAnswered(const Report& report, const ServiceReply& reply);
  // One front-end alert on screen at a time: the others wait, in order, until it is dismissed.
  void showAlert(std::string title, std::string message);
  void showNextAlert();
  void arrived(const nlohmann::json& userInfo);
  // False (and logged) when the request could not be sent.
  bool changeTag(const char* what, const char* path, const std::string& tag, Completion success,
                 const Completion& error);

  ReconnectDelays delays;
  bool started = false;
  std::uint32_t accessId = 0;
  std::optional<std::string> accessKey;
  std::unique_ptr<PushStore> store;
  std::unique_ptr<PushConnection> connection;
  // Messages that came over the connection: only these are the service's to hear about. A payload
  // from anywhere else (a file, a launch) may carry the service's entry but was not sent by it.
  RememberedKeys<MessageKey> arrivedMessages{kRememberedMessages};
  // Reports the service confirmed, and those waiting or on their way to it.
  RememberedKeys<ReportKey> reported{kRememberedMessages};
  std::set<ReportKey> pendingReports;
  std::deque<Report> waitingReports;
  std::size_t reportsInFlight = 0;
  // A failed report is tried again after this delay, which doubles with each failure in a row (the
  // connection's delays) and starts again from the first once a report has gone through.
  std::chrono::milliseconds reportRetryDelay{delays.first};
  bool reportRetryScheduled = false;
  std::shared_ptr<platform::AlertView> shownAlert;
  std::deque<std::pair<std::string, std::string>> waitingAlerts;
};

PushStore* PushClient::Impl::openStore() {
  if (!store || !store->isOpen()) {
    store = std::make_unique<PushStore>(platform::AppDirectories::dataDirectory() / kPushStoreFileName);
  }
  return store->isOpen() ? store.get() : nullptr;
}

nlohmann::json PushClient::Impl::credentials() const {
  nlohmann::json body = {{kKeyAccessId, accessId}};
  body[kKeyAccessKey] = accessKey ? nlohmann::json(*accessKey) : nlohmann::json();
  return body;
}

void PushClient::Impl::send(const char* what, const char* path, nlohmann::json body, Completion success,
                            Completion error, std::function<void(Impl&)> onSuccess) {
  body.update(credentials());
  postToPushService(path, body,
                    [weak = weak_from_this(), what, success = std::move(success), error = std::move(error),
                     onSuccess = std::move(onSuccess)](const ServiceReply& reply) {
                      if (!reply.ok) {
                        platform::log(kLogFailed, {what, reply.problem});
                        run(error);
                        return;
                      }
                      // A client reset meanwhile still hears the answer, but its record is not touched.
                      if (const auto self = weak.lock(); self && onSuccess) onSuccess(*self);
                      run(success);
                    });
}

void PushClient::Impl::connect(const std::string& token) {
  const std::string address = pushServiceAddress();
  if (address.empty()) {
    platform::log(kLogNoConnectionAddress);
    return;
  }
  if (!connection) {
    connection = std::make_unique<PushConnection>(delays, [weak = weak_from_this()](const nlohmann::json& userInfo) {
      if (const auto self = weak.lock()) self->arrived(userInfo);
      // While the user is in another application, the desktop shows it and the application hears of
      // it only when the user opens it, as the system does for an application in the background.
      platform::Application::shared().receiveRemoteNotification(userInfo, alertTextOf(userInfo));
    });
  }
  connection->open(connectionURL(address, token));
}

void PushClient::Impl::arrived(const nlohmann::json& userInfo) {
  if (std::optional<MessageKey> key = messageKeyOf(userInfo)) arrivedMessages.add(*key);
  // It has reached the device, whether or not the user sees it now.
  acknowledge(userInfo, kActionReceived);
}

void PushClient::Impl::acknowledge(const nlohmann::json& userInfo, const char* action) {
  const std::optional<MessageKey> message = messageKeyOf(userInfo);
  if (!message || !arrivedMessages.contains(*message)) return;
  ReportKey report{*message, action};
  if (reported.contains(report) || pendingReports.contains(report)) return;
  PushStore* record = openStore();
  const std::optional<std::string> token = record ? record->token() : std::nullopt;
  if (!token) {
    platform::log(kLogFailed, {kWhatAcknowledge, kNotRegistered});
    return;
  }
  if (waitingReports.size() >= kMaxWaitingReports) {
    const ReportKey& dropped = waitingReports.front().key;
    platform::log(kLogReportDropped, {static_cast<long>(dropped.message.id), dropped.message.service, dropped.action});
    pendingReports.erase(dropped);
    waitingReports.pop_front();
  }
  // Remembered as reported only once the service has it; until then it is not made twice.
  pendingReports.insert(report);
  waitingReports.push_back({std::move(report), *token});
  sendReports();
}

void PushClient::Impl::sendReports() {
  while (!reportRetryScheduled && reportsInFlight < kMaxReportsInFlight && !waitingReports.empty()) {
    Report report = std::move(waitingReports.front());
    waitingReports.pop_front();
    ++reportsInFlight;
    nlohmann::json body = {{kKeyToken, report.token}, {kKeyServiceId, report.key.message.service},
                           {kKeyMessageId, report.key.message.id}, {kKeyAction, report.key.action}};
    body.update(credentials());
    postToPushService(kPathAcknowledge, body, [weak = weak_from_this(), report](const ServiceReply& reply) {
      if (const auto self = weak.lock()) {
        self->reportAnswered(report, reply);
      } else if (!reply.ok) {
        platform::log(kLogFailed, {kWhatAcknowledge, reply.problem});
      }
    });
  }
}

void PushClient::Impl::reportAnswered(const Report& report, const ServiceReply& reply) {
  --reportsInFlight;
  if (reply.ok) {
    pendingReports.erase(report.key);
    reported.add(report.key);
    reportRetryDelay = delays.first;
    debugLog(kLogAcknowledged,
             {static_cast<long>(report.key.message.id), report.key.message.service, report.key.action});
  } else {
    platform::log(kLogFailed, {kWhatAcknowledge, reply.problem});
    if (worthRetrying(reply)) {
      // First again, and nothing goes to the service before the delay: a service in trouble is not
      // asked again at once.
      waitingReports.push_front(report);
      if (!reportRetryScheduled) {
        reportRetryScheduled = true;
        platform::dispatchAfterMain(reportRetryDelay, [weak = weak_from_this()] {
          if (const auto self = weak.lock()) {
            self->reportRetryScheduled = false;
            self->sendReports();
          }
        });
        reportRetryDelay = std::min(reportRetryDelay * 2, delays.longest);
      }
    } else {
      // Refused: it is made again only when the notification is handled again.
      pendingReports.erase(report.key);
    }
  }
  sendReports();
}

void PushClient::Impl::showAlert(std::string title, std::string message) {
  if (waitingAlerts.size() >= kMaxWaitingAlerts) waitingAlerts.pop_front();
  waitingAlerts.emplace_back(std::move(title), std::move(message));
  if (!shownAlert) showNextAlert();
}

void PushClient::Impl::showNextAlert() {
  if (waitingAlerts.empty()) return;
  auto [title, message] = std::move(waitingAlerts.front());
  waitingAlerts.pop_front();
  shownAlert = platform::AlertView::create(std::move(title), std::move(message), kAlertCancelButtonTitle);
  shownAlert->setDismissHandler([weak = weak_from_this()](int) {
    // The next one on a later turn: the face is still ending this alert's dialog.
    platform::dispatchAsyncMain([weak] {
      if (const auto self = weak.lock()) {
        self->shownAlert.reset();
        self->showNextAlert();
      }
    });
  });
  shownAlert->show();
}

bool PushClient::Impl::changeTag(const char* what, const char* path, const std::string& tag, Completion success,
                                 const Completion& error) {
  PushStore* record = openStore();
  const std::optional<std::string> token = record ? record->token() : std::nullopt;
  const char* problem = !started ? kNotStarted : !token ? kNotRegistered : tag.empty() ? kNoTag : nullptr;
  if (problem != nullptr) {
    platform::log(kLogFailed, {what, problem});
    return false;
  }
  send(what, path, {{kKeyToken, *token}, {kKeyTag, tag}}, std::move(success), error);
  return true;
}

PushClient& PushClient::shared() {
  // Never destroyed: completions and the connection may still reach it while the process exits.
  static PushClient* client = new PushClient();
  return *client;
}

PushClient::PushClient(ReconnectDelays delays) : impl_(std::make_shared<Impl>(delays)) {}

PushClient::~PushClient() = default;

void PushClient::resetForTesting(ReconnectDelays delays) { impl_ = std::make_shared<Impl>(delays); }

void PushClient::start(std::uint32_t accessId, const std::optional<std::string>& accessKey) {
  guarded("start", [&] {
    impl_->accessId = accessId;
    impl_->accessKey = accessKey;
    impl_->started = true;
    debugLog(kLogStart, {accessId});
    PushStore* record = impl_->openStore();
    if (!record || record->isUnregistered()) return;
    if (const std::optional<std::string> token = record->token()) impl_->connect(*token);
  });
}

bool PushClient::isStarted() const { return impl_->started; }

void PushClient::handleLaunching(const nlohmann::json& launchOptions) {
  guarded("handleLaunching", [&] {
    if (!impl_->started) return;
    debugLog(kLogLaunch, {launchOptions});
    if (!launchOptions.is_object()) return;
    const auto remote = launchOptions.find(platform::kLaunchOptionsRemoteNotificationKey);
    if (remote == launchOptions.end()) return;
    impl_->acknowledge(*remote, kActionOpened);
  });
}

void PushClient::prepareReRegistration(Completion completion) {
  guarded("prepareReRegistration", [&] {
    PushStore* record = impl_->openStore();
    if (record && record->isUnregistered()) record->setUnregistered(false);
  });
  runLater(std::move(completion));
}

bool PushClient::isUnregistered() {
  bool unregistered = false;
  guarded("isUnregistered", [&] {
    PushStore* record = impl_->openStore();
    unregistered = record && record->isUnregistered();
  });
  return unregistered;
}

void PushClient::setAccount(const std::string& account) {
  guarded("setAccount", [&] {
    PushStore* record = impl_->openStore();
    if (!record || !record->setAccount(account)) platform::log(kLogFailed, {kWhatSetAccount, kStoreUnavailable});
  });
}

std::optional<std::string> PushClient::registerDevice(const std::optional<std::string>& token, Completion success,
                                                      Completion error) {
  std::optional<std::string> registering;
  bool sent = false;
  guarded("registerDevice", [&] {
    PushStore* record = impl_->openStore();
    registering = token && !token->empty() ? token : (record ? record->token() : std::nullopt);
    const char* problem = !impl_->started ? kNotStarted : !registering ? kNoToken : nullptr;
    if (problem != nullptr) {
      platform::log(kLogFailed, {kWhatRegister, problem});
      return;
    }
    const std::optional<std::string> account = record ? record->account() : std::nullopt;
    debugLog(kLogRegister, {*registering, account ? nlohmann::json(*account) : nlohmann::json()});
    nlohmann::json body = {{kKeyToken, *registering}};
    if (account && !account->empty()) body[kKeyAccount] = *account;
    impl_->send(kWhatRegister, kPathRegister, std::move(body), std::move(success), error,
                [registered = *registering](Impl& impl) {
                  if (PushStore* stored = impl.openStore()) {
                    stored->setToken(registered);
                    stored->setUnregistered(false);
                  }
                  debugLog(kLogRegistered, {registered});
                  impl.connect(registered);
                });
    sent = true;
  });
  if (!sent) {
    runLater(std::move(error));
    return std::nullopt;
  }
  return registering;
}

void PushClient::unregisterDevice(Completion success, Completion error) {
  bool sent = false;
  guarded("unregisterDevice", [&] {
    PushStore* record = impl_->openStore();
    const std::optional<std::string> token = record ? record->token() : std::nullopt;
    const char* problem = !impl_->started ? kNotStarted : !token ? kNotRegistered : nullptr;
    if (problem != nullptr) {
      platform::log(kLogFailed, {kWhatUnregister, problem});
      return;
    }
    impl_->send(kWhatUnregister, kPathUnregister, {{kKeyToken, *token}}, std::move(success), error, [](Impl& impl) {
      if (PushStore* stored = impl.openStore()) stored->setUnregistered(true);
      if (impl.connection) impl.connection->close();
      platform::Application::shared().unregisterForRemoteNotifications();
    });
    sent = true;
  });
  if (!sent) runLater(std::move(error));
}

void PushClient::setTag(const std::string& tag, Completion success, Completion error) {
  bool sent = false;
  guarded("setTag", [&] { sent = impl_->changeTag(kWhatSetTag, kPathSetTag, tag, std::move(success), error); });
  if (!sent) runLater(std::move(error));
}

void PushClient::deleteTag(const std::string& tag, Completion success, Completion error) {
  bool sent = false;
  guarded("deleteTag", [&] { sent = impl_->changeTag(kWhatDeleteTag, kPathDeleteTag, tag, std::move(success), error); });
  if (!sent) runLater(std::move(error));
}

void PushClient::handleNotification(const nlohmann::json& userInfo) {
  guarded("handleNotification", [&] {
    debugLog(kLogHandle, {userInfo});
    if (!impl_->started) return;
    const bool active = platform::Application::shared().applicationState() == platform::ApplicationState::Active;
    impl_->acknowledge(userInfo, active ? kActionReceived : kActionOpened);
  });
}

void PushClient::scheduleLocalNotification(std::chrono::system_clock::time_point fireDate,
                                           const std::string& alertBody, std::int32_t badgeNumber,
                                           const std::string& alertAction, const nlohmann::json& userInfo) {
  guarded("scheduleLocalNotification", [&] {
    platform::LocalNotification notification;
    // An absolute moment: the desktop's time zone changes how it is shown, not when it fires.
    notification.fireDate = fireDate;
    notification.alertBody = alertBody;
    notification.applicationIconBadgeNumber = badgeNumber < 0 ? 0 : badgeNumber;
    notification.alertAction = platform::Bundle::main().localizedString(alertAction);
    notification.userInfo = userInfo;
    notification.soundName = platform::kLocalNotificationDefaultSoundName;
    platform::Application::shared().scheduleLocalNotification(notification);
  });
}

void PushClient::showLocalNotificationAlert(const platform::LocalNotification& notification, const std::string& key,
                                            const std::string& value) {
  guarded("showLocalNotificationAlert", [&] {
    if (platform::Application::shared().applicationState() != platform::ApplicationState::Active) return;
    const nlohmann::json& userInfo = notification.userInfo;
    if (!userInfo.is_object()) return;
    const auto entry = userInfo.find(key);
    if (entry == userInfo.end() || !entry->is_string() || entry->get_ref<const std::string&>() != value) return;
    const nlohmann::json title = platform::Bundle::main().infoDictionary().value(kDisplayNameKey, nlohmann::json());
    impl_->showAlert(title.is_string() ? title.get<std::string>() : std::string(), notification.alertBody);
  });
}

void PushClient::deleteLocalNotification(const platform::LocalNotification& notification) {
  guarded("deleteLocalNotification", [&] { platform::Application::shared().cancelLocalNotification(notification); });
}

bool PushClient::isConnected() const { return impl_->connection && impl_->connection->isConnected(); }

}  // namespace push
