#pragma once

// The sharing library's numbers: the platforms a share can go to and the states a share passes through.

namespace share {

// The platforms by their fixed numbers. The WeChat and QQ families stand for all of their platforms:
// a family is what is configured and linked, a platform is what a share goes to.
enum SharePlatformType : int {
  SinaWeibo = 1,
  QZone = 6,
  WeChatSession = 22,
  WeChatTimeline = 23,
  QQFriend = 24,
  WeChatFamily = 997,
  QQFamily = 998,
};

enum ShareResponseState : int {
  Begin = 0,
  Success = 1,
  Failure = 2,
  Cancel = 3,
};

// The platforms a share can go to (the families are not among them).
inline constexpr int kSharePlatforms[] = {SinaWeibo, QZone, WeChatSession, WeChatTimeline, QQFriend};

constexpr bool isSharePlatform(int platform) {
  for (int candidate : kSharePlatforms) {
    if (candidate == platform) return true;
  }
  return false;
}

// The family a platform number belongs to: WeChat friends and Moments are the WeChat family, QQ friends
// and QZone the QQ family; any other number is its own family.
constexpr int shareFamilyOf(int platform) {
  switch (platform) {
    case WeChatSession:
    case WeChatTimeline:
      return WeChatFamily;
    case QZone:
    case QQFriend:
      return QQFamily;
    default:
      return platform;
  }
}

}  // namespace share
