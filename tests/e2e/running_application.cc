/*
 * Runs the application in-process for end-to-end tests, or starts it again as a separate process.
 * runDesktopApplication builds a DesktopApplication over a fresh GApplication. Its didLaunch hook
 * waits for the first page, hands the application and its web view to the caller, then quits.
 * Afterwards it drops the shared application and drains the main queue. runLaterStart launches the
 * built binary with the test bundle and an application id, and expects a prompt zero exit.
 */
#include "tests/e2e/running_application.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/shell/notifications.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/application.h"
#include "tests/e2e/app_fixture.h"
#include "tests/e2e/child_process.h"

namespace e2e {

int runDesktopApplication(const std::function<void(app::DesktopApplication&, platform::WebView&)>& whileRunning) {
  bool firstPage = false;
  // The observer is registered before the application exists, so a start page that loads during
  // run() still sets firstPage.
  const platform::Observation pageDidLoad = platform::NotificationCenter::defaultCenter().observe(
      shell::kPageDidLoadNotification, [&](const platform::Notification&) { firstPage = true; });
  platform::GObjectPtr<GApplication> running(g_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS));
  app::DesktopApplication::Hooks hooks;
  hooks.installFace = [] { return true; };  // the test environment installed the GTK face
  hooks.didLaunch = [&](app::DesktopApplication& application) {
    // The hold keeps the GApplication from exiting on its own while the hook waits.
    g_application_hold(application.gApplication());
    // ASSERT_TRUE returns only from this inner lambda, so a timed-out wait skips whileRunning but
    // still reaches quit().
    [&] {
      ASSERT_TRUE(platform::runMainUntil([&] { return firstPage; }, kTimeout)) << "the start page did not finish";
      whileRunning(application, *application.delegate()->viewController()->webView());
    }();
    application.quit();
  };
  app::DesktopApplication application(running.get(), HYBRIDAPP_TEST_BUNDLE, std::move(hooks));
  char name[] = "app_e2e_tests";
  char* argv[] = {name, nullptr};
  const int status = application.run(1, argv);
  platform::Application::shared().reset();
  platform::runMainUntilIdle();
  return status;
}

void runLaterStart(const std::vector<std::string>& arguments, const std::string& id) {
  std::vector<std::string> command = {HYBRIDAPP_TEST_APP_BINARY, "--bundle", HYBRIDAPP_TEST_BUNDLE};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::string error;
  auto later = ChildProcess::start(command, {{"HYBRIDAPP_APPLICATION_ID", id}}, error);
  ASSERT_TRUE(later) << error;
  ASSERT_TRUE(later->waitForExit(kTimeout)) << "the later start did not end\n" << later->transcript();
  EXPECT_EQ(later->exitCode(), 0) << later->transcript();
}

}  // namespace e2e
