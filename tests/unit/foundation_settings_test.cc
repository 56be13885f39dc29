/*
 * Tests Settings, which loads settings.json from the main bundle and answers each lookup from a
 * code override first, then an environment variable, then the file. The fixture points the main
 * bundle at a temporary directory and restores it afterwards, so each test writes its own
 * settings.json. Other tests cover numbers read from texts, one log line for a bad file, and range
 * checks on screen sizes. Device defaults and the data and cache directories are checked too.
 */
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
  // The previous path is saved before switching, so TearDown can restore it for later tests.
  void SetUp() override {
    previousBundle_ = Bundle::main().resourcePath();
    Bundle::setMainBundlePath(bundle_.path());
  }
  void TearDown() override { Bundle::setMainBundlePath(previousBundle_); }

  TempDirectory bundle_;

 private:
  std::filesystem::path previousBundle_;
};


// The environment is read at lookup time, not at load(): setting the variable after load() still
// takes effect. Leaving its scope brings the file value back, and clearOverrides removes only code
// overrides.
TEST_F(SettingsTest, CodeOverridesTheEnvironmentWhichOverridesTheFile) {
  bundle_.write("settings.json", R"({"app_server_url": "http://file", "other": 1})");
  Settings settings;
  settings.load();
  EXPECT_EQ(settings.string(kSettingAppServerURL), "http://file");
  {
    // The variable name is the key in upper case behind a fixed prefix, as screen_height is read
    // from the matching SCREEN_HEIGHT variable.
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

// A number may come from a JSON number or from a text that parses entirely as one. "12px", an
// empty text and a missing key all give the fallback.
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
  // 100000 levels is beyond the reader's depth limit, so this third file fails like the unparsable
  // one and the array that is not an object.
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  for (const std::string& text : {std::string("{not json"), std::string("[1, 2]"), deep}) {
    bundle_.write("settings.json", text);
    // A new Settings object and capture each round, so exactly one line is logged for that file
    // alone.
    Settings settings;
    LogCapture capture;
    settings.load();
    ASSERT_EQ(capture.lines().size(), 1U) << text.substr(0, 20);
    EXPECT_NE(capture.lines()[0].find("settings.json"), std::string::npos);
    EXPECT_EQ(settings.string("app_server_url", "fallback"), "fallback");
  }
}

// outOfRange() checks both screen sizes, from whatever source wins, for a number from 100 to 8192
// inclusive. Unset or empty counts as accepted, and a fraction in range passes. Text that is not a
// number, nan, inf, zero and negatives are refused. A refusal names the setting, quotes the value,
// and names the variable to set.
TEST_F(SettingsTest, AScreenSizeOutsideItsRangeIsNamedWithItsValueAndTheWayOut) {
  bundle_.write("settings.json", R"({"screen_width": 375, "screen_height": 667})");
  Settings settings;
  settings.load();
  struct Case {
    const char* variable;
    std::optional<std::string> value;  // nothing: the variable is unset
    std::string refusal;               // empty: accepted
  };
  const std::string heightRange = "not a number of points from 100 to 8192: set HYBRIDAPP_SCREEN_HEIGHT";
  const std::string widthRange = "not a number of points from 100 to 8192: set HYBRIDAPP_SCREEN_WIDTH";
  const Case cases[] = {
      {"HYBRIDAPP_SCREEN_HEIGHT", std::nullopt, ""},
      {"HYBRIDAPP_SCREEN_HEIGHT", "100", ""},
      {"HYBRIDAPP_SCREEN_HEIGHT", "8192", ""},
      {"HYBRIDAPP_SCREEN_HEIGHT", "812.5", ""},
      {"HYBRIDAPP_SCREEN_HEIGHT", "", ""},
      {"HYBRIDAPP_SCREEN_HEIGHT", "99999999", "the setting screen_height is \"99999999\", " + heightRange},
      {"HYBRIDAPP_SCREEN_HEIGHT", "8192.5", "the setting screen_height is \"8192.5\", " + heightRange},
      {"HYBRIDAPP_SCREEN_HEIGHT", "99", "the setting screen_height is \"99\", " + heightRange},
      {"HYBRIDAPP_SCREEN_WIDTH", "1e308", "the setting screen_width is \"1e308\", " + widthRange},
      {"HYBRIDAPP_SCREEN_WIDTH", "-375", "the setting screen_width is \"-375\", " + widthRange},
      {"HYBRIDAPP_SCREEN_WIDTH", "0", "the setting screen_width is \"0\", " + widthRange},
      {"HYBRIDAPP_SCREEN_WIDTH", "nan", "the setting screen_width is \"nan\", " + widthRange},
      {"HYBRIDAPP_SCREEN_WIDTH", "inf", "the setting screen_width is \"inf\", " + widthRange},
      {"HYBRIDAPP_SCREEN_WIDTH", "wide", "the setting screen_width is \"wide\", " + widthRange},
      {"HYBRIDAPP_SCREEN_WIDTH", "375px", "the setting screen_width is \"375px\", " + widthRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value.value_or("(unset)"));
    // A nullopt value unsets the variable for the scope.
    ScopedEnvironment env(c.variable, c.value);
    const std::optional<std::string> refusal = settings.outOfRange();
    if (c.refusal.empty()) {
      EXPECT_EQ(refusal, std::nullopt);
    } else {
      ASSERT_TRUE(refusal.has_value());
      // Only the start is fixed here; the line must also have no newline, so it stays one log
      // line.
      EXPECT_TRUE(refusal->starts_with(c.refusal)) << *refusal;
      EXPECT_EQ(refusal->find('\n'), std::string::npos) << *refusal;
    }
  }

  {
    // A huge value from outside is summarised, so the refusal stays one bounded line.
    ScopedEnvironment huge("HYBRIDAPP_SCREEN_WIDTH", std::string(100000, '9'));
    const std::optional<std::string> refusal = settings.outOfRange();
    ASSERT_TRUE(refusal.has_value());
    EXPECT_LT(refusal->size(), 1000u);
  }
  // The file's own values are checked as well.
  bundle_.write("settings.json", R"({"screen_width": 375, "screen_height": 1e9})");
  Settings fromFile;
  fromFile.load();
  ASSERT_TRUE(fromFile.outOfRange().has_value());
  // The file's 1e9 is shown as 1000000000.
  EXPECT_TRUE(fromFile.outOfRange()->starts_with("the setting screen_height is \"1000000000")) << *fromFile.outOfRange();
}

TEST(Device, SystemVersionIsASettingBefore9ByDefault) {
  // Unset so the default is used, not a value from the machine running the tests.
  ScopedEnvironment env("HYBRIDAPP_SYSTEM_VERSION", std::nullopt);
  const std::string version = Device::current().systemVersion();
  EXPECT_LT(std::stod(version), 9.0) << version;
  Settings::shared().setOverride(kSettingSystemVersion, "9.3");
  EXPECT_EQ(Device::current().systemVersion(), "9.3");
  // The shared settings are process-wide, so the override is cleared for later tests.
  Settings::shared().clearOverrides();
  EXPECT_EQ(Device::current().model(), "Linux");
}

TEST(AppDirectories, UseTheRootWhenSetAndXDGOtherwise) {
  TempDirectory root;
  // With a root set, data and cache are subdirectories of it, created on first use.
  AppDirectories::setRoot(root.path());
  EXPECT_EQ(AppDirectories::dataDirectory(), root.path() / "data");
  EXPECT_EQ(AppDirectories::cacheDirectory(), root.path() / "cache");
  EXPECT_TRUE(std::filesystem::is_directory(root.path() / "data"));
  EXPECT_TRUE(std::filesystem::is_directory(root.path() / "cache"));
  AppDirectories::reset();

  TempDirectory xdg;
  // After reset() the XDG variables decide, each with an app subdirectory that is also created.
  ScopedEnvironment data("XDG_DATA_HOME", (xdg.path() / "share").string());
  ScopedEnvironment cache("XDG_CACHE_HOME", (xdg.path() / "cache").string());
  EXPECT_EQ(AppDirectories::dataDirectory(), xdg.path() / "share" / "hybridapp");
  EXPECT_EQ(AppDirectories::cacheDirectory(), xdg.path() / "cache" / "hybridapp");
  EXPECT_TRUE(std::filesystem::is_directory(xdg.path() / "share" / "hybridapp"));
}

}  // namespace
