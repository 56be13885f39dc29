#include "platform/share/answer_scheme.h"

#include <algorithm>
#include <cctype>

#include "platform/share/share_types.h"
#include "platform/share/share_url_format.h"

namespace share {
namespace {

// Schemes the desktop uses for something else: a credentials reply that makes one of them an answer
// scheme would make this application their handler, or take their URLs for a platform's answers.
constexpr const char* kReservedSchemes[] = {
    "http", "https", "file", "mailto", "ftp", "data", "javascript", "magnet",
    kWeChatShareScheme, kQQShareScheme, kSinaWeiboShareScheme,
};

// WeChat app identifiers already begin with "wx" and serve as the scheme as they are.
constexpr const char* kWeChatSchemePrefix = "";
constexpr const char* kQQSchemePrefix = "qq";
constexpr const char* kSinaWeiboSchemePrefix = "wb";

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<std::string> schemeFrom(const char* prefix, const std::optional<std::string>& id) {
  // An identifier that cannot stand in a scheme can never be answered to, and one longer than any a
  // platform issues is no identifier of it.
  if (!id || id->empty() || id->size() > kMaxAnswerIdentifierLength) return std::nullopt;
  auto scheme = lowerCase(prefix + *id);
  if (schemeOfURLText(scheme + ":") != scheme) return std::nullopt;
  if (isReservedScheme(scheme)) return std::nullopt;
  return scheme;
}

}  // namespace

bool isReservedScheme(const std::string& scheme) {
  const std::string lower = lowerCase(scheme);
  return std::any_of(std::begin(kReservedSchemes), std::end(kReservedSchemes),
                     [&](const char* reserved) { return lower == reserved; });
}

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
