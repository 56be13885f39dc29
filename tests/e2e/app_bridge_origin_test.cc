// Only the application's own page reaches its services. A frame of another origin inside the page (here
// a page of the development server framed by a file of the application's) sees the bridge's message
// handler and posts calls to it; they are refused with one log line and get no answer, while the top
// page's own call goes through.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/app_environment.h"
#include "tests/e2e/app_fixture.h"
#include "tests/support/temp_directory.h"
#include "tools/devserver/dev_server.h"

namespace e2e {
namespace {

constexpr const char* kRefusal = "ERROR: bridge message refused:";

class BridgeOriginTest : public LaunchedAppTest {
 protected:
  testsupport::TempDirectory pages_{"origin"};
};

TEST_F(BridgeOriginTest, AFrameOfAnotherOriginIsRefusedWhileTheTopPageIsAnswered) {
  ASSERT_TRUE(pages_.ok());
  const std::string frameURL = AppEnvironment::serverURL() + devserver::kPathBridgeProbe;
  // The top page notes every answer the native side hands to its bridge and what the frame reports.
  const std::string html =
      "<!DOCTYPE html><html><head><title>framing</title></head><body><script>"
      "window.answeredIds = [];"
      "var original = window.bridge.callbackFromNative;"
      "window.bridge.callbackFromNative = function (id) {"
      "  window.answeredIds.push(id); return original.apply(this, arguments); };"
      "window.addEventListener('message', function (e) {"
      "  if (e.data && e.data.probe === 'bridge-frame') window.probeResult = e.data; });"
      "</script><iframe src=" + nlohmann::json(frameURL).dump() + "></iframe></body></html>";
  const platform::URL top = platform::URL::fileURL(pages_.write("framing.html", html).string());
  webView().loadRequest(platform::URLRequest(top));

  ASSERT_TRUE(waitForPage("window.probeResult !== undefined"));
  const nlohmann::json probe = nlohmann::json::parse(evaluate("JSON.stringify(window.probeResult)").value_or(""));
  // The frame could post both calls; nothing came back to it.
  EXPECT_EQ(probe.value("posted", 0), 2) << probe;
  EXPECT_EQ(probe.value("replies", nlohmann::json()), nlohmann::json::parse("[null, null]")) << probe;

  evaluate("window.bridge.exec(function () { window.own = 'ok'; }, function () { window.own = 'failed'; },"
           " 'Device', 'getDeviceInfo', []); true");
  ASSERT_TRUE(waitForPage("window.own !== undefined"));
  EXPECT_EQ(evaluate("window.own"), "ok");
  const nlohmann::json answered = nlohmann::json::parse(evaluate("JSON.stringify(window.answeredIds)").value_or(""));
  ASSERT_EQ(answered.size(), 1u) << answered;
  EXPECT_TRUE(answered[0].get<std::string>().starts_with("Device")) << answered;

  const auto lines = log_.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with(kRefusal); }),
            1)
      << testing::PrintToString(lines);
}

}  // namespace
}  // namespace e2e
