// The setup operations keep the credentials that are texts and leave out everything else.

#include <gtest/gtest.h>

#include "platform/share/share_library.h"

namespace share {
namespace {

using nlohmann::json;

TEST(ShareSetupTest, OnlyTextsAreStored) {
  struct Case {
    const char* what;
    json value;
    std::optional<std::string> stored;
  };
  // Only JSON strings are kept, the empty string included. Every other kind leaves the key absent,
  // which value() gives as none.
  const Case cases[] = {
      {"null (also what a missing key reads as)", json(), std::nullopt},
      {"number", json(12345), std::nullopt},
      {"truth value", json(true), std::nullopt},
      {"array", json::array({"a"}), std::nullopt},
      {"object", json::object({{"a", "b"}}), std::nullopt},
      {"text", json("abc123"), "abc123"},
      {"empty text", json(""), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The odd value stands in each position in turn; the others are texts and are always kept.
    for (int position = 0; position < 4; ++position) {
      SCOPED_TRACE(position);
      // Gives the case's value at the chosen position and the fixed text everywhere else.
      auto arg = [&](int p, const char* text) { return p == position ? c.value : json(text); };

      FamilyConfiguration weibo;
      ShareLibrary::setupSinaWeibo(weibo, arg(0, "key"), arg(1, "secret"), arg(2, "http://r.example"),
                                   arg(3, "both"));
      const char* weiboKeys[] = {kConfigAppKey, kConfigAppSecret, kConfigRedirectUri,
                                 kConfigAuthType};
      const char* weiboTexts[] = {"key", "secret", "http://r.example", "both"};
      for (int p = 0; p < 4; ++p) {
        // At the odd position the expected value is the case's stored value, which may be none.
        // Everywhere else it is the fixed text.
        EXPECT_EQ(weibo.value(weiboKeys[p]),
                  p == position ? c.stored : std::optional<std::string>(weiboTexts[p]));
      }

      // setupQQ takes three values and setupWeChat two, so the later positions test only the
      // setups that have them.
      if (position < 3) {
        FamilyConfiguration qq;
        ShareLibrary::setupQQ(qq, arg(0, "qqid"), arg(1, "qqkey"), arg(2, "both"));
        const char* qqKeys[] = {kConfigAppId, kConfigAppKey, kConfigAuthType};
        const char* qqTexts[] = {"qqid", "qqkey", "both"};
        for (int p = 0; p < 3; ++p) {
          EXPECT_EQ(qq.value(qqKeys[p]),
                    p == position ? c.stored : std::optional<std::string>(qqTexts[p]));
        }
      }

      if (position < 2) {
        FamilyConfiguration wechat;
        ShareLibrary::setupWeChat(wechat, arg(0, "wxid"), arg(1, "wxsecret"));
        EXPECT_EQ(wechat.value(kConfigAppId), position == 0 ? c.stored : "wxid");
        EXPECT_EQ(wechat.value(kConfigAppSecret), position == 1 ? c.stored : "wxsecret");
      }
    }
  }
}

// With an empty reply the application still registers: each family keeps what its setup gave.
TEST(ShareSetupTest, EmptyReplyLeavesOnlyTheProgramsOwnValues) {
  FamilyConfiguration qq, wechat, weibo;
  // The auth type is passed as a plain string literal and converted to JSON text, so it is the
  // only value kept.
  ShareLibrary::setupQQ(qq, json(), json(), "both");
  ShareLibrary::setupWeChat(wechat, json(), json());
  ShareLibrary::setupSinaWeibo(weibo, json(), json(), "http://r.example", "both");
  EXPECT_EQ(qq.values(), (std::map<std::string, std::string>{{kConfigAuthType, "both"}}));
  EXPECT_TRUE(wechat.empty());
  // Weibo keeps its two program-given values; WeChat, given only nulls, stays empty.
  EXPECT_EQ(weibo.values(), (std::map<std::string, std::string>{{kConfigRedirectUri, "http://r.example"},
                                                                {kConfigAuthType, "both"}}));
}

}  // namespace
}  // namespace share
