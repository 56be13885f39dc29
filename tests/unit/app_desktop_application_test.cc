// The application on the desktop through GApplication, headless: the command line, the launch with a
// URL that started it, and URLs that a later start hands to the running instance. Each test runs a
// GApplication of its own id, so no test hands over to another or to a running application. (The
// hand-over between two processes over the session bus is proven end to end.)

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "app/desktop_application.h"
#include "app_test_support.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/shell/notifications.h"
#include "platform/shell/web_host_view_controller.h"

using namespace std::chrono_literals;

namespace {

// What GLib prints (help, option errors) goes to these while a test runs.
std::string printed;
std::string printedErrors;

// Each test gets a unique application id, GLib's print output is redirected into the two strings
// above, and opened-URL notifications are collected in openedURLs. Fields that the hooks fill in
// (delegate, options, presented) let a test inspect the application after run returns.
class DesktopApplicationTest : public testing::Test {
 protected:
  void SetUp() override {
    // Static across tests, so the pid plus a rising count gives each application a distinct id,
    // both within this process and across processes.
    static std::atomic<int> counter = 0;
    platform::Settings::shared().setOverride(
        platform::kSettingApplicationId,
        "org.example.hybridapp.test.p" + std::to_string(getpid()) + "n" + std::to_string(++counter));
    printed.clear();
    printedErrors.clear();
    // The previous handlers are kept so that TearDown can restore them; otherwise later output
    // would keep landing in these strings.
    previousPrint_ = g_set_print_handler([](const gchar* text) { printed += text; });
    previousPrintErr_ = g_set_printerr_handler([](const gchar* text) { printedErrors += text; });
    // The observation lives as long as the fixture; a notification whose object is not a URL is
    // ignored.
    opened_ = platform::NotificationCenter::defaultCenter().observe(
        shell::kOpenURLNotification, [this](const platform::Notification& notification) {
          if (const auto* url = notification.objectAs<platform::URL>()) openedURLs.push_back(url->absoluteString());
        });
  }
  void TearDown() override {
    g_set_print_handler(previousPrint_);
    g_set_printerr_handler(previousPrintErr_);
  }

  // Runs a new application with `arguments` after the program name; `didLaunch` runs once it has
  // launched. The application stays running until something quits it.
  int run(std::vector<std::string> arguments, std::function<void(app::DesktopApplication&)> didLaunch = {}) {
    // No id is given here; the id comes through the settings override, as the "not an id" case
    // shows by making the start fail.
    platform::GObjectPtr<GApplication> application(g_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS));
    app::DesktopApplication::Hooks hooks;
    // installFace reports faceStarts; the no-face test sets it to false to make the start fail.
    hooks.installFace = [this] { return faceStarts; };
    hooks.didLaunch = [&](app::DesktopApplication& launched) {
      // The hold keeps the application running after launch until something calls quit, such as
      // --exit-after or a test's own quit.
      g_application_hold(launched.gApplication());
      delegate = launched.delegate();
      options = launched.options();
      if (didLaunch) didLaunch(launched);
    };
    // Counts each time the application is brought to the front.
    hooks.present = [this] { ++presented; };
    app::DesktopApplication desktop(application.get(), app_.path() / "bundle", std::move(hooks));
    // argv points into the strings of arguments, so arguments must outlive run; the trailing null
    // ends the array as C requires.
    arguments.insert(arguments.begin(), "hybridapp");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return desktop.run(static_cast<int>(arguments.size()), argv.data());
  }

  // Declared before app_ because app_ takes the server's URL when it is constructed, and members
  // are built in declaration order.
  foundation_test::LoopbackServer server;
  apptest::TempApp app_{server.url("")};
  apptest::NotingEngineFactory engines;
  bool faceStarts = true;
  int presented = 0;
  std::shared_ptr<app::AppDelegate> delegate;
  app::StartOptions options;
  std::vector<std::string> openedURLs;

 private:
  GPrintFunc previousPrint_ = nullptr;
  GPrintFunc previousPrintErr_ = nullptr;
  platform::Observation opened_;
};

TEST_F(DesktopApplicationTest, ReadsEveryOptionLaunchesWithTheURLThatStartedItAndQuitsOnTime) {
  server.route("/shareappid", {200, "{}"});
  const foundation_test::TempDirectory data;
  // Taken before run, so the elapsed time covers the whole run and shows that --exit-after 0.3 did
  // not quit early.
  const auto started = std::chrono::steady_clock::now();
  const int status = run({"--bundle", (app_.path() / "bundle").string(), "--data-dir", data.path().string(),
                          "--server", server.url("/other"), "--screenshot", "/tmp/shot.png", "--screenshot-delay", "1.5",
                          "--exit-after", "0.3", "hybridapp://started/it?x=1"});
  EXPECT_EQ(status, 0) << printedErrors;
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms) << "quit before its time";

  ASSERT_TRUE(delegate) << "it did not launch";
  EXPECT_TRUE(delegate->viewController()->isViewLoaded());
  EXPECT_EQ(options.bundle, (app_.path() / "bundle").string());
  EXPECT_EQ(options.dataDir, data.path().string());
  EXPECT_EQ(options.screenshot, "/tmp/shot.png");
  EXPECT_EQ(options.exitAfterSeconds, 0.3);
  EXPECT_EQ(options.screenshotDelaySeconds, 1.5);
  // The options take effect in the platform layer as well: the bundle's resource path, the data
  // directory's parent and the app server URL setting.
  EXPECT_EQ(platform::Bundle::main().resourcePath(), app_.path() / "bundle");
  EXPECT_EQ(platform::AppDirectories::dataDirectory().parent_path(), data.path());
  EXPECT_EQ(platform::Settings::shared().string(platform::kSettingAppServerURL), server.url("/other"));
  EXPECT_EQ(openedURLs, std::vector<std::string>{"hybridapp://started/it?x=1"});
}

TEST_F(DesktopApplicationTest, URLsOfALaterStartReachTheRunningApplicationAsOpenedURLs) {
  server.route("/shareappid", {200, "{}"});
  platform::LogCapture log;
  // No URL is given on the command line. The callback posts its work to the main queue, so it runs
  // once the loop is going, after launch.
  const int status = run({}, [](app::DesktopApplication& launched) {
    // What the running instance does when a later start's "open" arrives over the session bus.
    platform::dispatchAsyncMain([application = launched.gApplication()] {
      GFile* files[] = {g_file_new_for_uri("hybridapp://later/one?name=%22quoted%22"),
                        g_file_new_for_uri("https://example.com/two")};
      // Two files with an empty hint, each expected to arrive as one opened-URL notification in
      // order; the activate call is what the presented count below records.
      g_application_open(application, files, 2, "");
      g_application_activate(application);
      // g_file_new_for_uri returns references owned here, released once open and activate are done
      // with them.
      for (GFile* file : files) g_object_unref(file);
      // Quitting ends run with status 0 despite the hold taken in didLaunch.
      g_application_quit(application);
    });
  });
  EXPECT_EQ(status, 0) << printedErrors;
  ASSERT_TRUE(delegate);
  EXPECT_EQ(openedURLs, (std::vector<std::string>{"hybridapp://later/one?name=%22quoted%22", "https://example.com/two"}));
  EXPECT_TRUE(log.contains("opened URL handed over by a later start: hybridapp://later/one?name=%22quoted%22"));
  EXPECT_EQ(presented, 1) << "a later start without a URL brings the application to the front";
}

TEST_F(DesktopApplicationTest, RefusesWhatItCannotUseWithoutLaunching) {
  struct Case {
    std::vector<std::string> arguments;
    std::string applicationId;  // empty: the test's own
  };
  // Every case must fail before launch: delegate stays null and GLib's error output is a single
  // line.
  const std::vector<Case> cases = {
      {{"--bundle"}, ""},
      {{"--exit-after", "soon"}, ""},
      {{"--exit-after", "-1"}, ""},
      {{"--exit-after", "nan"}, ""},
      {{"--exit-after", "1e300"}, ""},
      {{"--screenshot-delay", "-1"}, ""},
      {{"--screenshot-delay", "inf"}, ""},
      {{"--frobnicate"}, ""},
      {{}, "not an id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments) + " " + c.applicationId);
    // An override replaces the unique id from SetUp for this case only.
    if (!c.applicationId.empty()) platform::Settings::shared().setOverride(platform::kSettingApplicationId, c.applicationId);
    printedErrors.clear();
    EXPECT_NE(run(c.arguments), 0);
    EXPECT_FALSE(delegate);
    EXPECT_FALSE(printedErrors.empty()) << "no message";
    // The only newline must be the last character, so the message is exactly one line.
    EXPECT_EQ(printedErrors.find('\n'), printedErrors.size() - 1) << "not one line: " << printedErrors;
  }
}

TEST_F(DesktopApplicationTest, HelpListsTheOptionsAndEnds) {
  // GLib prints the help and ends the process, as a command line tool does.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT runs this body in a child process. The print handler is switched to stderr there
  // because the death test matches its pattern against stderr, not against the fixture's strings.
  EXPECT_EXIT(
      {
        g_set_print_handler([](const gchar* text) { std::fputs(text, stderr); });
        run({"--help"});
      },
      testing::ExitedWithCode(0), "--bundle=DIR.*--data-dir=DIR.*--server=URL.*--screenshot=FILE.*--screenshot-delay=SECONDS.*"
      "--exit-after=SECONDS");
}

TEST_F(DesktopApplicationTest, WithoutAFaceTheStartEndsWithAnError) {
  faceStarts = false;
  platform::LogCapture log;
  // Status 1 without a launch: the delegate stays null and the URL from the command line is never
  // opened.
  EXPECT_EQ(run({"hybridapp://x"}), 1);
  EXPECT_FALSE(delegate);
  EXPECT_TRUE(openedURLs.empty());
  EXPECT_TRUE(log.contains("hybridapp: cannot open a display (run it under Xvfb with scripts/run)"));
}

}  // namespace
