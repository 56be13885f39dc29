#pragma once

// What the development client application makes of a share URL it was opened with, and the answer URL
// it opens in return.

#include <optional>
#include <string>

#include "platform/share/share_types.h"
#include "platform/share/share_url_format.h"

namespace shareclient {

// The environment setting that makes the client answer at once, without a window: "success",
// "cancel" or "failure". The --answer option does the same and wins over it.
inline constexpr const char* kAnswerEnvironment = "HYBRIDSHARE_CLIENT_ANSWER";

struct ReceivedShare {
  share::ShareRequest request;
  // Where the answer goes: the family's answer scheme made from the request's application identifier.
  std::string answerScheme;
};

// Reads a share URL; nullopt with `problem` set (one line) when it is not one or names no application
// that can be answered.
std::optional<ReceivedShare> readReceivedShare(const std::string& url, std::string* problem = nullptr);

// The answer URL that tells the sharing application how `share` ended.
std::optional<std::string> answerURLFor(const ReceivedShare& share, share::ShareResponseState outcome);

// The platform's name as the window shows it.
std::string platformName(int platform);

}  // namespace shareclient
