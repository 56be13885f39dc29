/*
 * Checks that the client library descriptors given for a family are exactly the expected ones and,
 * when they are, marks the family linked in ShareLibrary; otherwise it logs what the family needs
 * and leaves its link state unchanged.
 */
#include "platform/share/share_connector.h"

#include "platform/foundation/log.h"
#include "platform/share/share_library.h"

namespace share {
namespace {

constexpr const char* kLogNotLinked = "share: %s not linked: %s";

}  // namespace

bool ShareConnector::link(int family, const char* familyName, bool classesFit, const char* need) {
  if (!classesFit) {
    platform::log(kLogNotLinked, {familyName, need});
    return false;
  }
  // Inside a registration's import hook, markLinked holds the link back until that registration
  // publishes its configurations.
  ShareLibrary::markLinked(family);
  return true;
}

bool ShareConnector::connectWeChat(const ClientLibrary& apiClass) {
  return link(WeChatFamily, "WeChat", apiClass == kWeChatClient, "its API class is needed");
}

bool ShareConnector::connectQQ(const ClientLibrary& apiClass, const ClientLibrary& signInClass) {
  // Both descriptors must match: the right API class with an empty sign-in class links nothing.
  return link(QQFamily, "QQ", apiClass == kQQApiClient && signInClass == kQQSignInClient,
              "its API class and its sign-in class are both needed");
}

bool ShareConnector::connectSinaWeibo(const ClientLibrary& mainClass) {
  return link(SinaWeibo, "Sina Weibo", mainClass == kWeiboClient, "its main class is needed");
}

}  // namespace share
