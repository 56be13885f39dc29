// System events reach the rest of the application as notifications.

#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "app/sharing_credentials.h"
#include "app/system_event_relays.h"
#include "app_test_support.h"
#include "platform/foundation/notification_center.h"
#include "platform/shell/notifications.h"
#include "platform/ui/application.h"

namespace {

// Each test gets a fresh delegate and records every notification posted under the four names.
class SystemEventRelays : public testing::Test {
 protected:
  // Everything posted under the four names, in order.
  std::vector<platform::Notification> posted;
  // Kept in the fixture so that each observer lasts as long as the test.
  std::vector<platform::Observation> observations;
  // The server address points to a port where nothing listens.
  apptest::TempApp app{"http://127.0.0.1:1"};
  std::shared_ptr<app::AppDelegate> delegate = app::AppDelegate::create();
  platform::Application& application = platform::Application::shared();

  void SetUp() override {
    for (const char* name : {shell::kOpenURLNotification, app::kLocalNotificationReceived,
                             app::kRemoteTokenNotification, app::kRemoteTokenErrorNotification}) {
      observations.push_back(platform::NotificationCenter::defaultCenter().observe(
          name, [this](const platform::Notification& n) { posted.push_back(n); }));
    }
  }
};

TEST_F(SystemEventRelays, AnOpenedURLOfAnySchemeIsPostedAndAnsweredYes) {
  // The scheme plays no part: custom, https and file URLs are each posted and answered yes.
  for (const char* text : {"hybridapp://share?x=1", "wx123://oauth?code=9", "https://example.com/a", "file:///tmp/x"}) {
    posted.clear();
    const auto url = platform::URL::parse(text);
    EXPECT_TRUE(delegate->applicationOpenURLSourceApplicationAnnotation(application, url, "com.other", nullptr));
    ASSERT_EQ(posted.size(), 1u) << text;
    EXPECT_EQ(posted[0].name, shell::kOpenURLNotification);
    ASSERT_TRUE(posted[0].objectAs<platform::URL>());
    EXPECT_EQ(posted[0].objectAs<platform::URL>()->absoluteString(), text);
  }
}

TEST_F(SystemEventRelays, WithoutAURLNothingIsPostedAndTheAnswerIsNo) {
  // A missing URL gives no, and nothing is posted.
  EXPECT_FALSE(delegate->applicationOpenURLSourceApplicationAnnotation(application, std::nullopt, "", nullptr));
  EXPECT_TRUE(posted.empty());
}

TEST_F(SystemEventRelays, TheDeviceTokenIsPostedAsHexadecimalTextEachTime) {
  std::vector<std::uint8_t> token(32);
  // Each byte wraps modulo 256 through the cast; for example i = 7 gives 7 × 37 + 5 = 264, stored
  // as 8, which appears as "08".
  for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<std::uint8_t>(i * 37 + 5);
  delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(application, token);
  // Reported twice, posted twice: nothing suppresses a repeat.
  delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken(application, token);

  ASSERT_EQ(posted.size(), 2u);
  const std::string* text = posted[0].objectAs<std::string>();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "052a4f7499bee3082d52779cc1e60b30557a9fc4e90e33587da2c7ec11365b80");
  // Two hexadecimal digits per byte: 32 bytes give 64 characters.
  EXPECT_EQ(text->size(), 64u);
  EXPECT_EQ(*posted[1].objectAs<std::string>(), *text);
}

TEST(DeviceTokenText, RemovesOnlyTheBracketsAndBlanksOfTheDataText) {
  // Each byte keeps its leading zero, so 0x00 gives "00" and 0x0a gives "0a", and an empty token
  // gives empty text.
  const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases = {
      {{}, ""},
      {{0x00}, "00"},
      {{0xde, 0xad, 0xbe, 0xef, 0x01}, "deadbeef01"},
      {{0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0xff}, "0a0b0c0d0e0f1011ff"},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(app::deviceTokenText(bytes), expected);
}

TEST_F(SystemEventRelays, ARegistrationErrorIsPostedUnchanged) {
  // The error carries user info so that every field can be compared after posting.
  const platform::Error error{"RemoteNotificationErrorDomain", 3010, "no notification service", {{"k", "v"}}};
  delegate->applicationDidFailToRegisterForRemoteNotificationsWithError(application, error);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].name, app::kRemoteTokenErrorNotification);
  const auto* got = posted[0].objectAs<platform::Error>();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->domain, error.domain);
  EXPECT_EQ(got->code, error.code);
  EXPECT_EQ(got->localizedDescription, error.localizedDescription);
  EXPECT_EQ(got->userInfo, error.userInfo);
}

TEST_F(SystemEventRelays, ALocalNotificationIsPostedWithItself) {
  platform::LocalNotification notification;
  notification.alertBody = "hello";
  notification.userInfo = {{"clockID", "myid"}};
  // The delivery goes through the application, so the delegate must be set first.
  application.setDelegate(delegate);
  application.deliverLocalNotification(notification);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].name, app::kLocalNotificationReceived);
  ASSERT_TRUE(posted[0].objectAs<platform::LocalNotification>());
  EXPECT_EQ(posted[0].objectAs<platform::LocalNotification>()->userInfo, notification.userInfo);
}

TEST_F(SystemEventRelays, TheSharingLibrarySeesAnOpenedURLBeforeTheDelegateWhoseAnswerIsReturned) {
  // Installs the library's hook into URL delivery before registering a WeChat configuration with
  // the id "wxabc".
  share::ShareLibrary::installOpenURLHook();
  share::ShareLibrary::registerApp("k", nlohmann::json::array({22}), app::importSharePlatform,
                                   [](int, share::FamilyConfiguration& c) { share::ShareLibrary::setupWeChat(c, "wxabc", nullptr); });
  application.setDelegate(delegate);
  std::optional<share::ShareAnswer> answerWhenPosted;
  // Notes the library's last answer at the moment the notification is posted, to show that the
  // library handled the URL first.
  auto seen = platform::NotificationCenter::defaultCenter().observe(
      shell::kOpenURLNotification, [&](const platform::Notification&) { answerWhenPosted = share::ShareLibrary::lastAnswer(); });

  // The delegate's yes is what the application returns.
  EXPECT_TRUE(application.deliverOpenURL(platform::URL::parse("wxabc://platformId=wechat"), "com.wechat", nullptr));
  // A missing URL is answered no, and nothing is posted.
  EXPECT_FALSE(application.deliverOpenURL(std::nullopt, "", nullptr));
  EXPECT_EQ(posted.size(), 1u);
  ASSERT_TRUE(answerWhenPosted);
  // The URL carrying the configured WeChat id was taken as a WeChat answer.
  EXPECT_EQ(answerWhenPosted->family, share::WeChatFamily);
}

}  // namespace
