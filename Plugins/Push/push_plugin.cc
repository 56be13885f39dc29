/*
 * Bridges page commands to the shared push client. The constructor maps action names to members;
 * pluginInitialize subscribes to the token, token-error and pushed-notification posts, reads
 * credentials from the bundle's push entry and starts the client. The token taken from its post
 * feeds registerPush and getToken, while callbackId_, set by addListener, receives every pushed
 * notification as a kept-callback message. Launch options live in one process-wide store that the
 * push hooks fill before any plugin exists. Asynchronous client calls answer their command through
 * completion pairs that hold a shared pointer to the plugin.
 */
#include "Plugins/Push/push_plugin.h"

#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <typeinfo>

#include "Plugins/Push/push_hooks.h"
#include "platform/foundation/application_notifications.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/device.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value_text.h"
#include "platform/push/push_client.h"
#include "platform/push/push_settings.h"
#include "platform/shell/bridge_result.h"
#include "platform/shell/command_delegate.h"
#include "platform/ui/application.h"

namespace plugins {
namespace {

using shell::BridgeResult;
using shell::CommandStatus;

// The access key's slot receives only hiddenSecretText's rendering, never the key itself.
constexpr const char* kLogStarting = "[ZqPushPlugin] starting with access id: %u, access key: %@";
constexpr const char* kLogNoPushMeta = "push: the information property list has no PushMeta dictionary; the push client starts without credentials";
constexpr const char* kLogBadAccessId = "push: the access id %@ is neither a number nor a text; 0 is used";
constexpr const char* kLogRegisterNotification = "[HwbZqPushPlugin] register notification";
constexpr const char* kLogRegisterBelow8 = "[HwbZqPushPlugin] register under ios 8";
constexpr const char* kLogRegisterFrom8 = "[HwbZqPushPlugin] register ios 8";
constexpr const char* kLogDeviceToken = "[ZqPushPlugin] receive device token: %@";
constexpr const char* kErrorFormat = "Error: %@";
constexpr const char* kLogTokenError = "[ZqPushPlugin]%@";
constexpr const char* kLogReceiveNotification = "[ZqPushPlugin] receive notification: %@";
constexpr const char* kLogSendMessage = "[ZqPushPlugin] send Message: %@";
constexpr const char* kLogAddListener = "[ZqPushPlugin] add listener: %@";
constexpr const char* kLogRegisterPush = "[ZqPushPlugin] registerPush: account = %@, token = %@";
constexpr const char* kLogSetAccount = "[ZqPushPlugin] set account:%@";
constexpr const char* kLogRegisterDeviceResult = "[ZqPushPlugin] registerDevice result = %@";
constexpr const char* kLogRegisterPushSuccess = "[ZqPushPlugin] registerPush success";
constexpr const char* kLogRegisterPushError = "[ZqPushPlugin] registerPush error";
constexpr const char* kLogUnRegisterPush = "[ZqPushPlugin] unRegisterPush";
constexpr const char* kLogDeregisterSuccess = "[ZqPushPlugin] deregisterpush success";
constexpr const char* kLogDeregisterError = "[ZqPushPlugin] deregisterpush error";
constexpr const char* kLogGetLaunchInfo = "[ZqPushPlugin] getLaunchInfo";
constexpr const char* kLogSetTag = "[ZqPushPlugin] setTag: %@";
constexpr const char* kLogSetTagSuccess = "[ZqPushPlugin] setTag success";
constexpr const char* kLogSetTagError = "[ZqPushPlugin] setTag error";
constexpr const char* kLogDeleteTag = "[ZqPushPlugin] deleteTag: %@";
constexpr const char* kLogDeleteTagSuccess = "[ZqPushPlugin] deleteTag success";
constexpr const char* kLogDeleteTagError = "[ZqPushPlugin] deleteTag error";

// Registration with the system.
constexpr double kCategoriesFromVersion = 8.0;
// The badge, sound and alert types, asked for on both registration paths.
constexpr unsigned kNotificationTypes =
    platform::kUserNotificationTypeBadge | platform::kUserNotificationTypeSound | platform::kUserNotificationTypeAlert;
constexpr const char* kAcceptActionIdentifier = "ACCEPT_IDENTIFIER";
constexpr const char* kAcceptActionTitle = "Accept";
constexpr const char* kInviteCategoryIdentifier = "INVITE_CATEGORY";
// The action's activation value and the two indices of invite.actions; the accept action is placed
// under both indices.
constexpr int kActivationForeground = 0;
constexpr int kContextDefault = 0;
constexpr int kContextMinimal = 1;

// The local test notification.
constexpr std::chrono::milliseconds kTestNotificationDelay{10000};
// Body, badge and action text of the local test notification, passed to the client as they stand.
constexpr const char* kTestAlertBody = "测试本地推送";
constexpr std::int32_t kTestBadgeNumber = 2;
constexpr const char* kTestAlertAction = "确定";

// Listener messages.
constexpr const char* kMessageTypeKey = "type";
constexpr const char* kMessageTypeMessage = "message";

// The name and object of a notification, both filled in as texts.
constexpr const char* kNotificationTextFormat = "{name = %@; object = %@}";

// The object of a notification as the log shows it: what came from outside (a pushed notification's
// user information, a token, an error's text) only as a bounded summary.
std::string objectText(const std::any& object) {
  // Pointer any_cast yields null on a type mismatch, so each line tests one type: texts, JSON
  // values and errors are summarised, an empty any gives kNullText, and any other type shows only
  // its implementation-defined type name.
  if (const auto* text = std::any_cast<std::string>(&object)) return platform::textSummary(*text);
  if (const auto* value = std::any_cast<nlohmann::json>(&object)) return platform::valueSummary(*value);
  if (const auto* error = std::any_cast<platform::Error>(&object)) return platform::valueSummary(platform::textOf(*error));
  if (!object.has_value()) return platform::kNullText;
  return std::string("<") + object.type().name() + ">";
}

// A notification as the log shows it: its name and its object.
std::string notificationText(const platform::Notification& notification) {
  return platform::formatLog(kNotificationTextFormat, {notification.name, objectText(notification.object)});
}

// The floating-point value of a version text: its leading number ("7.1.2" gives 7.1), 0 without one.
double versionValue(const std::string& text) {
  // from_chars accepts no leading '+', hence the skip. " 7.1.2" parses "7.1" and stops at the
  // second dot; "+8.0" gives 8; text without a leading number leaves 0.
  std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string::npos) return 0;
  if (text[start] == '+') ++start;
  double value = 0;
  std::from_chars(text.data() + start, text.data() + text.size(), value, std::chars_format::fixed);
  return value;
}

// The access key as the push client takes it: a text as it is, nothing for null, another value in its
// text form.
std::optional<std::string> accessKeyValue(const nlohmann::json& value) {
  // Null means no key at all; a number such as 42 is passed as its text form.
  if (value.is_null()) return std::nullopt;
  return platform::textOf(value);
}

// The launch options of this process, shared by every PushPlugin and there before any exists.
std::optional<nlohmann::json>& launchOptionsStore() {
  // A function-local static is created on first use, so the hooks can store options before any
  // plugin exists.
  static std::optional<nlohmann::json> options;
  return options;
}

// Copies the entry when found; find on a non-object JSON value returns end, so a non-dictionary
// gives nothing.
std::optional<nlohmann::json> entryOf(const nlohmann::json& dictionary, const char* key) {
  const auto entry = dictionary.find(key);
  if (entry == dictionary.end()) return std::nullopt;
  return *entry;
}

}  // namespace

// Turns an access id of any JSON type into 32 bits. true gives 1; integers keep their low 32 bits,
// so 4294967297 gives 1 and −1 gives 4294967295; floats are truncated toward zero (12.9 gives 12),
// with non-finite or too large values giving 0; other types log and give 0, null silently.
std::uint32_t accessIdValue(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_unsigned()) return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value.get<std::int64_t>()));
  if (value.is_number_float()) {
    const double number = std::trunc(value.get<double>());
    // 2^63: beyond it no integer value of the number exists.
    if (!std::isfinite(number) || std::fabs(number) >= 9223372036854775808.0) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(number)));
  }
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // A text is read like a C integer: leading blanks and one sign are skipped and digits read up
    // to the first non-digit, so "  -5x" gives −5, which becomes 4294967291.
    std::size_t i = text.find_first_not_of(" \t\n\r\f\v");
    if (i == std::string::npos) return 0;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    long long number = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Capping each step at INT_MAX + 1 keeps long long from overflowing on long digit runs and
      // still lets "-2147483648" reach INT_MIN exactly.
      number = std::min(number * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    // Out-of-range texts clamp to the int range: "99999999999" gives 2147483647.
    const long long clamped = negative ? std::max(-number, static_cast<long long>(INT_MIN)) : std::min(number, static_cast<long long>(INT_MAX));
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped));
  }
  if (!value.is_null()) platform::log(kLogBadAccessId, {value});
  return 0;
}

// Booleans as they are, numbers true when nonzero, and types other than text false. A text skips
// blanks, one sign and leading zeros, then is true when the next character is Y, y, T, t or 1–9:
// "yes" and "007" are true, "0", "0.5", "no" and "" false.
bool truthValue(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  std::size_t i = text.find_first_not_of(" \t\n\r\f\v");
  if (i == std::string::npos) return false;
  if (text[i] == '-' || text[i] == '+') ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i == text.size()) return false;
  const char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// The names the page's commands use, each mapped to its member.
PushPlugin::PushPlugin() {
  registerAction("addListener", &PushPlugin::addListener);
  registerAction("registerPush", &PushPlugin::registerPush);
  registerAction("unRegisterPush", &PushPlugin::unRegisterPush);
  registerAction("getLaunchInfo", &PushPlugin::getLaunchInfo);
  registerAction("setTag", &PushPlugin::setTag);
  registerAction("deleteTag", &PushPlugin::deleteTag);
  registerAction("addLocalNotification", &PushPlugin::addLocalNotification);
  registerAction("enableDebug", &PushPlugin::enableDebug);
  registerAction("getToken", &PushPlugin::getToken);
  registerAction("setAccessInfo", &PushPlugin::setAccessInfo);
}

// shared_from_this needs the plugin to be owned by a shared_ptr already, so this cannot be used
// from the constructor.
std::shared_ptr<PushPlugin> PushPlugin::self() { return std::static_pointer_cast<PushPlugin>(shared_from_this()); }

// Sends a status-only result to the given callback; keepCallback decides whether that callback
// stays open for more results.
void PushPlugin::answer(const std::string& callbackId, CommandStatus status, bool keepCallback) {
  BridgeResult result = BridgeResult::resultWithStatus(status);
  result.setKeepCallbackAsBool(keepCallback);
  commandDelegate()->sendPluginResult(result, callbackId);
}

void PushPlugin::setLaunchOptions(const nlohmann::json& launchOptions) {
  // A null value or an empty object is stored as absent, so getLaunchInfo then answers without a
  // message; any other value, arrays included, is kept.
  const bool none = launchOptions.is_null() || (launchOptions.is_object() && launchOptions.empty());
  launchOptionsStore() = none ? std::nullopt : std::optional<nlohmann::json>(launchOptions);
}

const std::optional<nlohmann::json>& PushPlugin::launchOptions() { return launchOptionsStore(); }

void PushPlugin::registerNotificationForIOS7() {
  platform::log(kLogRegisterBelow8);
  platform::Application::shared().registerForRemoteNotificationTypes(kNotificationTypes);
}

// Registers the badge, sound and alert types with one category holding the accept action, then
// asks for remote notifications.
void PushPlugin::registerNotificationForIOS8() {
  platform::log(kLogRegisterFrom8);
  const platform::UserNotificationAction accept{kAcceptActionIdentifier, kAcceptActionTitle, kActivationForeground,
                                                false, false};
  platform::UserNotificationCategory invite;
  invite.identifier = kInviteCategoryIdentifier;
  invite.actions[kContextDefault] = {accept};
  invite.actions[kContextMinimal] = {accept};
  platform::Application& application = platform::Application::shared();
  application.registerUserNotificationSettings({kNotificationTypes, {invite}});
  application.registerForRemoteNotifications();
}

void PushPlugin::registerNotification() {
  platform::log(kLogRegisterNotification);
  // "7.1.2" gives 7.1, below 8, so the older path; "10.0" gives 10, the newer one. A version
  // without a leading number reads as 0 and takes the older path.
  if (versionValue(platform::Device::current().systemVersion()) < kCategoriesFromVersion) {
    registerNotificationForIOS7();
  } else {
    registerNotificationForIOS8();
  }
}

// Subscribes before starting the client; the handlers capture this as a raw pointer.
void PushPlugin::pluginInitialize() {
  observe(platform::kRemoteTokenNotification, [this](const platform::Notification& n) {
    didRegisterForRemoteNotificationsWithDeviceToken(n);
  });
  observe(platform::kRemoteTokenErrorNotification, [this](const platform::Notification& n) {
    didFailToRegisterForRemoteNotificationsWithError(n);
  });
  observe(kPushReceivedNotification, [this](const platform::Notification& n) { didReceiveRemoteNotification(n); });

  const nlohmann::json& info = platform::Bundle::main().infoDictionary();
  std::uint32_t accessId = 0;
  std::optional<std::string> accessKey;
  const std::optional<nlohmann::json> meta = entryOf(info, kPushMetaKey);
  if (meta && meta->is_object()) {
    // value_or(nullptr) turns a missing entry into null: the id becomes 0 without a log line and
    // the key is absent.
    accessId = accessIdValue(entryOf(*meta, kAccessIdKey).value_or(nullptr));
    accessKey = accessKeyValue(entryOf(*meta, kAccessKeyKey).value_or(nullptr));
  } else {
    platform::log(kLogNoPushMeta);
  }
  // The client is started even without a push entry, then with id 0 and no key.
  startAppKey(accessId, accessKey);
}

void PushPlugin::didRegisterForRemoteNotificationsWithDeviceToken(const platform::Notification& notification) {
  // A post whose object is not a text logs null and leaves any earlier token as it was.
  const auto* token = notification.objectAs<std::string>();
  platform::log(kLogDeviceToken, {token != nullptr ? nlohmann::json(*token) : nlohmann::json()});
  if (token != nullptr) deviceToken_ = *token;
}

void PushPlugin::didFailToRegisterForRemoteNotificationsWithError(const platform::Notification& notification) {
  platform::log(kLogTokenError, {platform::formatLog(kErrorFormat, {notificationText(notification)})});
}

void PushPlugin::didReceiveRemoteNotification(const platform::Notification& notification) {
  platform::log(kLogReceiveNotification, {notificationText(notification)});
  const auto* userInfo = notification.objectAs<nlohmann::json>();
  // A post whose object is not JSON is handled as null, so the listener's message then holds only
  // its type.
  const nlohmann::json data = userInfo != nullptr ? *userInfo : nlohmann::json();
  push::PushClient::shared().handleNotification(data);
  sendMessageData(kMessageTypeMessage, data);
}

// Runs at initialisation and again for each setAccessInfo, restarting the client with the given
// credentials.
void PushPlugin::startAppKey(std::uint32_t accessId, const std::optional<std::string>& accessKey) {
  // The key is a secret: the log shows only its length.
  platform::log(kLogStarting,
                {accessId, platform::hiddenSecretText(accessKey ? nlohmann::json(*accessKey) : nlohmann::json())});
  push::PushClient& client = push::PushClient::shared();
  client.start(accessId, accessKey);
  // The callback holds a shared pointer to the plugin and registers with the system only while the
  // client is not unregistered.
  client.prepareReRegistration([plugin = self()] {
    if (!push::PushClient::shared().isUnregistered()) plugin->registerNotification();
  });
  // Every start also clears the application icon's badge.
  platform::Application::shared().setApplicationIconBadgeNumber(0);
}

// Nothing is sent until a listener exists. The message starts as {"type": type} and takes every
// key of an object payload, so {"alert":"hi"} gives {"type":"message","alert":"hi"}; a payload key
// "type" replaces the type, and a non-object payload adds nothing.
void PushPlugin::sendMessageData(const std::string& type, const nlohmann::json& data) {
  if (!callbackId_) return;
  nlohmann::json message = {{kMessageTypeKey, type}};
  if (data.is_object()) {
    for (const auto& [key, value] : data.items()) message[key] = value;
  }
  platform::log(kLogSendMessage, {message});
  BridgeResult result = BridgeResult::resultWithStatusMessageAsDictionary(CommandStatus::Ok, message);
  // Kept open, so the same listener receives every later message.
  result.setKeepCallbackAsBool(true);
  commandDelegate()->sendPluginResult(result, *callbackId_);
}

void PushPlugin::addListener(const shell::BridgeCommand& command) {
  platform::log(kLogAddListener, {platform::textSummary(command.callbackId())});
  // A later addListener replaces the earlier callback; only the latest one receives messages.
  callbackId_ = command.callbackId();
}

// Each closure logs its line and answers the command once with Ok or Error; the captured shared
// pointer keeps the plugin alive until the client calls back.
PushPlugin::Completions PushPlugin::completions(const std::string& callbackId, const char* successLine,
                                                const char* errorLine) {
  return {[plugin = self(), callbackId, successLine] {
            platform::log(successLine);
            plugin->answer(callbackId, CommandStatus::Ok);
          },
          [plugin = self(), callbackId, errorLine] {
            platform::log(errorLine);
            plugin->answer(callbackId, CommandStatus::Error);
          }};
}

void PushPlugin::registerPush(const shell::BridgeCommand& command) {
  // Without a device token the command is answered Ok at once, and the steps below still run with
  // an empty token.
  if (!deviceToken_) answer(command.callbackId(), CommandStatus::Ok);
  const nlohmann::json account = command.argumentAtIndex(0);
  const nlohmann::json token = deviceToken_ ? nlohmann::json(*deviceToken_) : nlohmann::json();
  platform::log(kLogRegisterPush, {account, token});
  push::PushClient& client = push::PushClient::shared();
  // The account is set only when it is a non-empty text; any other argument leaves the client's
  // account unchanged.
  if (account.is_string() && !account.get_ref<const std::string&>().empty()) {
    platform::log(kLogSetAccount, {account});
    client.setAccount(account.get<std::string>());
  }
  Completions done = completions(command.callbackId(), kLogRegisterPushSuccess, kLogRegisterPushError);
  const std::optional<std::string> registered =
      client.registerDevice(deviceToken_, std::move(done.success), std::move(done.error));
  // The registration's returned value is logged, as null when there is none.
  platform::log(kLogRegisterDeviceResult, {registered ? nlohmann::json(*registered) : nlohmann::json()});
}

void PushPlugin::unRegisterPush(const shell::BridgeCommand& command) {
  platform::log(kLogUnRegisterPush);
  Completions done = completions(command.callbackId(), kLogDeregisterSuccess, kLogDeregisterError);
  push::PushClient::shared().unregisterDevice(std::move(done.success), std::move(done.error));
}

void PushPlugin::getLaunchInfo(const shell::BridgeCommand& command) {
  platform::log(kLogGetLaunchInfo);
  const std::optional<nlohmann::json>& options = launchOptions();
  // Stored options go back as a dictionary; without any, a bare Ok is sent.
  commandDelegate()->sendPluginResult(
      options ? BridgeResult::resultWithStatusMessageAsDictionary(CommandStatus::Ok, *options)
              : BridgeResult::resultWithStatus(CommandStatus::Ok),
      command.callbackId());
}

namespace {

// The tag argument as the push client takes it: a text as it is, another value in its text form, and
// nothing as an empty tag, which the push client refuses.
std::string tagText(const nlohmann::json& tag) { return tag.is_null() ? std::string() : platform::textOf(tag); }

}  // namespace

void PushPlugin::setTag(const shell::BridgeCommand& command) {
  const nlohmann::json tag = command.argumentAtIndex(0);
  platform::log(kLogSetTag, {tag});
  Completions done = completions(command.callbackId(), kLogSetTagSuccess, kLogSetTagError);
  // A null tag reaches the client as an empty text; numbers and other values go as their text
  // form.
  push::PushClient::shared().setTag(tagText(tag), std::move(done.success), std::move(done.error));
}

void PushPlugin::deleteTag(const shell::BridgeCommand& command) {
  const nlohmann::json tag = command.argumentAtIndex(0);
  platform::log(kLogDeleteTag, {tag});
  Completions done = completions(command.callbackId(), kLogDeleteTagSuccess, kLogDeleteTagError);
  push::PushClient::shared().deleteTag(tagText(tag), std::move(done.success), std::move(done.error));
}

void PushPlugin::addLocalNotification(const shell::BridgeCommand& /*command*/) {
  // Schedules the test notification ten seconds from now, with kTestNotificationKey mapped to
  // kTestNotificationValue in its user information.
  push::PushClient::shared().scheduleLocalNotification(std::chrono::system_clock::now() + kTestNotificationDelay,
                                                       kTestAlertBody, kTestBadgeNumber, kTestAlertAction,
                                                       {{kTestNotificationKey, kTestNotificationValue}});
}

void PushPlugin::enableDebug(const shell::BridgeCommand& command) {
  // The argument goes through truthValue, so "yes", 1 and "true" enable debugging and "0" or a
  // missing value disable it.
  push::PushSettings::shared().setDebugMode(truthValue(command.argumentAtIndex(0)));
  answer(command.callbackId(), CommandStatus::Ok, true);
}

// Answers with the current token, or kNullText before one has arrived; the callback is kept open.
void PushPlugin::getToken(const shell::BridgeCommand& command) {
  BridgeResult result =
      BridgeResult::resultWithStatusMessageAsString(CommandStatus::Ok, deviceToken_.value_or(platform::kNullText));
  result.setKeepCallbackAsBool(true);
  commandDelegate()->sendPluginResult(result, command.callbackId());
}

void PushPlugin::setAccessInfo(const shell::BridgeCommand& command) {
  // Arguments 0 and 1 go through the same conversions as the bundle's entries, then the client is
  // started again with them.
  startAppKey(accessIdValue(command.argumentAtIndex(0)), accessKeyValue(command.argumentAtIndex(1)));
}

}  // namespace plugins
