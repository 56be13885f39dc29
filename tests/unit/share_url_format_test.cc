// The share URL and the answer URL: what goes out comes back unchanged, and whatever else arrives is
// refused with a reason.

#include <gtest/gtest.h>

#include "platform/share/share_url_format.h"

namespace share {
namespace {

// Every field a share carries is filled with text a URL cannot hold as it stands: a space, a
// newline, the reserved characters & + = ? # %, non-ASCII letters, and a page URL with a query of
// its own. A round trip through the URL then shows that each of them is escaped and restored. Each
// call gets a fresh id.
ShareRequest sample() {
  ShareRequest request;
  request.id = newShareId();
  request.platform = WeChatTimeline;
  request.app = "wx1234";
  request.type = ShareContentTypeWebPage;
  request.title = "标题 & more";
  request.text = "a+b=c?d#e%f\nsecond line";
  request.url = "https://example.com/page?x=1&yv_share_type=4";
  request.image = "/tmp/picture one.png";
  return request;
}

TEST(ShareURLFormat, EveryShareRequestComesBackAsItWent) {
  std::vector<ShareRequest> requests;
  requests.push_back(sample());
  // A Sina Weibo request with its optional text, URL and image absent and only a thumbnail set, to
  // show that absent fields stay absent.
  ShareRequest bare = sample();
  bare.platform = SinaWeibo;
  bare.app = "Key9";
  bare.type = ShareContentTypeAuto;
  bare.title = "";  // empty is kept apart from absent
  bare.text.reset();
  bare.url.reset();
  bare.image.reset();
  bare.thumbnail = "https://img.example/t.png";
  requests.push_back(bare);
  ShareRequest qzone = sample();
  qzone.platform = QZone;
  qzone.type = ShareContentTypeImage;
  requests.push_back(qzone);

  for (const ShareRequest& request : requests) {
    const std::optional<std::string> url = makeShareURL(request);
    ASSERT_TRUE(url);
    // The sample's image path holds a space and its text a newline, so neither character may
    // appear unescaped in the URL.
    EXPECT_EQ(url->find_first_of(" \n"), std::string::npos) << *url;
    std::string problem;
    // The parsed request must equal the original field for field; on failure the parser's reason
    // is printed.
    EXPECT_EQ(parseShareURL(*url, &problem), request) << problem;
  }
  // The scheme comes from the platform's family, so both WeChat and QQ platforms get the scheme of
  // their own client.
  EXPECT_TRUE(makeShareURL(sample())->starts_with("hybridshare-wechat://share?"));
  ShareRequest qq = sample();
  qq.platform = QQFriend;
  EXPECT_TRUE(makeShareURL(qq)->starts_with("hybridshare-qq://share?"));
}

TEST(ShareURLFormat, AShareURLThatCannotBeMadeIsNone) {
  ShareRequest family = sample();
  family.platform = WeChatFamily;  // a family is no platform a share goes to
  EXPECT_FALSE(makeShareURL(family));
  ShareRequest huge = sample();
  // The text alone is as long as the limit, so with the scheme and the other parameters the URL
  // exceeds it, and no URL is made.
  huge.text = std::string(kMaxShareURLLength, 'x');
  EXPECT_FALSE(makeShareURL(huge));
}

TEST(ShareURLFormat, SharesThatAreNotOursAreRefusedWithAReason) {
  const std::string id = newShareId();
  // Each refused case below changes one thing in this URL, which parses, so the reason shows which
  // check caught it. A platform number with a sign fails like an unknown number, and the reasons
  // cover a repeated parameter, a parameter with no '=', a bad escape, an escaped NUL and bytes
  // that are not UTF-8.
  const std::string good = "hybridshare-qq://share?id=" + id + "&platform=24&app=5678&type=auto";
  ASSERT_TRUE(parseShareURL(good));
  const std::pair<std::string, std::string> cases[] = {
      {"", "not an absolute URL"},
      {"share?id=" + id, "not an absolute URL"},
      {"hybridshare-qq://other?id=" + id + "&platform=24&app=5678&type=auto", "not addressed to \"share\""},
      {"http://share?id=" + id + "&platform=24&app=5678&type=auto", "not of a share scheme"},
      {"hybridshare-qq://share?id=" + id + "&platform=23&app=5678&type=auto", "no platform of this scheme"},
      {"hybridshare-qq://share?id=" + id + "&platform=9999&app=5678&type=auto", "no platform a share can go to"},
      {"hybridshare-qq://share?id=" + id + "&platform=+24&app=5678&type=auto", "no platform a share can go to"},
      {"hybridshare-qq://share?id=a_b&platform=24&app=5678&type=auto", "no valid share id"},
      {"hybridshare-qq://share?platform=24&app=5678&type=auto", "no valid share id"},
      {"hybridshare-qq://share?id=" + id + "&platform=24&type=auto", "no application identifier"},
      {"hybridshare-qq://share?id=" + id + "&platform=24&app=5678&type=video", "no known content type"},
      {good + "&title=a&title=b", "a parameter given twice"},
      {good + "&title", "a parameter without a value"},
      {good + "&title=%zz", "a value that is not UTF-8 text"},
      {good + "&title=a%00b", "a value that is not UTF-8 text"},
      {good + "&title=%ff%fe", "a value that is not UTF-8 text"},
      {good + "&title=" + std::string(kMaxShareURLLength, 'x'), "longer than the longest share URL"},
  };
  // The reason must match exactly, not merely be set.
  for (const auto& [url, reason] : cases) {
    std::string problem;
    EXPECT_FALSE(parseShareURL(url, &problem)) << url;
    EXPECT_EQ(problem, reason) << url;
  }
  // Names this format does not know are left for a later version.
  EXPECT_TRUE(parseShareURL(good + "&future=1"));
}

TEST(ShareURLFormat, AnswersComeBackAsTheyWentAndOthersAreRefused) {
  const std::string id = newShareId();
  // Only the three end states make an answer URL, and each must parse back to the same id,
  // platform and state.
  for (ShareResponseState state : {Success, Cancel, Failure}) {
    const ShareAnswerMessage answer{id, QZone, state};
    const std::optional<std::string> url = makeAnswerURL("qq5678", answer);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->starts_with("qq5678://share?")) << *url;
    EXPECT_EQ(parseAnswerURL(*url), answer);
  }
  // Begin is no outcome to answer with, and an empty scheme or one with spaces makes no URL.
  EXPECT_FALSE(makeAnswerURL("qq5678", {id, QZone, Begin}));
  EXPECT_FALSE(makeAnswerURL("", {id, QZone, Success}));
  EXPECT_FALSE(makeAnswerURL("not a scheme", {id, QZone, Success}));

  // A missing state is refused with the same reason as begin, so the parser never picks a default
  // state.
  const std::pair<std::string, std::string> refused[] = {
      {"qq5678://share?id=" + id + "&platform=6&state=begin", "no known state"},
      {"qq5678://share?id=" + id + "&platform=6", "no known state"},
      {"qq5678://share?id=" + id + "&platform=998&state=success", "no platform a share can go to"},
      {"qq5678://share?platform=6&state=success", "no valid share id"},
  };
  for (const auto& [url, reason] : refused) {
    std::string problem;
    EXPECT_FALSE(parseAnswerURL(url, &problem)) << url;
    EXPECT_EQ(problem, reason) << url;
  }
}

// Two calls give different ids. The checker refuses an empty id, one of 65 characters and one that
// holds a space.
TEST(ShareURLFormat, ShareIdsAreFreshAndCheckable) {
  const std::string first = newShareId();
  EXPECT_NE(first, newShareId());
  EXPECT_TRUE(isValidShareId(first));
  EXPECT_FALSE(isValidShareId(""));
  EXPECT_FALSE(isValidShareId(std::string(65, 'a')));
  EXPECT_FALSE(isValidShareId("a b"));
}

TEST(ShareURLFormat, EachPlatformHasItsFamilysScheme) {
  EXPECT_EQ(shareSchemeOf(WeChatSession), kWeChatShareScheme);
  EXPECT_EQ(shareSchemeOf(WeChatTimeline), kWeChatShareScheme);
  EXPECT_EQ(shareSchemeOf(QQFriend), kQQShareScheme);
  EXPECT_EQ(shareSchemeOf(QZone), kQQShareScheme);
  EXPECT_EQ(shareSchemeOf(SinaWeibo), kSinaWeiboShareScheme);
  // Zero is no platform, and http belongs to no family.
  EXPECT_FALSE(shareSchemeOf(0));
  EXPECT_EQ(familyOfShareScheme(kQQShareScheme), QQFamily);
  EXPECT_FALSE(familyOfShareScheme("http"));
}

}  // namespace
}  // namespace share
