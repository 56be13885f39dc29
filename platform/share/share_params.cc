/*
 * Fills and reads the content of one share. Each setter builds a fresh ShareContent and stores it
 * as the generic fallback or under a platform number, replacing any earlier one whole. contentFor
 * reads the platform's own entry before the generic one, and replaceText uses the same lookup to
 * give the platform an edited copy of its own. WeChat's setter runs the QQ setter first and then
 * adds its extra fields to that stored entry.
 */
#include "platform/share/share_params.h"

#include "platform/share/share_types.h"

namespace share {

void ShareParams::setupGenericContent(std::optional<std::string> text, std::optional<std::string> image,
                                      std::optional<platform::URL> url, std::optional<std::string> title,
                                      ShareContentType type) {
  ShareContent content;
  content.text = std::move(text);
  content.image = std::move(image);
  content.url = std::move(url);
  content.title = std::move(title);
  content.type = type;
  generic_ = std::move(content);
}

void ShareParams::setupSinaWeiboContent(std::optional<std::string> text, std::optional<std::string> title,
                                        std::optional<std::string> image, std::optional<platform::URL> url,
                                        double latitude, double longitude, std::optional<std::string> objectId,
                                        ShareContentType type) {
  ShareContent content;
  content.text = std::move(text);
  content.title = std::move(title);
  content.image = std::move(image);
  content.url = std::move(url);
  // Latitude and longitude are always stored as values, even 0, so a SinaWeibo content never
  // leaves them absent.
  content.latitude = latitude;
  content.longitude = longitude;
  content.objectId = std::move(objectId);
  content.type = type;
  platforms_[SinaWeibo] = std::move(content);
}

void ShareParams::setupWeChatContent(std::optional<std::string> text, std::optional<std::string> title,
                                     std::optional<platform::URL> url, std::optional<std::string> thumbnail,
                                     std::optional<std::string> image, std::optional<platform::URL> musicFileURL,
                                     std::optional<std::string> extensionInfo, std::optional<std::string> fileData,
                                     std::optional<std::string> emoticonData, ShareContentType type,
                                     int platformSubType) {
  // This replaces any earlier content of platformSubType, so no WeChat extras survive from a
  // previous call before the ones below are set.
  setupQQContent(std::move(text), std::move(title), std::move(url), std::move(thumbnail), std::move(image), type,
                 platformSubType);
  // operator[] finds the entry the QQ setter has just inserted.
  ShareContent& content = platforms_[platformSubType];
  content.musicFileURL = std::move(musicFileURL);
  content.extensionInfo = std::move(extensionInfo);
  content.fileData = std::move(fileData);
  content.emoticonData = std::move(emoticonData);
}

// WeChat's content is QQ's with extras, so WeChat's setter starts from this one.
void ShareParams::setupQQContent(std::optional<std::string> text, std::optional<std::string> title,
                                 std::optional<platform::URL> url, std::optional<std::string> thumbnail,
                                 std::optional<std::string> image, ShareContentType type, int platformSubType) {
  ShareContent content;
  content.text = std::move(text);
  content.title = std::move(title);
  content.url = std::move(url);
  content.thumbnail = std::move(thumbnail);
  content.image = std::move(image);
  content.type = type;
  platforms_[platformSubType] = std::move(content);
}

void ShareParams::replaceText(int platform, std::string text) {
  // With neither content set, the platform gets a default content holding only the text; otherwise
  // the fallback's other fields are kept, so a generic title stays.
  ShareContent content = contentFor(platform).value_or(ShareContent());
  content.text = std::move(text);
  platforms_[platform] = std::move(content);
}

std::optional<ShareContent> ShareParams::platformContent(int platform) const {
  auto found = platforms_.find(platform);
  if (found == platforms_.end()) return std::nullopt;
  return found->second;
}

std::optional<ShareContent> ShareParams::contentFor(int platform) const {
  // An own entry wins even when its text or title is absent; fields are never merged with the
  // generic content.
  if (auto own = platformContent(platform)) return own;
  return generic_;
}

}  // namespace share
