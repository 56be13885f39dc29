#include <gtest/gtest.h>

#include "foundation_test_support.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/device.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"

using namespace platform;
using foundation_test::ScopedEnvironment;
using foundation_test::TempDirectory;

namespace {

// Points the main bundle at a temporary one for the test, and back afterwards.
class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    previousBundle_ = Bundle::main().resourcePath();
    Bundle::setMainBundlePath(bundle_.path());
  }
  void TearDown() override { Bundle::setMainBundlePath(previousBundle_); }

  TempDirectory bundle_;

 private:
  std::filesystem::path previousBundle_;
};


TEST_F(SettingsTest, CodeOverridesTheEnvironmentWhichOverridesTheFile) {
  bundle_.write("settings.json", R"({"app_server_url": "http://file", "other": 1})");
  Settings settings;
  settings.load();
  EXPECT_EQ(settings.string(kSettingAppServerURL), "http://file");
  {
    ScopedEnvironment env("HYBRIDAPP_APP_SERVER_URL", "http://env");
    EXPECT_EQ(settings.string(kSettingAppServerURL), "http://env");
    settings.setOverride(kSettingAppServerURL, "http://code");
    EXPECT_EQ(settings.string(kSettingAppServerURL), "http://code");
    settings.clearOverrides();
    EXPECT_EQ(settings.string(kSettingAppServerURL), "http://env");
  }
  EXPECT_EQ(settings.string(kSettingAppServerURL), "http://file");
  EXPECT_EQ(settings.string("absent", "fallback"), "fallback");
}

TEST_F(SettingsTest, NumbersComeFromNumbersAndFromTexts) {
  bundle_.write("settings.json",
                R"({"screen_width": 375, "ratio": "12.5", "bad": "12px", "flag": true, "blank": ""})");
  Settings settings;
  settings.load();
  ScopedEnvironment env("HYBRIDAPP_SCREEN_HEIGHT", "667");
  struct Case {
    std::string key;
    double expected;
  };
  const std::vector<Case> cases = {
      {"screen_width", 375}, {"screen_height", 667}, {"ratio", 12.5},
      {"bad", -1},           {"blank", -1},          {"absent", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(settings.number(c.key, -1), c.expected) << c.key;
}

TEST_F(SettingsTest, ABadFileLogsOneLineAndGivesNoSettings) {
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  for (const std::string& text : {std::string("{not json"), std::string("[1, 2]"), deep}) {
    bundle_.write("settings.json", text);
    Settings settings;
    LogCapture capture;
    settings.load();
    ASSERT_EQ(capture.lines().size(), 1U) << text.substr(0, 20);
    EXPECT_NE(capture.lines()[0].find("settings.json"), std::string::npos);
    EXPECT_EQ(settings.string("app_server_url", "fallback"), "fallback");
  }
}

TEST(Device, SystemVersionIsASettingBefore9ByDefault) {
  ScopedEnvironment env("HYBRIDAPP_SYSTEM_VERSION", std::nullopt);
  const std::string version = Device::current().systemVersion();
  EXPECT_LT(std::stod(version), 9.0) << version;
  Settings::shared().setOverride(kSettingSystemVersion, "9.3");
  EXPECT_EQ(Device::current().systemVersion(), "9.3");
  Settings::shared().clearOverrides();
  EXPECT_EQ(Device::current().model(), "Linux");
}

TEST(AppDirectories, UseTheRootWhenSetAndXDGOtherwise) {
  TempDirectory root;
  AppDirectories::setRoot(root.path());
  EXPECT_EQ(AppDirectories::dataDirectory(), root.path() / "data");
  EXPECT_EQ(AppDirectories::cacheDirectory(), root.path() / "cache");
  EXPECT_TRUE(std::filesystem::is_directory(root.path() / "data"));
  EXPECT_TRUE(std::filesystem::is_directory(root.path() / "cache"));
  AppDirectories::reset();

  TempDirectory xdg;
  ScopedEnvironment data("XDG_DATA_HOME", (xdg.path() / "share").string());
  ScopedEnvironment cache("XDG_CACHE_HOME", (xdg.path() / "cache").string());
  EXPECT_EQ(AppDirectories::dataDirectory(), xdg.path() / "share" / "hybridapp");
  EXPECT_EQ(AppDirectories::cacheDirectory(), xdg.path() / "cache" / "hybridapp");
  EXPECT_TRUE(std::filesystem::is_directory(xdg.path() / "share" / "hybridapp"));
}

}  // namespace
