#pragma once

// The sharing credentials: at every launch the application asks its server for the identifiers and
// keys that QQ, WeChat and Sina Weibo issued to it, and registers the sharing library with them.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/foundation/url_session.h"
#include "platform/share/family_configuration.h"

namespace app {

class AppDelegate;

inline constexpr const char* kCredentialsPath = "/shareappid";
inline constexpr double kServerRequestTimeoutSeconds = 5.0;

// Keys of the credentials reply.
inline constexpr const char* kCredentialQQ = "qq";
inline constexpr const char* kCredentialQQKey = "qqkey";
inline constexpr const char* kCredentialWeChat = "wechat";
inline constexpr const char* kCredentialWeChatKey = "wechatkey";
inline constexpr const char* kCredentialSinaWeibo = "sinaweibo";
inline constexpr const char* kCredentialSinaWeiboKey = "sinaweibokey";

// The families the application shares to, in registration order.
nlohmann::json sharePlatformList();

// The credentials request: POST to the server's "/shareappid", no body, a 5 s time-out.
platform::URLRequest makeCredentialsRequest();

// Sends the credentials request on the shared URL session; the completion holds `delegate`.
void sendCredentialsRequest(std::shared_ptr<AppDelegate> delegate);

// The application's own values of the registration, read from the settings on the main thread when
// the request is sent, so that the completion and its hooks use only what they captured.
struct SharingRegistrationSettings {
  std::string shareAppKey;
  std::string weiboRedirectURL;
  static SharingRegistrationSettings fromSettings();
};

// The credentials completion. Runs on the URL session's callback thread.
void handleCredentialsReply(const AppDelegate& delegate, const SharingRegistrationSettings& settings,
                            const std::optional<std::string>& data,
                            const std::optional<platform::HTTPURLResponse>& response,
                            const std::optional<platform::Error>& error);

// The six values of a reply, as received (null where missing), with the redirect address that goes
// with them.
struct SharingCredentials {
  nlohmann::json qq, qqKey, weChat, weChatKey, sinaWeibo, sinaWeiboKey;
  std::string weiboRedirectURL;
  static SharingCredentials fromReply(const nlohmann::json& reply, std::string weiboRedirectURL = "");
};

// Links a family's client library through the connector: 1, 997 and 998; any other number links
// nothing.
void importSharePlatform(int family);

// Fills the configuration of a family with its credentials: 998, 997 and 1; any other number is left
// alone.
void configureSharePlatform(const SharingCredentials& credentials, int family,
                            share::FamilyConfiguration& configuration);

}  // namespace app
