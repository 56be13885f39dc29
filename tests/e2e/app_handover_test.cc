// A later start of the application with a URL, as the desktop makes one (xdg-open of a hybridapp://
// link): the built application, started as a second process, hands the URL over the session bus to the
// application running in this process, whose page then shows it. The test process runs on a session
// bus of its own (dbus-run-session), so the hand-over cannot reach another test's application.

#include <unistd.h>

#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_delegate.h"
#include "app/desktop_application.h"
#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/shell/notifications.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/application.h"
#include "tests/e2e/app_fixture.h"
#include "tests/e2e/child_process.h"

namespace e2e {
namespace {

TEST(HandOver, AURLOfALaterStartReachesTheRunningApplicationsPageOverTheSessionBus) {
  ASSERT_TRUE(g_getenv("DBUS_SESSION_BUS_ADDRESS")) << "run under dbus-run-session (ctest does)";
  const std::string id = "org.example.hybridapp.e2e.p" + std::to_string(getpid());
  platform::Settings::shared().setOverride(platform::kSettingApplicationId, id);
  const std::string url = "hybridapp://opened/path?name=value&other=%22quoted%22";
  platform::LogCapture log;
  const int status = runOnTheDesktop([&](app::DesktopApplication& application) {
    platform::WebView* view = application.delegate()->viewController()->webView().get();
    std::string error;
    auto later = ChildProcess::start({HYBRIDAPP_TEST_APP_BINARY, "--bundle", HYBRIDAPP_TEST_BUNDLE, url},
                                     {{"HYBRIDAPP_APPLICATION_ID", id}}, error);
    ASSERT_TRUE(later) << error;
    ASSERT_TRUE(later->waitForExit(kTimeout)) << "the later start did not end\n" << later->transcript();
    EXPECT_EQ(later->exitCode(), 0) << later->transcript();

    EXPECT_TRUE(waitForPage(*view, "document.getElementById('opened-url').textContent === " +
                                       nlohmann::json(url).dump()))
        << evaluate(*view, "document.getElementById('opened-url').textContent").value_or("(nothing)");
    EXPECT_TRUE(log.contains("opened URL handed over by a later start: " + url));
    // The credentials request has been answered, so its completion no longer holds the delegate.
    EXPECT_TRUE(platform::runMainUntil([&] { return log.contains("200"); }, kTimeout));
  });
  EXPECT_EQ(status, 0);
  platform::Application::shared().reset();
  platform::runMainUntilIdle();
}

}  // namespace
}  // namespace e2e
