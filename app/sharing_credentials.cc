/*
 * Builds a POST to the server's credentials path, captures the registration settings at send time,
 * and in the completion turns the JSON reply into SharingCredentials and registers the sharing
 * library with them. The library then calls importSharePlatform and configureSharePlatform with a
 * family number, and each picks its connector or setup call by that number. Only a reply whose
 * body parses to a JSON object gets as far as registration.
 */
#include "app/sharing_credentials.h"

#include "app/app_delegate.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/value_text.h"
#include "platform/share/client_library.h"
#include "platform/share/share_connector.h"
#include "platform/share/share_library.h"
#include "platform/share/share_types.h"

namespace app {
namespace {

constexpr const char* kWeChatLogFormat = "wechat: %@";
constexpr const char* kWeChatKeyLogFormat = "wechatkey: %@";
constexpr const char* kAuthTypeBoth = "both";

}  // namespace

nlohmann::json sharePlatformList() {
  return nlohmann::json::array({share::WeChatTimeline, share::WeChatSession, share::QQFamily, share::SinaWeibo});
}

platform::URLRequest makeCredentialsRequest() {
  const std::string address = platform::Settings::shared().string(platform::kSettingAppServerURL);
  std::optional<platform::URL> url = platform::URL::parse(address + kCredentialsPath);
  // An address that does not parse still yields a request, aimed at a default-constructed URL.
  platform::URLRequest request(url.value_or(platform::URL()));
  request.timeoutInterval = std::chrono::duration<double>(kServerRequestTimeoutSeconds);
  request.httpMethod = "POST";
  return request;
}

SharingRegistrationSettings SharingRegistrationSettings::fromSettings() {
  const platform::Settings& settings = platform::Settings::shared();
  return {settings.string(platform::kSettingShareAppKey), settings.string(platform::kSettingWeiboRedirectURL)};
}

void sendCredentialsRequest(std::shared_ptr<AppDelegate> delegate) {
  // The settings are read here, on the sending thread, and copied into the completion; the
  // delegate moves in alongside them.
  platform::URLSession::shared().dataTask(
      makeCredentialsRequest(),
      [delegate = std::move(delegate), settings = SharingRegistrationSettings::fromSettings()](
          std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
          std::optional<platform::Error> error) mutable {
        handleCredentialsReply(*delegate, settings, data, response, error);
        // The delegate owns the window and the view model: let the last reference go on the main
        // thread, never here.
        platform::dispatchAsyncMain([released = std::move(delegate)] {});
      });
}

SharingCredentials SharingCredentials::fromReply(const nlohmann::json& reply, std::string weiboRedirectURL) {
  // contains() is checked first because at() throws on a missing key, so missing keys become null
  // instead. For a reply {"qq":"123"}, qq is "123" and the other five values are null.
  auto value = [&](const char* key) { return reply.contains(key) ? reply.at(key) : nlohmann::json(); };
  return {value(kCredentialQQ),        value(kCredentialQQKey),     value(kCredentialWeChat),
          value(kCredentialWeChatKey), value(kCredentialSinaWeibo), value(kCredentialSinaWeiboKey),
          std::move(weiboRedirectURL)};
}

void handleCredentialsReply(const AppDelegate& delegate, const SharingRegistrationSettings& settings,
                            const std::optional<std::string>& data,
                            const std::optional<platform::HTTPURLResponse>& response,
                            const std::optional<platform::Error>& /*error*/) {
  // The response code is shown before any check, so even a request that returned no data reaches
  // it.
  delegate.showResponseCode(response);
  if (!data) return;
  // With exceptions off, malformed text yields a discarded value, which is not an object and so
  // stops here, as does a valid array or string.
  const nlohmann::json reply = nlohmann::json::parse(*data, nullptr, /*allow_exceptions=*/false);
  if (!reply.is_object()) return;

  const SharingCredentials credentials = SharingCredentials::fromReply(reply, settings.weiboRedirectURL);
  platform::log(kWeChatLogFormat, {credentials.weChat});
  // The WeChat app secret never reaches the log in the clear.
  platform::log(kWeChatKeyLogFormat, {platform::hiddenSecretText(credentials.weChatKey)});

  share::ShareLibrary::registerApp(
      settings.shareAppKey, sharePlatformList(),
      importSharePlatform,
      [credentials](int family, share::FamilyConfiguration& configuration) {
        configureSharePlatform(credentials, family, configuration);
      });
}

void importSharePlatform(int family) {
  switch (family) {
    case share::SinaWeibo:
      share::ShareConnector::connectSinaWeibo(share::kWeiboClient);
      break;
    case share::QQFamily:
      // QQ links two clients, one for its API and one for sign-in.
      share::ShareConnector::connectQQ(share::kQQApiClient, share::kQQSignInClient);
      break;
    case share::WeChatFamily:
      share::ShareConnector::connectWeChat(share::kWeChatClient);
      break;
    default:
      break;
  }
}

void configureSharePlatform(const SharingCredentials& c, int family, share::FamilyConfiguration& configuration) {
  switch (family) {
    case share::QQFamily:
      // QQ and Sina Weibo take the auth type "both"; WeChat's setup takes no auth type.
      share::ShareLibrary::setupQQ(configuration, c.qq, c.qqKey, kAuthTypeBoth);
      break;
    case share::WeChatFamily:
      share::ShareLibrary::setupWeChat(configuration, c.weChat, c.weChatKey);
      break;
    case share::SinaWeibo:
      share::ShareLibrary::setupSinaWeibo(configuration, c.sinaWeibo, c.sinaWeiboKey, c.weiboRedirectURL,
                                          kAuthTypeBoth);
      break;
    default:
      break;
  }
}

}  // namespace app
