#pragma once

// The links of a link share. The page gives a link base that ends with the share-type key and its
// equals sign; each platform's link carries that platform's share-type code after it, so that the web
// side can tell where a visitor came from.

#include <string>

namespace shareplugin {

inline constexpr const char* kShareTypeKey = "yv_share_type";
// The share-type code of a link opened from the browser entry.
inline constexpr const char* kBrowserShareTypeCode = "99999";

// The share-type codes the page gives, by platform.
struct ShareTypeCodes {
  std::string qqFriends;
  std::string qzone;
  std::string weChatFriends;
  std::string weChatMoments;
  std::string sinaWeibo;
};

struct ShareLinks {
  std::string qqFriends;
  std::string qzone;
  std::string weChatFriends;
  std::string weChatMoments;
  std::string sinaWeibo;
  // The link the browser entry opens: the base and the browser's code when the base holds the key.
  std::string browser;
  // The link the copy-link entry copies: the base without the key's separator, name and equals sign.
  std::string copied;
};

ShareLinks makeShareLinks(const std::string& linkBase, const ShareTypeCodes& codes);
std::string browserLink(const std::string& linkBase);
std::string copiedLink(const std::string& linkBase);

// Every occurrence of `placeholder` in `text` replaced by `value`, left to right, never inside what was
// put in.
std::string replacingAll(std::string text, const std::string& placeholder, const std::string& value);

}  // namespace shareplugin
