// The device token of this desktop, and the way it reaches the push bridge.

#include <sys/stat.h>

#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "app/system_event_relays.h"
#include "platform/foundation/log.h"
#include "platform/push/device_token_registrar.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using push::DeviceTokenRegistrar;

// Reads the whole file as text. If the file cannot be opened, the stream is failed and the result
// is empty, so a comparison against the expected contents fails rather than throws.
std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PushRegistrarTest : public PushTest {};

// Asking twice for the same directory must return the stored token, while a fresh directory must
// get its own. This shows the token belongs to the data directory and not to the process.
TEST_F(PushRegistrarTest, TheTokenIsMadeOncePerDataDirectoryKeptPrivateAndReadBack) {
  const testsupport::TempDirectory other("push-token");
  std::string problem;
  const auto first = DeviceTokenRegistrar::deviceToken(root(), problem);
  const auto again = DeviceTokenRegistrar::deviceToken(root(), problem);
  const auto elsewhere = DeviceTokenRegistrar::deviceToken(other.path(), problem);
  // `problem` is filled with the reason when a call returns no token, and it is printed only if
  // the assertion fails.
  ASSERT_TRUE(first && again && elsewhere) << problem;
  EXPECT_EQ(first->size(), 32u);
  EXPECT_EQ(*again, *first);
  EXPECT_NE(*elsewhere, *first);

  const auto file = root() / push::kDeviceTokenFileName;
  // The file holds the token's text form followed by exactly one newline.
  EXPECT_EQ(fileText(file), app::deviceTokenText(*first) + "\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Only the permission bits are compared; 0600 means read and write for the owner and nothing for
  // anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PushRegistrarTest, AFileThatHoldsNoTokenIsReplacedWithALogLine) {
  // None of these holds a token: an empty file, non-hex text, a hex string that is too short, and
  // a line of the right length whose first two characters are not hex.
  for (const char* content : {"", "xyz", "0011", "zz112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n"}) {
    SCOPED_TRACE(content);
    // The temporary stream is flushed and closed at the end of this statement, so the bad content
    // is on disk before `deviceToken` reads it.
    std::ofstream(root() / push::kDeviceTokenFileName) << content;
    platform::LogCapture log;
    std::string problem;
    const auto token = DeviceTokenRegistrar::deviceToken(root(), problem);
    ASSERT_TRUE(token) << problem;
    // The rejection produces exactly one log line, and that line names the file's full path.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"push: " + (root() / push::kDeviceTokenFileName).string() +
                                                    " holds no device token; a new one is made"});
    // The bad content is overwritten with the newly made token, in the same one-line form as in
    // the first test.
    EXPECT_EQ(fileText(root() / push::kDeviceTokenFileName), app::deviceTokenText(*token) + "\n");
  }
}

TEST_F(PushRegistrarTest, ARegistrationIsAnsweredOnALaterTurnAndTheTokenTextReachesTheRelays) {
  platform::Application& application = platform::Application::shared();
  application.setRemoteNotificationRegistrar(std::make_shared<DeviceTokenRegistrar>());
  application.setDelegate(app::AppDelegate::create());
  std::vector<std::string> posted;
  // The observation lives as long as this variable, and each posted object is copied into
  // `posted`.
  auto observation = platform::NotificationCenter::defaultCenter().observe(
      app::kRemoteTokenNotification, [&](const platform::Notification& n) { posted.push_back(*n.objectAs<std::string>()); });

  application.registerForRemoteNotifications();
  application.registerForRemoteNotificationTypes(7);
  // Neither registration call answers synchronously; the token is posted only when the main queue
  // turns.
  EXPECT_TRUE(posted.empty());
  platform::runMainUntilIdle();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_TRUE(std::regex_match(posted[0], std::regex("[0-9a-f]{64}"))) << posted[0];
  // Both registration calls receive the same token text.
  EXPECT_EQ(posted[1], posted[0]);
  // The answer also wrote the token file in the application's own data directory, which the
  // fixture placed inside the test's temporary root.
  EXPECT_EQ(fileText(platform::AppDirectories::dataDirectory() / push::kDeviceTokenFileName), posted[0] + "\n");
}

}  // namespace
