#include "platform/share/answer_scheme.h"

#include <cctype>

#include "platform/share/share_types.h"

namespace share {
namespace {

// WeChat app identifiers already begin with "wx" and serve as the scheme as they are.
constexpr const char* kWeChatSchemePrefix = "";
constexpr const char* kQQSchemePrefix = "qq";
constexpr const char* kSinaWeiboSchemePrefix = "wb";

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<std::string> schemeFrom(const char* prefix, const std::optional<std::string>& id) {
  if (!id || id->empty()) return std::nullopt;
  auto scheme = lowerCase(prefix + *id);
  // An identifier that cannot stand in a scheme can never be answered to.
  if (schemeOfURLText(scheme + ":") != scheme) return std::nullopt;
  return scheme;
}

}  // namespace

std::optional<std::string> appIdentifierOf(int family, const FamilyConfiguration& configuration) {
  switch (family) {
    case WeChatFamily:
    case QQFamily:
      return configuration.value(kConfigAppId);
    case SinaWeibo:
      return configuration.value(kConfigAppKey);
    default:
      return std::nullopt;
  }
}

std::optional<std::string> answerSchemeForIdentifier(int family, const std::optional<std::string>& identifier) {
  switch (family) {
    case WeChatFamily:
      return schemeFrom(kWeChatSchemePrefix, identifier);
    case QQFamily:
      return schemeFrom(kQQSchemePrefix, identifier);
    case SinaWeibo:
      return schemeFrom(kSinaWeiboSchemePrefix, identifier);
    default:
      return std::nullopt;
  }
}

std::optional<std::string> answerSchemeOf(int family, const FamilyConfiguration& configuration) {
  return answerSchemeForIdentifier(family, appIdentifierOf(family, configuration));
}

std::optional<std::string> schemeOfURLText(const std::string& url) {
  // A scheme is a letter followed by letters, digits, "+", "-" or ".", ended by ":".
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return lowerCase(url.substr(0, colon));
}

}  // namespace share
