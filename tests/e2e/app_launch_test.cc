// The application launched in-process as its entry launches it: the demo page loads and is painted
// black, bridge calls go from the page to the native services and back, and the sharing credentials
// come from the development server.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/sharing_credentials.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/settings.h"
#include "platform/share/share_library.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/application.h"
#include "tests/e2e/app_environment.h"
#include "tests/e2e/app_fixture.h"

namespace e2e {
namespace {

using LaunchTest = LaunchedAppTest;

// The demo page lists each answer as "<label> ✓ <message as JSON>" (✗ for a failure), newest first.
constexpr const char* kFirstAnswer = "document.querySelector('#answers li')";

// The launch fixture has already loaded the start page; this checks the web view's own background
// colour, the page's title and that the page came from the bundle's www directory on disk rather
// than from a server.
TEST_F(LaunchTest, StartPageLoadsWithTheBridgeAndIsPaintedBlack) {
  EXPECT_EQ(webView().backgroundColor(), platform::Color::black());
  EXPECT_EQ(evaluate("document.title"), "HybridApp demo");
  const std::optional<std::string> location = evaluate("location.href");
  ASSERT_TRUE(location);
  EXPECT_EQ(location->rfind("file://", 0), 0u) << *location;
  EXPECT_TRUE(location->ends_with("/bundle/www/index.html")) << *location;
  EXPECT_EQ(evaluate("document.querySelector('#device-info') !== null"), "true");
  // The page's own script ran, and the injected bridge told it that it is ready.
  EXPECT_TRUE(waitForPage("document.getElementById('status').textContent === 'Native bridge ready.'"));
  // The && chain yields the typeof string only when nativeBridge is exactly true; otherwise it
  // evaluates to false and the comparison with "function" fails.
  EXPECT_EQ(evaluate("window.bridge.nativeBridge === true && typeof window.handleOpenURL"), "function");
}

// Answer statuses are recorded before the click, so window.e2eStatuses holds the statuses of this
// one bridge call and nothing earlier.
TEST_F(LaunchTest, BridgeCallRoundTripsToTheDeviceService) {
  recordAnswerStatuses();
  // The script ends with "true" so that its value is a plain boolean rather than the click's
  // undefined.
  evaluate("document.getElementById('device-info').click(); true");
  // The answer list is filled only after the native round trip, so the test waits for its first
  // item to appear instead of reading it at once.
  ASSERT_TRUE(waitForPage(std::string(kFirstAnswer) + " !== null"));

  EXPECT_EQ(evaluate(std::string(kFirstAnswer) + ".className"), "ok");
  const std::optional<std::string> text = evaluate(std::string(kFirstAnswer) + ".textContent");
  ASSERT_TRUE(text);
  const std::string prefix = "device information ✓ ";
  ASSERT_EQ(text->rfind(prefix, 0), 0u) << *text;
  // With no callback and exceptions turned off, malformed text gives a discarded value instead of
  // a throw, so the is_object check below fails and prints the text.
  const nlohmann::json answer = nlohmann::json::parse(text->substr(prefix.size()), nullptr, false);
  ASSERT_TRUE(answer.is_object()) << *text;
  EXPECT_EQ(answer.value("platform", ""), "Linux");
  // The device service's version must equal the system version held in the shared settings.
  EXPECT_EQ(answer.value("version", ""), platform::Settings::shared().string(platform::kSettingSystemVersion));

  // Each recorded status is a pair: a callback id that begins with the service's name, and a
  // number. This test expects 1 for the device answer; the next test expects 2 for a missing
  // class.
  const nlohmann::json statuses = nlohmann::json::parse(evaluate("JSON.stringify(window.e2eStatuses)").value_or(""));
  ASSERT_EQ(statuses.size(), 1u) << statuses;
  EXPECT_TRUE(statuses[0][0].get<std::string>().starts_with("Device")) << statuses;
  EXPECT_EQ(statuses[0][1], 1) << statuses;
}

TEST_F(LaunchTest, UnknownServiceAnswersTheFailureCallbackWithClassNotFound) {
  recordAnswerStatuses();
  evaluate("document.getElementById('unknown-service').click(); true");
  ASSERT_TRUE(waitForPage(std::string(kFirstAnswer) + " !== null"));

  EXPECT_EQ(evaluate(std::string(kFirstAnswer) + ".className"), "fail");
  // The failure message is written as JSON after the cross, which is why it keeps its quotes.
  EXPECT_EQ(evaluate(std::string(kFirstAnswer) + ".textContent"), "missing service ✗ \"Class not found\"");
  const nlohmann::json statuses = nlohmann::json::parse(evaluate("JSON.stringify(window.e2eStatuses)").value_or(""));
  ASSERT_EQ(statuses.size(), 1u) << statuses;
  EXPECT_TRUE(statuses[0][0].get<std::string>().starts_with("NoSuchService")) << statuses;
  EXPECT_EQ(statuses[0][1], 2) << statuses;

  // The page goes on working after the failure.
  evaluate("document.getElementById('device-info').click(); true");
  // The newest answer is listed first, so this wait sees the second call's success rather than the
  // earlier failure.
  EXPECT_TRUE(waitForPage(std::string(kFirstAnswer) + ".className === 'ok'"));
}

TEST_F(LaunchTest, CredentialsFromTheServerConfigureTheThreeFamilies) {
  // Registration follows the server's answer on a later turn of the main loop, so the loop is run
  // until it happens or the timeout passes.
  ASSERT_TRUE(platform::runMainUntil([] { return share::ShareLibrary::isRegistered(); }, kTimeout))
      << "the sharing library was not registered";
  // The expectations take their values from the same data the development server sends.
  const nlohmann::json& credentials = AppEnvironment::devData().at("credentials");
  const auto text = [&](const char* key) { return credentials.at(key).get<std::string>(); };

  // The request reached the in-process server, and the application logged its answer without the
  // secret.
  const std::vector<std::string> lines = log_.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("devserver: POST /shareappid "); }));
  EXPECT_TRUE(log_.contains("200"));
  EXPECT_TRUE(log_.contains("wechat: " + text(app::kCredentialWeChat)));
  // The key appears in the log only by its length. For example, a 32-character key is shown as
  // "<hidden, 32 characters>".
  EXPECT_TRUE(log_.contains("wechatkey: <hidden, " + std::to_string(text(app::kCredentialWeChatKey).size()) +
                            " characters>"));
  // Every captured line is scanned, so the secret may not appear anywhere in the log.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(text(app::kCredentialWeChatKey)), std::string::npos) << "secret in the log: " << line;
  }

  EXPECT_EQ(share::ShareLibrary::appKey(), platform::Settings::shared().string(platform::kSettingShareAppKey));
  // Each case gives the exact map of values expected for one family, so an extra key or a missing
  // key fails the comparison.
  struct Case {
    int family;
    std::map<std::string, std::string> values;
  };
  const std::string redirect = platform::Settings::shared().string(platform::kSettingWeiboRedirectURL);
  const std::vector<Case> cases = {
      {share::QQFamily,
       {{share::kConfigAppId, text(app::kCredentialQQ)},
        {share::kConfigAppKey, text(app::kCredentialQQKey)},
        {share::kConfigAuthType, "both"}}},
      {share::WeChatFamily,
       {{share::kConfigAppId, text(app::kCredentialWeChat)},
        {share::kConfigAppSecret, text(app::kCredentialWeChatKey)}}},
      {share::SinaWeibo,
       {{share::kConfigAppKey, text(app::kCredentialSinaWeibo)},
        {share::kConfigAppSecret, text(app::kCredentialSinaWeiboKey)},
        {share::kConfigRedirectUri, redirect},
        {share::kConfigAuthType, "both"}}},
  };
  for (const Case& c : cases) {
    const std::optional<share::FamilyConfiguration> configuration = share::ShareLibrary::configuration(c.family);
    ASSERT_TRUE(configuration) << "family " << c.family;
    EXPECT_EQ(configuration->values(), c.values) << "family " << c.family;
    // A family that is configured but not linked also fails.
    EXPECT_TRUE(share::ShareLibrary::isLinked(c.family)) << "family " << c.family;
  }
}

}  // namespace
}  // namespace e2e
