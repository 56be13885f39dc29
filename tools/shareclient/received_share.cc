/*
 * Turns a share URL into a ReceivedShare by parsing the request and deriving the family's answer
 * scheme from the request's application identifier, then builds the answer URL from that scheme,
 * the request's id and platform, and the chosen outcome.
 */
#include "tools/shareclient/received_share.h"

#include "platform/share/answer_scheme.h"
#include "platform/share/share_menu.h"

namespace shareclient {
namespace {

constexpr const char* kNoAnswerScheme = "its application identifier makes no answer scheme";

}  // namespace

std::optional<ReceivedShare> readReceivedShare(const std::string& url, std::string* problem) {
  std::optional<share::ShareRequest> request = share::parseShareURL(url, problem);
  if (!request) return std::nullopt;
  std::optional<std::string> scheme =
      share::answerSchemeForIdentifier(share::shareFamilyOf(request->platform), request->app);
  if (!scheme) {
    // A URL that parses but yields no answer scheme is refused, with this one-line reason in place
    // of the parser's.
    if (problem) *problem = kNoAnswerScheme;
    return std::nullopt;
  }
  return ReceivedShare{std::move(*request), std::move(*scheme)};
}

std::optional<std::string> answerURLFor(const ReceivedShare& received, share::ShareResponseState outcome) {
  return share::makeAnswerURL(received.answerScheme, {received.request.id, received.request.platform, outcome});
}

std::string platformName(int platform) { return share::ShareMenu::titleOfPlatform(platform); }

}  // namespace shareclient
