#include "platform/push/push_client.h"

#include <algorithm>
#include <deque>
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

// How many messages that arrived, and how many reports, the client remembers: enough that a
// notification handed to it twice is reported once, and that one which arrived a while ago can still
// be reported when the user opens it.
constexpr std::size_t kRememberedMessages = 64;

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
  bool operator==(const MessageKey&) const = default;
};

// One report: the message and how it reached the user.
struct ReportKey {
  MessageKey message;
  std::string action;
  bool operator==(const ReportKey&) const = default;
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

// Keeps the latest kRememberedMessages entries.
template <typename T>
void remember(std::deque<T>& list, T entry) {
  list.push_back(std::move(entry));
  if (list.size() > kRememberedMessages) list.pop_front();
}

template <typename T>
bool contains(const std::deque<T>& list, const T& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

template <typename T>
void forget(std::deque<T>& list, const T& entry) {
  list.erase(std::remove(list.begin(), list.end(), entry), list.end());
}

// The alert text of a notification: its "aps" entry's "alert", a text or an object with a "body".
std::string alertTextOf(const nlohmann::json& userInfo) {
  const nlohmann::json aps = userInfo.is_object() ? userInfo.value(kApsKey, nlohmann::json()) : nlohmann::json();
  const nlohmann::json alert = aps.is_object() ? aps.value(kAlertKey, nlohmann::json()) : nlohmann::json();
  if (alert.is_string()) return alert.get<std::string>();
  const nlohmann::json body = alert.is_object() ? alert.value(kAlertBodyKey, nlohmann::json()) : nlohmann::json();
  return body.is_string() ? body.get<std::string>() : std::string();
}

// A notification the service pushes while the user is in another application is shown on the
// desktop, as the system shows one for an application in the background; while the application is
// active only the application hears of it.
void showOnDesktopUnlessActive(const nlohmann::json& userInfo) {
  if (platform::Application::shared().applicationState() == platform::ApplicationState::Active) return;
  platform::LocalNotification shown;
  shown.alertBody = alertTextOf(userInfo);
  shown.userInfo = userInfo;
  if (!shown.alertBody.empty()) platform::Face::current().presentLocalNotification(shown);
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
  std::deque<MessageKey> arrivedMessages;
  // Reports the service confirmed, and those on their way to it.
  std::deque<ReportKey> reported;
  std::deque<ReportKey> reporting;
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
      showOnDesktopUnlessActive(userInfo);
      platform::Application::shared().deliverRemoteNotification(userInfo);
    });
  }
  connection->open(connectionURL(address, token));
}

void PushClient::Impl::arrived(const nlohmann::json& userInfo) {
  if (std::optional<MessageKey> key = messageKeyOf(userInfo); key && !contains(arrivedMessages, *key)) {
    remember(arrivedMessages, std::move(*key));
  }
}

void PushClient::Impl::acknowledge(const nlohmann::json& userInfo, const char* action) {
  const std::optional<MessageKey> message = messageKeyOf(userInfo);
  if (!message || !contains(arrivedMessages, *message)) return;
  const ReportKey report{*message, action};
  if (contains(reported, report) || contains(reporting, report)) return;
  PushStore* record = openStore();
  const std::optional<std::string> token = record ? record->token() : std::nullopt;
  if (!token) {
    platform::log(kLogFailed, {kWhatAcknowledge, kNotRegistered});
    return;
  }
  // Remembered as reported only once the service has it; a failed report may be made again.
  remember(reporting, report);
  nlohmann::json body = {{kKeyToken, *token}, {kKeyServiceId, message->service}, {kKeyMessageId, message->id},
                         {kKeyAction, action}};
  send(
      kWhatAcknowledge, kPathAcknowledge, std::move(body),
      [report] { debugLog(kLogAcknowledged, {static_cast<long>(report.message.id), report.message.service, report.action}); },
      [weak = weak_from_this(), report] {
        if (const auto self = weak.lock()) forget(self->reporting, report);
      },
      [report](Impl& impl) {
        forget(impl.reporting, report);
        remember(impl.reported, report);
      });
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
    platform::AlertView::create(title.is_string() ? title.get<std::string>() : std::string(), notification.alertBody,
                                kAlertCancelButtonTitle)
        ->show();
  });
}

void PushClient::deleteLocalNotification(const platform::LocalNotification& notification) {
  guarded("deleteLocalNotification", [&] { platform::Application::shared().cancelLocalNotification(notification); });
}

bool PushClient::isConnected() const { return impl_->connection && impl_->connection->isConnected(); }

}  // namespace push
