/*
 * Derives every link a link share offers from the page's link base. Each platform link appends
 * that platform's share-type code, and the browser link appends the browser code only when the
 * base names the key. The copied link has the key stripped out. replacingAll does that stripping
 * and also fills report bodies.
 */
#include "Plugins/Share/share_links.h"

namespace shareplugin {
namespace {

constexpr const char* kQueryShareTypeKey = "?yv_share_type=";
constexpr const char* kParameterShareTypeKey = "&yv_share_type=";

}  // namespace

std::string replacingAll(std::string text, const std::string& placeholder, const std::string& value) {
  if (placeholder.empty()) return text;
  for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
    text.replace(at, placeholder.size(), value);
    // Resumes after the inserted value, so replacing "a" with "aa" in "aXa" gives "aaXaa" in one
    // pass instead of matching inside the inserted text.
    at += value.size();
  }
  return text;
}

std::string browserLink(const std::string& linkBase) {
  if (linkBase.find(kShareTypeKey) == std::string::npos) return linkBase;
  return linkBase + kBrowserShareTypeCode;
}

std::string copiedLink(const std::string& linkBase) {
  return replacingAll(replacingAll(linkBase, kQueryShareTypeKey, ""), kParameterShareTypeKey, "");
}

ShareLinks makeShareLinks(const std::string& linkBase, const ShareTypeCodes& codes) {
  return {linkBase + codes.qqFriends,     linkBase + codes.qzone,     linkBase + codes.weChatFriends,
          linkBase + codes.weChatMoments, linkBase + codes.sinaWeibo, browserLink(linkBase),
          copiedLink(linkBase)};
}

}  // namespace shareplugin
