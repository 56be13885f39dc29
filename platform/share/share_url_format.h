#pragma once

// The two URLs that pass between this application and a platform's client application on the desktop.
//
// Share URL: the library opens it to hand one share to the client application of a platform; the
// desktop starts whatever application handles its scheme.
//
//   <share scheme>://share?id=<share id>&platform=<number>&app=<identifier>&type=<type>
//                         [&title=<text>][&text=<text>][&url=<link>][&image=<address>][&thumbnail=<address>]
//
//   share scheme  "hybridshare-wechat" (WeChat friends 22, WeChat Moments 23), "hybridshare-qq" (QQ
//                 friends 24, QZone 6), "hybridshare-weibo" (Sina Weibo 1)
//   id            the share's identifier: 1 to 64 letters, digits and "-"; the answer must carry it
//   platform      the platform number the share goes to
//   app           the identifier the platform issued to this application (WeChat or QQ app
//                 identifier, Sina Weibo app key); the client makes the answer scheme from it
//   type          "auto", "image" or "webpage"
//   title, text, url, image, thumbnail   the content; absent when the content has none. An image
//                 address is a web URL or a local file's path.
//
// Answer URL: the client application opens it to tell this application how the share ended; the
// desktop hands it to the running application, whose open-URL path gives it to the library.
//
//   <answer scheme>://share?id=<share id>&platform=<number>&state=<state>
//
//   answer scheme  the family's answer scheme (answer_scheme.h): the WeChat app identifier, "qq" and
//                  the QQ app identifier, "wb" and the Sina Weibo app key, in lower case
//   state          "success", "cancel" or "failure"
//
// Every value is UTF-8, percent-encoded; "+" is a plus sign, not a blank. A name appears at most once;
// names not listed here are ignored, so that either side can grow. Neither URL may be longer than
// kMaxShareURLLength bytes.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/share/share_params.h"
#include "platform/share/share_types.h"

namespace share {

inline constexpr std::size_t kMaxShareURLLength = 32 * 1024;
// The host part of both URLs. A platform's application also answers other requests (sign-in) under
// the same answer scheme, with hosts of their own.
inline constexpr const char* kShareURLHost = "share";

inline constexpr const char* kWeChatShareScheme = "hybridshare-wechat";
inline constexpr const char* kQQShareScheme = "hybridshare-qq";
inline constexpr const char* kSinaWeiboShareScheme = "hybridshare-weibo";

// The share scheme of a platform (or of its family); nullopt for a platform the library cannot share to.
std::optional<std::string> shareSchemeOf(int platform);
// The family whose client application takes shares of this scheme; nullopt for any other scheme.
std::optional<int> familyOfShareScheme(const std::string& scheme);

// One share as the share URL carries it.
struct ShareRequest {
  std::string id;
  int platform = 0;
  std::string app;
  ShareContentType type = ShareContentTypeAuto;
  std::optional<std::string> title;
  std::optional<std::string> text;
  std::optional<std::string> url;
  std::optional<std::string> image;
  std::optional<std::string> thumbnail;

  bool operator==(const ShareRequest&) const = default;
};

// The outcome as the answer URL carries it.
struct ShareAnswerMessage {
  std::string id;
  int platform = 0;
  ShareResponseState state = Failure;

  bool operator==(const ShareAnswerMessage&) const = default;
};

// The outcome an answer URL's state names ("success", "cancel", "failure"); nullopt for any other text.
std::optional<ShareResponseState> answerStateNamed(const std::string& name);

// A share identifier that no one can guess.
std::string newShareId();
bool isValidShareId(const std::string& id);

// The share URL of `request`; nullopt when its platform has no share scheme or the URL would be too long.
std::optional<std::string> makeShareURL(const ShareRequest& request);
// Reads a share URL; nullopt with `problem` set (one line, for the log) when it is not one.
std::optional<ShareRequest> parseShareURL(const std::string& url, std::string* problem = nullptr);

// The answer URL under `answerScheme`; nullopt when the scheme is not one or the state is not an outcome.
std::optional<std::string> makeAnswerURL(const std::string& answerScheme, const ShareAnswerMessage& answer);
// Reads an answer URL (of any scheme; the caller has checked it); nullopt with `problem` set when it is
// not one.
std::optional<ShareAnswerMessage> parseAnswerURL(const std::string& url, std::string* problem = nullptr);

}  // namespace share
