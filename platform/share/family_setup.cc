// The setup operations that the configuration hook calls on a family's configuration.

#include "platform/share/share_library.h"

namespace share {
namespace {

// The application passes the values as its server sent them; a value that is not a text is left out
// so that one bad credential does not cost the family the others.
void storeText(FamilyConfiguration& configuration, const char* key, const nlohmann::json& value) {
  if (value.is_string()) configuration.set(key, value.get<std::string>());
}

}  // namespace

void ShareLibrary::setupQQ(FamilyConfiguration& configuration, const nlohmann::json& appId,
                           const nlohmann::json& appKey, const nlohmann::json& authType) {
  storeText(configuration, kConfigAppId, appId);
  storeText(configuration, kConfigAppKey, appKey);
  storeText(configuration, kConfigAuthType, authType);
}

void ShareLibrary::setupWeChat(FamilyConfiguration& configuration, const nlohmann::json& appId,
                               const nlohmann::json& appSecret) {
  storeText(configuration, kConfigAppId, appId);
  storeText(configuration, kConfigAppSecret, appSecret);
}

void ShareLibrary::setupSinaWeibo(FamilyConfiguration& configuration, const nlohmann::json& appKey,
                                  const nlohmann::json& appSecret,
                                  const nlohmann::json& redirectUri,
                                  const nlohmann::json& authType) {
  storeText(configuration, kConfigAppKey, appKey);
  storeText(configuration, kConfigAppSecret, appSecret);
  storeText(configuration, kConfigRedirectUri, redirectUri);
  storeText(configuration, kConfigAuthType, authType);
}

}  // namespace share
