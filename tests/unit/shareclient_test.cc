// The development client application's reading of a share URL and its answer.

#include <gtest/gtest.h>

#include "platform/share/share_url_format.h"
#include "tools/shareclient/received_share.h"

namespace shareclient {
namespace {

// Builds a minimal request with only id, platform, app and a non-ASCII title. It dereferences the
// result, so a caller must pass a platform that makeShareURL can make a URL for.
std::string shareURL(int platform, const std::string& app, const std::string& id = share::newShareId()) {
  share::ShareRequest request;
  request.id = id;
  request.platform = platform;
  request.app = app;
  request.title = "标题";
  return *share::makeShareURL(request);
}

TEST(ShareClient, AnswersUnderTheSchemeEachFamilyMakesFromTheApplicationsIdentifier) {
  struct Case {
    int platform;
    std::string app;
    std::string answerScheme;
  };
  // The answer scheme follows from the identifier by family: a WeChat identifier is used
  // lowercased, as "wx4868B35061" becomes "wx4868b35061"; QQ prefixes "qq" and Sina Weibo prefixes
  // "wb".
  const Case cases[] = {
      {share::WeChatTimeline, "wx4868B35061", "wx4868b35061"},
      {share::WeChatSession, "wx1234", "wx1234"},
      {share::QQFriend, "100424468", "qq100424468"},
      {share::QZone, "100424468", "qq100424468"},
      {share::SinaWeibo, "568898243", "wb568898243"},
  };
  for (const Case& c : cases) {
    const std::string id = share::newShareId();
    std::string problem;
    const auto received = readReceivedShare(shareURL(c.platform, c.app, id), &problem);
    ASSERT_TRUE(received) << problem;
    EXPECT_EQ(received->answerScheme, c.answerScheme);
    EXPECT_EQ(received->request.title, "标题");
    // Every outcome must produce a URL under that scheme that parses back to the same share id,
    // platform and outcome.
    for (share::ShareResponseState outcome : {share::Success, share::Cancel, share::Failure}) {
      const auto url = answerURLFor(*received, outcome);
      ASSERT_TRUE(url);
      EXPECT_TRUE(url->starts_with(c.answerScheme + "://share?")) << *url;
      EXPECT_EQ(share::parseAnswerURL(*url), (share::ShareAnswerMessage{id, c.platform, outcome}));
    }
  }
}

TEST(ShareClient, RefusesWhatIsNoShareOrCannotBeAnswered) {
  std::string problem;
  EXPECT_FALSE(readReceivedShare("https://example.com/", &problem));
  EXPECT_EQ(problem, "not addressed to \"share\"");
  // An identifier that cannot stand in a scheme leaves nowhere to answer.
  EXPECT_FALSE(readReceivedShare(shareURL(share::QQFriend, "12 34"), &problem));
  EXPECT_EQ(problem, "its application identifier makes no answer scheme");
  // A WeChat identifier beginning with a digit is refused as well; only the refusal is checked,
  // not its reason.
  EXPECT_FALSE(readReceivedShare(shareURL(share::WeChatSession, "1wx"), &problem));
}

TEST(ShareClient, TheAnswerOptionNamesAnOutcome) {
  EXPECT_EQ(share::answerStateNamed("success"), share::Success);
  EXPECT_EQ(share::answerStateNamed("cancel"), share::Cancel);
  EXPECT_EQ(share::answerStateNamed("failure"), share::Failure);
  // Only the exact lowercase names of the three end states are accepted.
  EXPECT_FALSE(share::answerStateNamed("Success"));
  EXPECT_FALSE(share::answerStateNamed("begin"));
}

}  // namespace
}  // namespace shareclient
