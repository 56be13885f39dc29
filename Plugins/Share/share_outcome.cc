/*
 * Turns the share library's state callbacks into feedback for the user. On failure the handler
 * shows a toast. On success it first sends the service's report, then shows the platform's success
 * text. successToastText and shareTypeCodeFor map the same five platform numbers to a toast and a
 * code. trimmedOfWhitespaceSet is the blank test the report request applies to its URL.
 */
#include "Plugins/Share/share_outcome.h"

#include <glib.h>

#include "Plugins/Share/shareplugin.h"
#include "platform/share/share_types.h"
#include "platform/toast/toast_helper.h"

namespace shareplugin {
namespace {

constexpr const char* kSinaWeiboSuccessToast = "新浪微博分享成功";
constexpr const char* kQZoneSuccessToast = "QQ空间分享成功";
constexpr const char* kWeChatFriendsSuccessToast = "微信好友分享成功";
constexpr const char* kWeChatMomentsSuccessToast = "微信朋友圈分享成功";
constexpr const char* kQQFriendsSuccessToast = "QQ好友分享成功";

// Matches tab plus Unicode's space-separator class, which holds the ASCII space, the no-break
// space and the ideographic space. Line feed and carriage return are in neither, so they stay.
bool isWhitespaceSetCharacter(gunichar c) { return c == '\t' || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR; }

void reportSuccess(const ShareOutcome& outcome, Shareplugin& plugin, int platform) {
  // There is no request, and so no report, for a blank, unparsable or non-http report URL.
  if (auto request = Shareplugin::makeReportRequest(outcome, platform)) plugin.sendReport(*request);
}

}  // namespace

std::string successToastText(int platform) {
  switch (platform) {
    case share::SinaWeibo:
      return kSinaWeiboSuccessToast;
    case share::QZone:
      return kQZoneSuccessToast;
    case share::WeChatSession:
      return kWeChatFriendsSuccessToast;
    case share::WeChatTimeline:
      return kWeChatMomentsSuccessToast;
    case share::QQFriend:
      return kQQFriendsSuccessToast;
    default:
      return "";
  }
}

std::string shareTypeCodeFor(const ShareTypeCodes& codes, int platform) {
  switch (platform) {
    case share::SinaWeibo:
      return codes.sinaWeibo;
    case share::QZone:
      return codes.qzone;
    case share::WeChatSession:
      return codes.weChatFriends;
    case share::WeChatTimeline:
      return codes.weChatMoments;
    case share::QQFriend:
      return codes.qqFriends;
    default:
      return "";
  }
}

std::string trimmedOfWhitespaceSet(const std::string& text) {
  // Text that is not UTF-8 is trimmed by its bytes' ASCII meaning only.
  if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) {
    const auto first = text.find_first_not_of(" \t");
    // Text of only spaces and tabs gives the empty text; otherwise the result is the span from the
    // first to the last other byte.
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
  }
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  while (begin < end && isWhitespaceSetCharacter(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    // Steps back one whole character, so a multi-byte separator at the end is removed in one
    // piece.
    const char* last = g_utf8_prev_char(end);
    if (!isWhitespaceSetCharacter(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

share::ShareStateChangedHandler makeShareStateHandler(ShareOutcome outcome, std::shared_ptr<Shareplugin> plugin) {
  // The closure owns the outcome and a strong reference to the service, so both outlive the call
  // that opened the menu for as long as the menu keeps the handler.
  return [outcome = std::move(outcome), plugin = std::move(plugin)](
             share::ShareResponseState state, int platformType, const nlohmann::json& /*userData*/,
             const std::optional<share::ShareContent>& /*contentEntity*/,
             const std::optional<platform::Error>& /*error*/, bool /*end*/) {
    switch (state) {
      case share::Failure:
        toast::ToastHelper::showToast(kShareFailedToast, plugin->webView());
        break;
      case share::Success:
        // The report goes out first; the user sees the toast without waiting for its reply.
        reportSuccess(outcome, *plugin, platformType);
        toast::ToastHelper::showToast(successToastText(platformType), plugin->webView());
        break;
      case share::Begin:
      case share::Cancel:
        break;
    }
  };
}

}  // namespace shareplugin
