/*
 * Builds the sharing library's parameters for a link share and an image share: a generic content
 * plus separate setups for Sina Weibo, WeChat friends and Moments, QQ friends and QZone. Each
 * builder first turns an empty image text into no image and link texts into URLs, and turns on
 * client sharing last. Only Sina Weibo gets an absolute bundle file path instead of the image
 * address.
 */
#include "Plugins/Share/share_content.h"

#include <filesystem>
#include <system_error>

#include "platform/foundation/bundle.h"
#include "platform/foundation/url.h"
#include "platform/share/share_types.h"

namespace shareplugin {
namespace {

constexpr double kNoLocation = 0.0;

// A page without an image gives the empty text: no image then.
std::optional<std::string> imageOf(const std::string& address) {
  if (address.empty()) return std::nullopt;
  return address;
}

// The URL a text makes; none when it is not a URL reference.
std::optional<platform::URL> urlOf(const std::string& text) { return platform::URL::parse(text); }

}  // namespace

std::optional<std::string> bundleImageAddress(const std::string& name) {
  // Only a name that the main bundle resolves gives an address; anything else gives none.
  std::optional<std::filesystem::path> path = platform::Bundle::main().imagePath(name);
  if (!path) return std::nullopt;
  std::error_code error;
  // If the path cannot be made absolute, the path the bundle returned is used as it is.
  const std::filesystem::path absolute = std::filesystem::absolute(*path, error);
  return error ? path->string() : absolute.string();
}

share::ShareParams makeLinkShareParams(const LinkShareContent& content, const ShareLinks& links) {
  // Computed once: the same optional goes into the generic content and twice into each WeChat and
  // QQ setup.
  const std::optional<std::string> image = imageOf(content.image);
  share::ShareParams params;
  params.setupGenericContent(content.text, image, urlOf(content.linkBase), content.title,
                             share::ShareContentTypeAuto);
  // Sina Weibo carries its link inside the text, so text "Hi" with link L becomes "Hi L". Its
  // image is a bundle file, so an image that is not a bundle name leaves Sina Weibo without an
  // image.
  params.setupSinaWeiboContent(content.text + " " + links.sinaWeibo, content.title, bundleImageAddress(content.image),
                               std::nullopt, kNoLocation, kNoLocation, std::nullopt, share::ShareContentTypeAuto);
  // Each messaging platform gets its own link; a link text that does not parse as a URL leaves
  // that platform without one.
  params.setupWeChatContent(std::nullopt, content.title, urlOf(links.weChatFriends), image, image, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, share::ShareContentTypeWebPage,
                            share::WeChatSession);
  params.setupWeChatContent(std::nullopt, content.title, urlOf(links.weChatMoments), image, image, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, share::ShareContentTypeWebPage,
                            share::WeChatTimeline);
  params.setupQQContent(std::nullopt, content.title, urlOf(links.qqFriends), image, image,
                        share::ShareContentTypeWebPage, share::QQFriend);
  params.setupQQContent(std::nullopt, content.title, urlOf(links.qzone), image, image, share::ShareContentTypeWebPage,
                        share::QZone);
  params.enableClientShare();
  return params;
}

share::ShareParams makeImageShareParams(const std::string& title, const std::string& image) {
  const std::optional<std::string> address = imageOf(image);
  const std::string empty;
  share::ShareParams params;
  // The image share carries no text or title for any platform except QZone.
  params.setupGenericContent(empty, address, std::nullopt, empty, share::ShareContentTypeImage);
  params.setupSinaWeiboContent(empty, empty, bundleImageAddress(image), std::nullopt, kNoLocation, kNoLocation,
                               std::nullopt, share::ShareContentTypeImage);
  params.setupWeChatContent(empty, empty, std::nullopt, address, address, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, share::ShareContentTypeImage, share::WeChatSession);
  params.setupWeChatContent(empty, empty, std::nullopt, address, address, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, share::ShareContentTypeImage, share::WeChatTimeline);
  params.setupQQContent(empty, empty, std::nullopt, address, address, share::ShareContentTypeImage, share::QQFriend);
  // QZone shares a web page titled `title` whose link is the image address itself, parsed as a
  // URL.
  params.setupQQContent(empty, title, urlOf(image), address, address, share::ShareContentTypeWebPage, share::QZone);
  params.enableClientShare();
  return params;
}

}  // namespace shareplugin
