// The built application and development server as a person starts them: the application fetches its
// credentials from a real server process, logs them without the secret, writes a screenshot that shows
// the demo page, quits on time, and a second start hands its URL to the first over the session bus and
// ends at once. Each test process has a session bus of its own (dbus-run-session), and each fixture its
// own application id.

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/main_queue.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/descendant_processes.h"
#include "tests/support/temp_directory.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 20s;
// How long a start that only hands its URL over may take, at most.
constexpr auto kHandoverTimeout = 30s;
// The --exit-after of a start that is to show its page: longer than kStartTimeout.
constexpr const char* kExitAfter = "25";
constexpr auto kExitAfterSeconds = 25s;
constexpr const char* kListeningPrefix = "listening on ";
// The demo page's header colour (#ff3b30), as the screenshot shows it.
constexpr int kHeaderRed[3] = {0xff, 0x3b, 0x30};

nlohmann::json devCredentials() {
  gchar* text = nullptr;
  if (!g_file_get_contents(HYBRIDAPP_TEST_DEV_DATA, &text, nullptr, nullptr)) return nullptr;
  nlohmann::json data = nlohmann::json::parse(text, nullptr, false);
  g_free(text);
  return data.is_object() && data.contains("credentials") ? data["credentials"] : nlohmann::json();
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class HybridAppBinaryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    // Nothing the children write lands in the user's home.
    environment_ = appEnvironment(root_.path(), "org.example.hybridapp.e2e.p" + std::to_string(getpid()));

    std::string error;
    server_ = ChildProcess::start(
        {HYBRIDAPP_TEST_DEVSERVER_BINARY, "--port", "0", "--data", HYBRIDAPP_TEST_DEV_DATA}, environment_, error);
    ASSERT_TRUE(server_) << error;
    ASSERT_TRUE(server_->waitForOutputLine([](const std::string& l) { return l.starts_with(kListeningPrefix); },
                                           kStartTimeout))
        << server_->transcript();
    for (const std::string& line : server_->outputLines()) {
      if (line.starts_with(kListeningPrefix)) serverURL_ = line.substr(std::string(kListeningPrefix).size());
    }
  }

  void TearDown() override {
    // Children still running are killed and awaited before their directory goes.
    apps_.clear();
    server_.reset();
    // The application's WebKit helpers, handed to this process when it ended, may still be writing
    // into its data directory.
    EXPECT_TRUE(awaitDescendants(20s)) << "helper processes of the application are still running";
    // The directory goes with the fixture, after this.
  }

  // nullptr when the application cannot be started.
  ChildProcess* startApp(std::vector<std::string> extra) {
    std::vector<std::string> argv = {HYBRIDAPP_TEST_APP_BINARY, "--bundle", HYBRIDAPP_TEST_BUNDLE, "--data-dir",
                                     (root_.path() / "app").string(), "--server", serverURL_};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::string error;
    std::unique_ptr<ChildProcess> app = ChildProcess::start(argv, environment_, error);
    EXPECT_TRUE(app) << error;
    if (!app) return nullptr;
    apps_.push_back(std::move(app));
    return apps_.back().get();
  }

  // Declared first, so that it goes last.
  testsupport::TempDirectory root_{"hybridapp-e2e"};
  std::map<std::string, std::string> environment_;
  std::unique_ptr<ChildProcess> server_;
  std::string serverURL_;
  std::vector<std::unique_ptr<ChildProcess>> apps_;
};

TEST_F(HybridAppBinaryTest, StartsFetchesCredentialsShowsThePageAndQuitsOnTime) {
  const nlohmann::json credentials = devCredentials();
  ASSERT_TRUE(credentials.is_object());
  const std::string appId = credentials.value("wechat", "");
  const std::string secret = credentials.value("wechatkey", "");
  ASSERT_FALSE(appId.empty());
  ASSERT_FALSE(secret.empty());

  const std::filesystem::path shot = root_.path() / "shot.png";
  const auto started = std::chrono::steady_clock::now();
  ChildProcess* startedApp = startApp({"--screenshot", shot.string(), "--exit-after", kExitAfter});
  ASSERT_NE(startedApp, nullptr);
  ChildProcess& app = *startedApp;
  // The time to quit counts from the launch: it is longer than the start may take, so that the page and
  // its screenshot come first however loaded the machine is.
  EXPECT_TRUE(app.waitForErrorLine([&](const std::string& l) { return l == "screenshot written to " + shot.string(); },
                                   kStartTimeout))
      << app.transcript();
  ASSERT_TRUE(app.waitForExit(kExitAfterSeconds + 20s)) << "still running\n" << app.transcript();
  const auto ran = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(app.exitCode(), 0) << app.transcript();
  EXPECT_GE(ran, kExitAfterSeconds) << "quit before its time";

  const std::vector<std::string>& lines = app.errorLines();
  EXPECT_TRUE(contains(lines, "200")) << app.transcript();
  EXPECT_TRUE(contains(lines, "wechat: " + appId)) << app.transcript();
  EXPECT_TRUE(contains(lines, "wechatkey: <hidden, " + std::to_string(secret.size()) + " characters>"))
      << app.transcript();
  EXPECT_EQ(app.transcript().find(secret), std::string::npos) << "the secret is in the output";
  EXPECT_TRUE(std::any_of(server_->errorLines().begin(), server_->errorLines().end(),
                          [](const std::string& l) { return l.starts_with("devserver: POST /shareappid"); }))
      << server_->transcript();

  // Everything the application and its web engine wrote is the user's alone.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path() / "app")) {
    if (entry.is_symlink() || entry.is_socket()) continue;
    const auto permissions = entry.status().permissions();
    EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none)
        << entry.path();
  }

  // The start-up benchmark times the application to this line.
  EXPECT_TRUE(contains(lines, "first page finished loading")) << app.transcript();
  // The screenshot shows the page: a picture of many colours (text, buttons) with the red header.
  ASSERT_TRUE(contains(lines, "screenshot written to " + shot.string())) << app.transcript();
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(shot.c_str(), &error);
  ASSERT_NE(image, nullptr) << (error ? error->message : "");
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  std::set<std::uint32_t> colours;
  long red = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
      if (std::abs(p[0] - kHeaderRed[0]) <= 8 && std::abs(p[1] - kHeaderRed[1]) <= 8 &&
          std::abs(p[2] - kHeaderRed[2]) <= 8) {
        ++red;
      }
    }
  }
  g_object_unref(image);
  EXPECT_EQ(width, 375);
  EXPECT_EQ(height, 667);
  EXPECT_GT(colours.size(), 50u) << "the screenshot is nearly blank";
  // The header spans the width and is a few dozen pixels high.
  EXPECT_GT(red, 375L * 30) << "no red header in the screenshot";
}

TEST_F(HybridAppBinaryTest, ASecondStartHandsItsURLToTheRunningOneAndEnds) {
  const std::filesystem::path shot = root_.path() / "first.png";
  // It runs until the second start has come and gone; the second must end long before.
  ChildProcess* startedFirst = startApp({"--screenshot", shot.string(), "--exit-after", "60"});
  ASSERT_NE(startedFirst, nullptr);
  ChildProcess& first = *startedFirst;
  // The application owns its id on the session bus before it launches; once the screenshot is written
  // its page has loaded too.
  ASSERT_TRUE(first.waitForErrorLine([&](const std::string& l) { return l == "screenshot written to " + shot.string(); },
                                     kStartTimeout))
      << first.transcript();

  const std::string url = "hybridapp://handed/over?from=second";
  ChildProcess* startedSecond = startApp({url});
  ASSERT_NE(startedSecond, nullptr);
  ChildProcess& second = *startedSecond;
  // It ended while the first still runs: it did not wait for the first to end.
  ASSERT_TRUE(second.waitForExit(kHandoverTimeout)) << "the second start did not end\n" << second.transcript();
  EXPECT_EQ(second.exitCode(), 0) << second.transcript();
  EXPECT_FALSE(first.exited()) << first.transcript();
  // It only handed the URL over: it never launched an application of its own.
  EXPECT_FALSE(contains(second.errorLines(), "200")) << second.transcript();

  EXPECT_TRUE(first.waitForErrorLine(
      [&](const std::string& l) { return l == "opened URL handed over by a later start: " + url; }, kStartTimeout))
      << first.transcript();
  ASSERT_TRUE(first.waitForExit(60s)) << first.transcript();
  EXPECT_EQ(first.exitCode(), 0) << first.transcript();
}

TEST_F(HybridAppBinaryTest, WithoutASessionBusTheApplicationStartsOnItsOwn) {
  // An address where no bus answers: GApplication then runs the start as its only instance.
  environment_["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (root_.path() / "no-bus").string();
  const std::filesystem::path shot = root_.path() / "alone.png";
  ChildProcess* started = startApp({"--screenshot", shot.string(), "--exit-after", kExitAfter, "hybridapp://alone"});
  ASSERT_NE(started, nullptr);
  ChildProcess& app = *started;
  EXPECT_TRUE(app.waitForErrorLine([&](const std::string& l) { return l == "screenshot written to " + shot.string(); },
                                   kStartTimeout))
      << app.transcript();
  ASSERT_TRUE(app.waitForExit(kExitAfterSeconds + 20s)) << "still running\n" << app.transcript();
  EXPECT_EQ(app.exitCode(), 0) << app.transcript();
  EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(HybridAppBinaryTest, HelpListsTheOptionsAndAnUnusableOptionEndsTheStart) {
  ChildProcess* help = startApp({"--help"});
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(help->waitForExit(kHandoverTimeout)) << help->transcript();
  EXPECT_EQ(help->exitCode(), 0) << help->transcript();
  EXPECT_NE(help->transcript().find("--exit-after=SECONDS"), std::string::npos) << help->transcript();

  ChildProcess* wrong = startApp({"--exit-after", "-1"});
  ASSERT_NE(wrong, nullptr);
  ASSERT_TRUE(wrong->waitForExit(kHandoverTimeout)) << wrong->transcript();
  EXPECT_NE(wrong->exitCode(), 0) << wrong->transcript();
  EXPECT_FALSE(contains(wrong->errorLines(), "200")) << "it launched: " << wrong->transcript();
}

TEST_F(HybridAppBinaryTest, ADataDirectoryThatOthersCanWriteIsRefusedAtStart) {
  const std::filesystem::path dataDir = root_.path() / "app";
  std::filesystem::create_directories(dataDir);
  std::filesystem::permissions(dataDir, std::filesystem::perms::all);
  ChildProcess* started = startApp({});
  ASSERT_NE(started, nullptr);
  ChildProcess& app = *started;
  ASSERT_TRUE(app.waitForExit(kHandoverTimeout)) << "still running\n" << app.transcript();
  EXPECT_EQ(app.exitCode(), 1) << app.transcript();
  EXPECT_EQ(app.errorLines(),
            std::vector<std::string>{"hybridapp: the data directory " + dataDir.string() +
                                     " can be written by other users (mode 0777); remove their write permission "
                                     "(chmod go-w " + dataDir.string() +
                                     ") or start with --data-dir set to a directory of your own"});
  EXPECT_FALSE(std::filesystem::exists(dataDir / "data"));
}

// A screen size out of range or a --push that names no regular file ends the start with one line,
// before anything is shown; a FIFO with no writer is refused at once instead of holding the start.
TEST_F(HybridAppBinaryTest, AnUnusableScreenSettingOrPushFileIsRefusedAtStart) {
  const std::filesystem::path fifo = root_.path() / "payload-fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string variable;
    std::string value;
    std::vector<std::string> arguments;
    std::string refusal;
  };
  const Case cases[] = {
      {"HYBRIDAPP_SCREEN_HEIGHT", "99999999", {},
       "hybridapp: the setting screen_height is \"99999999\", not a number of points from 100 to 8192: set "
       "HYBRIDAPP_SCREEN_HEIGHT (or screen_height in settings.json) within that range, or leave it unset"},
      {"HYBRIDAPP_SCREEN_WIDTH", "1e308", {},
       "hybridapp: the setting screen_width is \"1e308\", not a number of points from 100 to 8192: set "
       "HYBRIDAPP_SCREEN_WIDTH (or screen_width in settings.json) within that range, or leave it unset"},
      {"", "", {"--push", fifo.string()},
       "hybridapp: --push " + fifo.string() + " holds no notification (a JSON object of at most 65536 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    const std::map<std::string, std::string> saved = environment_;
    if (!c.variable.empty()) environment_[c.variable] = c.value;
    ChildProcess* started = startApp(c.arguments);
    environment_ = saved;
    ASSERT_NE(started, nullptr);
    ASSERT_TRUE(started->waitForExit(kHandoverTimeout)) << "still running\n" << started->transcript();
    EXPECT_EQ(started->exitCode(), 1) << started->transcript();
    EXPECT_TRUE(contains(started->errorLines(), c.refusal)) << started->transcript();
  }
}

}  // namespace
}  // namespace e2e
