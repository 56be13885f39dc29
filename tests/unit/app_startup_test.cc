// The application's start-up as the delegate runs it, headless.

#include <future>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "app/main_command_delegate.h"
#include "app/main_view_controller.h"
#include "app/memory_warning_relay.h"
#include "app_test_support.h"
#include "platform/foundation/cookie_store.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/url_cache.h"
#include "platform/foundation/url_session.h"
#include "platform/shell/bridge_script.h"
#include "platform/shell/notifications.h"
#include "platform/ui/screen.h"
#include "tests/support/bridge_page.h"

using namespace std::chrono_literals;

// A memory monitor that a test makes warn, in place of the system's.
struct TestMemoryMonitor {
  // The GObject instance header comes first, as the GObject type system requires.
  GObject parent;
};
struct TestMemoryMonitorClass {
  // Likewise, the class structure starts with its parent class.
  GObjectClass parent;
};
// Initialisation always reports success; there is nothing to set up.
static gboolean test_memory_monitor_initable_init(GInitable*, GCancellable*, GError**) { return TRUE; }
static void test_memory_monitor_initable_iface_init(GInitableIface* iface) {
  iface->init = test_memory_monitor_initable_init;
}
// No interface methods are filled in; the test emits the monitor's signal directly.
static void test_memory_monitor_iface_init(GMemoryMonitorInterface*) {}
// Registers the type with both interfaces. The macro defines test_memory_monitor_get_type and
// expects the two init functions that follow.
G_DEFINE_TYPE_WITH_CODE(TestMemoryMonitor, test_memory_monitor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, test_memory_monitor_initable_iface_init)
                            G_IMPLEMENT_INTERFACE(G_TYPE_MEMORY_MONITOR, test_memory_monitor_iface_init))
static void test_memory_monitor_init(TestMemoryMonitor*) {}
static void test_memory_monitor_class_init(TestMemoryMonitorClass*) {}

namespace {

// Each test gets a loopback server, a temporary application pointed at it, and an engine factory
// that lives as long as the test.
class AppStartup : public testing::Test {
 protected:
  foundation_test::LoopbackServer server;
  apptest::TempApp app{server.url("")};
  apptest::NotingEngineFactory engines;

  // Creates a delegate and launches the shared application with it, using empty launch options.
  std::shared_ptr<app::AppDelegate> launch() {
    auto delegate = app::AppDelegate::create();
    platform::Application::shared().launch(delegate, nlohmann::json::object());
    return delegate;
  }
};

TEST_F(AppStartup, StartPageAndStartupServicesComeBeforeTheAnalyticsStartAndItsSettingsFollowInOrder) {
  server.route("/shareappid", {200, "{}"});
  auto delegate = launch();

  // Plugin initialisation happens once, and no analytics call has been made at that point or when
  // the start page loads.
  EXPECT_EQ(apptest::moments().pluginInitializeCount, 1);
  EXPECT_EQ(apptest::moments().analyticsCallsAtPluginInitialize, 0);
  EXPECT_EQ(apptest::moments().analyticsCallsAtStartPageLoad, 0);
  const std::vector<std::string> calls = analytics::AnalyticsClient::callLog();
  ASSERT_GE(calls.size(), 5u);
  // Only the first five calls are pinned; later calls may follow.
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
            (std::vector<std::string>{"start TESTKEY00001", "reportStrategy 1", "channel appstore",
                                      "sessionTimeout 60", "crashCapture on"}));
}

TEST_F(AppStartup, TheWindowCoversTheScreenWithTheMainViewControllerAsItsRoot) {
  server.route("/shareappid", {200, "{}"});
  auto delegate = launch();

  ASSERT_TRUE(delegate->window());
  EXPECT_EQ(delegate->window()->frame(), platform::Screen::main().bounds());
  EXPECT_TRUE(delegate->window()->autoresizesSubviews());
  EXPECT_EQ(delegate->window()->rootViewController(), delegate->viewController());
  EXPECT_TRUE(std::dynamic_pointer_cast<app::MainViewController>(delegate->viewController()));
  ASSERT_TRUE(delegate->viewController()->webView());
  EXPECT_EQ(delegate->viewController()->webView()->frame(), delegate->viewController()->view()->bounds());
  // The supported orientation mask is pinned at 30.
  EXPECT_EQ(delegate->applicationSupportedInterfaceOrientationsForWindow(platform::Application::shared(),
                                                                        delegate->window().get()),
            30u);
}

TEST_F(AppStartup, TheFourAnalyticsSettingsComeBeforeTheCredentialsRequest) {
  server.route("/shareappid", {200, "{}"});
  std::vector<std::size_t> analyticsCallsAtRequest;
  // Notes how many analytics calls exist at the moment the credentials request is issued.
  platform::URLRequestCapture requests([&](const platform::URLRequest& request) {
    if (request.url.path() == "/shareappid") analyticsCallsAtRequest.push_back(analytics::AnalyticsClient::callLog().size());
  });
  auto delegate = launch();

  // Exactly one credentials request, issued once five analytics calls exist.
  EXPECT_EQ(analyticsCallsAtRequest, std::vector<std::size_t>{5}) << "the start and its four settings, then the request";
}

TEST_F(AppStartup, InitHooksRunBeforeTheInitialiserSetsTheCookiePolicyAndCache) {
  // Starts from the opposite state, so the checks below can only pass if the initialiser changes
  // it.
  platform::CookieStore::shared().setCookieAcceptPolicy(platform::CookieAcceptPolicy::Never);
  platform::URLCache::setShared(nullptr);
  std::optional<platform::CookieAcceptPolicy> policySeenByHook;
  // Records the cookie policy as it is when the hook runs.
  app::AppDelegate::addInitHook([&](app::AppDelegate&) {
    policySeenByHook = platform::CookieStore::shared().cookieAcceptPolicy();
  });
  auto delegate = app::AppDelegate::create();
  // Clears the hooks so later creations do not run this one, which captures locals of this test by
  // reference.
  app::AppDelegate::clearInitHooks();

  // The hook saw Never, so it ran before the initialiser set the policy to Always.
  EXPECT_EQ(policySeenByHook, platform::CookieAcceptPolicy::Never);
  EXPECT_EQ(platform::CookieStore::shared().cookieAcceptPolicy(), platform::CookieAcceptPolicy::Always);
  auto cache = platform::URLCache::shared();
  ASSERT_TRUE(cache);
  // 8388608 bytes is 8 MiB in memory, and 33554432 bytes is 32 MiB on disk.
  EXPECT_EQ(cache->memoryCapacity(), 8388608u);
  EXPECT_EQ(cache->diskCapacity(), 33554432u);
  EXPECT_EQ(cache->diskPath(), "nsurlcache");
  EXPECT_EQ(cache->directory(), platform::AppDirectories::cacheDirectory() / "nsurlcache");
}

TEST_F(AppStartup, WithoutANetworkTheApplicationStillStartsAndStaysUnregistered) {
  // An address where nothing listens.
  platform::Settings::shared().setOverride(platform::kSettingAppServerURL, "http://127.0.0.1:1");
  platform::LogCapture log;
  auto delegate = launch();

  EXPECT_TRUE(delegate->viewController()->isViewLoaded());
  // Waits for the status line, then drains the main queue so any later line would also show.
  ASSERT_TRUE(platform::runMainUntil([&] { return log.contains("0"); }, 10s));
  platform::runMainUntilIdle();
  // The failed request logs only status 0 and nothing more.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"0"}));
  EXPECT_FALSE(share::ShareLibrary::isRegistered());
}

// Fetches `path` on the shared session and waits for the answer.
long getStatus(const std::string& url) {
  // The promise is set in the completion while get() blocks this thread. The result is 0 when no
  // HTTP response arrives.
  std::promise<long> status;
  platform::URLSession::shared().dataTask(platform::URLRequest(*platform::URL::parse(url)),
                                          [&](auto, std::optional<platform::HTTPURLResponse> response, auto) {
                                            status.set_value(response ? response->statusCode : 0);
                                          });
  return status.get_future().get();
}

TEST_F(AppStartup, AMemoryWarningEmptiesTheCacheWhichThenFillsAgain) {
  server.route("/shareappid", {200, "{}"});
  server.route("/cached", {200, "body", {{"Cache-Control", "max-age=3600"}}});
  auto delegate = launch();
  const std::string url = server.url("/cached");

  EXPECT_EQ(getStatus(url), 200);
  EXPECT_EQ(getStatus(url), 200);
  // The max-age of 3600 lets the second fetch be answered from the cache.
  EXPECT_EQ(server.hits("/cached"), 1) << "the second answer comes from the cache";

  // The warning comes the way the system sends it: through a memory monitor.
  platform::GObjectPtr<GMemoryMonitor> monitor(G_MEMORY_MONITOR(g_object_new(test_memory_monitor_get_type(), nullptr)));
  // The relay is connected to this test monitor rather than the system's.
  app::MemoryWarningRelay relay(monitor.get());
  auto cacheBefore = platform::URLCache::shared();
  platform::LogCapture log;
  // G_MEMORY_MONITOR_WARNING_LEVEL_LOW is 50 in GLib, which is the level the log line reports.
  g_signal_emit_by_name(monitor.get(), "low-memory-warning", G_MEMORY_MONITOR_WARNING_LEVEL_LOW);
  EXPECT_TRUE(log.contains("the system is low on memory (level 50): emptying caches")) << testing::PrintToString(log.lines());
  // The same cache object remains, with the same capacities: it was emptied, not replaced.
  EXPECT_EQ(platform::URLCache::shared(), cacheBefore);
  EXPECT_EQ(cacheBefore->memoryCapacity(), 8388608u);
  EXPECT_EQ(cacheBefore->diskCapacity(), 33554432u);

  EXPECT_EQ(getStatus(url), 200);
  EXPECT_EQ(server.hits("/cached"), 2) << "the cache was emptied";
  EXPECT_EQ(getStatus(url), 200);
  // The third fetch was stored again, so the fourth is served without reaching the server.
  EXPECT_EQ(server.hits("/cached"), 2) << "and caches again";
}

TEST_F(AppStartup, TheWebViewTurnsBlackOnEveryFinishedPageAndAFailureChangesNothing) {
  server.route("/shareappid", {200, "{}"});
  auto delegate = launch();
  auto webView = delegate->viewController()->webView();
  // The web view starts in another colour, so turning black is observable.
  const platform::Color shellColour = webView->backgroundColor();
  EXPECT_NE(shellColour, platform::Color::black());

  // The filter reports a finish only for a page that started.
  auto play = [&](auto&& event) {
    webView->setBackgroundColor(platform::Color::white());
    event();
    platform::runMainUntilIdle();
  };
  auto* test = apptest::testEngineOf(*webView);
  ASSERT_TRUE(test);
  play([&] {
    test->playStart();
    // A failure after a start leaves the colour white.
    test->playFail(platform::Error{platform::kURLErrorDomain, -1004, "Could not connect to the server.", nullptr});
  });
  EXPECT_EQ(webView->backgroundColor(), platform::Color::white());
  play([&] {
    test->playStart();
    test->playFinish();
  });
  EXPECT_EQ(webView->backgroundColor(), platform::Color::black());
  // The colour was reset to white first, so black here shows that a second finish paints it again.
  play([&] {
    test->playStart();
    test->playFinish();
  });
  EXPECT_EQ(webView->backgroundColor(), platform::Color::black());
}

// The shell's own handling of a finished page (the user agent lock goes to the next in line, an URL
// opened while the page was loading goes to the page, the page-load notification) comes after the root
// view controller has painted the web view black.
TEST_F(AppStartup, TheShellHandlesAFinishedPageOnlyOnceTheWebViewIsBlack) {
  server.route("/shareappid", {200, "{}"});
  auto delegate = launch();
  auto webView = delegate->viewController()->webView();
  auto* test = apptest::testEngineOf(*webView);
  ASSERT_TRUE(test);
  std::vector<std::string> seen;
  auto colour = [&] { return webView->backgroundColor() == platform::Color::black() ? "black" : "not black"; };

  // The lock is granted only once a page finishes. The callback records the colour at that moment
  // and releases the token so the lock can pass on.
  shell::UserAgentUtil::acquireLock([&](long token) {
    seen.push_back(std::string("lock, ") + colour());
    shell::UserAgentUtil::releaseLock(&token);
  });
  // Posted before any page has finished; it reaches the page only when the page finishes.
  platform::NotificationCenter::defaultCenter().post(shell::kOpenURLNotification,
                                                     *platform::URL::parse("hybridapp://opened"));
  // Records the colour when a script that carries the opened URL is evaluated, and gives no result
  // back.
  test->setScriptResponder([&](const std::string& script) -> std::optional<std::string> {
    if (script.find("hybridapp://opened") != std::string::npos) seen.push_back(std::string("opened URL, ") + colour());
    return std::nullopt;
  });
  const platform::Observation pageDidLoad = platform::NotificationCenter::defaultCenter().observe(
      shell::kPageDidLoadNotification, [&](const platform::Notification& notification) {
        // Tells whether the notification is for this web view or another one.
        const auto* posted = notification.objectAs<std::shared_ptr<platform::WebView>>();
        seen.push_back(std::string("notification, ") + (posted && *posted == webView ? colour() : "another web view"));
      });
  // Nothing has happened yet, since no page has finished.
  EXPECT_TRUE(seen.empty());

  test->playStart();
  test->playFinish();
  // All three steps came after the web view was black, in this order.
  EXPECT_EQ(seen, (std::vector<std::string>{"lock, black", "opened URL, black", "notification, black"}));
}

TEST_F(AppStartup, TheRootViewControllerRunsThePagesCallsThroughTheApplicationsCommandDelegateAndQueue) {
  server.route("/shareappid", {200, "{}"});
  auto delegate = launch();
  const auto& controller = delegate->viewController();
  EXPECT_TRUE(std::dynamic_pointer_cast<app::MainCommandDelegate>(controller->commandDelegate()));
  EXPECT_TRUE(std::dynamic_pointer_cast<app::MainCommandQueue>(controller->commandQueue()));
  const auto startup = controller->getCommandInstance("Startup");
  ASSERT_TRUE(startup);
  // The service shares the controller's command delegate.
  EXPECT_EQ(startup->commandDelegate(), controller->commandDelegate());

  // A call from the page reaches the service and its answer (no such action) the page.
  auto* test = apptest::testEngineOf(*controller->webView());
  ASSERT_TRUE(test);
  // Only scripts evaluated after this point are counted.
  const std::size_t before = test->evaluatedScripts().size();
  ASSERT_TRUE(test->postMessage(
      shell::kBridgeMessageHandlerName,
      testsupport::bridgeMessage(*test, nlohmann::json::parse(R"([["Startup1","Startup","noSuchAction",[]]])"))));
  platform::runMainUntilIdle();
  // Exactly one script results: the answer to the call.
  ASSERT_EQ(test->evaluatedScripts().size(), before + 1);
  // The answer goes back under the same callback id with status 7.
  EXPECT_NE(test->evaluatedScripts().back().find(R"(callbackFromNative("Startup1",7,)"), std::string::npos)
      << test->evaluatedScripts().back();
}

}  // namespace
