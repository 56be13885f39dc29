#pragma once

// What one share carries: a generic content that every platform falls back on, and per platform a
// content of its own. The caller fills a new set for each share through the setters below; the
// library picks the content of the platform the user chose.

#include <map>
#include <optional>
#include <string>

#include "platform/foundation/url.h"

namespace share {

enum ShareContentType : int {
  ShareContentTypeAuto = 0,
  ShareContentTypeImage = 2,
  ShareContentTypeWebPage = 3,
};

// One content. An absent value (nullopt) is not the same as an empty text: a platform shows an empty
// title as empty, and leaves an absent one to its own default.
struct ShareContent {
  std::optional<std::string> text;
  std::optional<std::string> title;
  std::optional<platform::URL> url;
  // Image addresses as the library takes them: a web URL, or the path of a local file.
  std::optional<std::string> image;
  std::optional<std::string> thumbnail;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::string> objectId;
  std::optional<platform::URL> musicFileURL;
  std::optional<std::string> extensionInfo;
  std::optional<std::string> fileData;
  std::optional<std::string> emoticonData;
  ShareContentType type = ShareContentTypeAuto;

  bool operator==(const ShareContent&) const = default;
};

class ShareParams {
 public:
  // The content every platform without one of its own gets.
  void setupGenericContent(std::optional<std::string> text, std::optional<std::string> image,
                           std::optional<platform::URL> url, std::optional<std::string> title,
                           ShareContentType type);
  void setupSinaWeiboContent(std::optional<std::string> text, std::optional<std::string> title,
                             std::optional<std::string> image, std::optional<platform::URL> url,
                             double latitude, double longitude, std::optional<std::string> objectId,
                             ShareContentType type);
  // `platformSubType`: WeChat friends (22) or WeChat Moments (23).
  void setupWeChatContent(std::optional<std::string> text, std::optional<std::string> title,
                          std::optional<platform::URL> url, std::optional<std::string> thumbnail,
                          std::optional<std::string> image, std::optional<platform::URL> musicFileURL,
                          std::optional<std::string> extensionInfo, std::optional<std::string> fileData,
                          std::optional<std::string> emoticonData, ShareContentType type, int platformSubType);
  // `platformSubType`: QQ friends (24) or QZone (6).
  void setupQQContent(std::optional<std::string> text, std::optional<std::string> title,
                      std::optional<platform::URL> url, std::optional<std::string> thumbnail,
                      std::optional<std::string> image, ShareContentType type, int platformSubType);
  // Share through the platform's own client application.
  void enableClientShare() { clientShare_ = true; }

  // The text the user edited for `platform`: its own content (a copy of the generic one when it has
  // none) takes it.
  void replaceText(int platform, std::string text);

  bool clientShare() const { return clientShare_; }
  const std::optional<ShareContent>& genericContent() const { return generic_; }
  // The content set for exactly this platform, without the generic fallback.
  std::optional<ShareContent> platformContent(int platform) const;
  // What a share to `platform` sends: its own content, else the generic one; nullopt when neither is set.
  std::optional<ShareContent> contentFor(int platform) const;

 private:
  std::optional<ShareContent> generic_;
  std::map<int, ShareContent> platforms_;
  bool clientShare_ = false;
};

}  // namespace share
