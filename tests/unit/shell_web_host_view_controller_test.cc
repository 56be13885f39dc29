/*
 * Drives WebHostViewController on the test web engine with a temporary bundle whose config.xml has
 * a start page with query and fragment, a wildcard access origin, mixed-case preferences, one
 * start-up service, an alias and an unregistered class. Making the controller only reads the
 * configuration; asking for its view builds the web view, installs the bridge, initialises
 * start-up services and loads the start page. Page events are then played through the engine and
 * application and open-URL notifications posted, to check what reaches the services and which
 * scripts the page is given. The fixture drains the main queue and resets the shared application
 * so no work carries into the next test.
 */
#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/shell/bridge_script.h"
#include "platform/shell/command_queue.h"
#include "platform/shell/notifications.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/test_web_engine.h"
#include "shell_test_support.h"
#include "tests/support/bridge_page.h"
#include "tests/support/recording_opener.h"

using namespace shell;
using nlohmann::json;

namespace {

// The start page keeps its query and fragment, which must survive into the loaded file URL; only
// Early is marked to load at start-up.
constexpr const char* kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<widget id="test">
  <content src="index.html?mode=test#top"/>
  <access origin="https://*.example.com"/>
  <preference name="DisallowOverscroll" value="true"/>
  <preference name="ALLOWINLINEMEDIAPLAYBACK" value="true"/>
  <preference name="AppendUserAgent" value="TestShell/1"/>
  <feature name="Early">
    <param name="package" value="RecordingPlugin"/>
    <param name="onload" value="true"/>
  </feature>
  <feature name="EarlyAlias"><param name="package" value="RecordingPlugin"/></feature>
  <feature name="Missing"><param name="package" value="NotRegistered"/></feature>
</widget>)";

using testsupport::RecordingOpener;

class ShellWebHostViewController : public testing::Test {
 protected:
  void SetUp() override {
    platform::runMainUntilIdle();
    // bundle is a member declared earlier, so the temporary config.xml is in place when this
    // constructor reads it.
    controller = std::make_shared<WebHostViewController>();
  }
  void TearDown() override {
    // The controller goes first, then the main queue is drained so any work it queued runs before
    // the next test.
    controller.reset();
    platform::Application::shared().reset();
    platform::runMainUntilIdle();
  }
  platform::TestWebEngine& load() {
    // The first call to view() loads the view, which is what creates the web view and its engine.
    controller->view();
    platform::TestWebEngine* engine = engines->engineOf(*controller->webView());
    // EXPECT rather than ASSERT, since ASSERT macros can only be used in functions returning void.
    EXPECT_NE(engine, nullptr);
    return *engine;
  }
  std::shared_ptr<shelltest::RecordingPlugin> early() {
    // getCommandInstance returns the base type; the cast gives null if the service is not a
    // RecordingPlugin.
    return std::dynamic_pointer_cast<shelltest::RecordingPlugin>(controller->getCommandInstance("Early"));
  }

  shelltest::TempBundle bundle{kConfig};
  platform::ScopedTestWebEngine engines;
  std::shared_ptr<WebHostViewController> controller;
};

TEST_F(ShellWebHostViewController, ReadsItsConfigurationWhenMade) {
  EXPECT_FALSE(controller->isViewLoaded());
  EXPECT_EQ(controller->startPage(), "index.html?mode=test#top");
  // Setting names are stored in lower case, and "AllowInlineMediaPlayback" finds the upper-case
  // XML name, so lookups ignore case.
  EXPECT_EQ(controller->settings().at("disallowoverscroll"), "true");
  EXPECT_EQ(controller->configuration().setting("AllowInlineMediaPlayback"), "true");
  EXPECT_EQ(controller->configuration().pluginsMap.at("early"), "RecordingPlugin");
  // Only Early has onload set to true, so it is the only start-up service.
  EXPECT_EQ(controller->configuration().startupPluginNames, (std::vector<std::string>{"Early"}));
  // The AppendUserAgent value is added after a space to the original agent.
  EXPECT_EQ(controller->userAgent(), UserAgentUtil::originalUserAgent() + " TestShell/1");
  EXPECT_TRUE(controller->whitelist().URLIsAllowed(*platform::URL::parse("https://a.example.com/x")));
  EXPECT_EQ(std::string(WebHostViewController::wwwFolderName), "www");
  // Nothing is built or loaded before the view is asked for.
  EXPECT_TRUE(controller->pluginObjects().empty());
  // No engine exists before the view is loaded.
  EXPECT_TRUE(engines->engines().empty());
}

TEST_F(ShellWebHostViewController, BuildsTheWebViewWithTheBridgeAndLoadsTheStartPage) {
  platform::TestWebEngine& engine = load();
  auto webView = controller->webView();
  EXPECT_EQ(webView->superview(), controller->view());
  EXPECT_EQ(webView->frame(), controller->view()->bounds());
  EXPECT_EQ(webView->autoresizingMask(), platform::kFlexibleWidth | platform::kFlexibleHeight);
  EXPECT_EQ(engine.messageHandlers(), (std::vector<std::string>{kBridgeMessageHandlerName}));
  // One script, the bridge, called with the page's secret.
  ASSERT_EQ(engine.userScripts().size(), 1u);
  EXPECT_TRUE(engine.userScripts()[0].starts_with(kBridgeScriptText));
  // The bridge secret read from the page's script is 32 characters long.
  EXPECT_EQ(testsupport::bridgeSecretOf(engine).size(), 32u);
  ASSERT_TRUE(engine.settings());
  // DisallowOverscroll set to true turns bouncing off.
  EXPECT_FALSE(engine.settings()->bounces);
  EXPECT_TRUE(engine.settings()->allowsInlineMediaPlayback);
  EXPECT_EQ(engine.userAgent(), controller->userAgent());

  ASSERT_EQ(engine.loadedRequests().size(), 1u);
  const platform::URL url = engine.loadedRequests()[0].url;
  EXPECT_TRUE(url.isFileURL());
  // canonical resolves links in the temporary path, so the comparison holds however that directory
  // is reached.
  const auto index = platform::URL::fileURL(std::filesystem::canonical(bundle.wwwPath() / "index.html").string());
  EXPECT_EQ(url.path(), index.path());
  EXPECT_EQ(url.query(), "mode=test");
  EXPECT_EQ(url.fragment(), "top");
}

TEST_F(ShellWebHostViewController, StartUpServicesAreInitialisedOnceBeforeThePageLoads) {
  platform::TestWebEngine& engine = load();
  // Only Early is built at load: EarlyAlias is not a start-up service and Missing has no
  // registered class.
  ASSERT_EQ(controller->pluginObjects().size(), 1u);
  auto plugin = early();
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin->initializeCount, 1);
  EXPECT_EQ(plugin->webView(), controller->webView());
  EXPECT_EQ(plugin->viewController(), controller);
  EXPECT_EQ(plugin->commandDelegate(), controller->commandDelegate());
  // Initialisation is the first thing any service records, ahead of the page load.
  EXPECT_EQ(shelltest::events().front(), "pluginInitialize");
  EXPECT_EQ(engine.loadedRequests().size(), 1u);

  // One object per class, whatever service name leads to it.
  EXPECT_EQ(controller->getCommandInstance("early"), plugin);
  // EarlyAlias maps to the same class, so it returns the Early object and does not initialise it a
  // second time.
  EXPECT_EQ(controller->getCommandInstance("EarlyAlias"), plugin);
  EXPECT_EQ(plugin->initializeCount, 1);

  platform::LogCapture capture;
  EXPECT_EQ(controller->getCommandInstance("Missing"), nullptr);
  EXPECT_EQ(controller->getCommandInstance("Unmapped"), nullptr);
  // One log line for each failed lookup.
  EXPECT_EQ(capture.lines().size(), 2u);
}

TEST_F(ShellWebHostViewController, EveryPageStartResetsTheServicesOnce) {
  platform::TestWebEngine& engine = load();
  auto plugin = early();
  engine.playStart();
  engine.playStart();  // the same page, reported twice: one reset
  engine.playFinish();
  // After a finish, a new start begins a new page, so resetCount goes from 1 to 2.
  engine.playStart();
  engine.playFinish();
  EXPECT_EQ(plugin->resetCount, 2);
}

TEST_F(ShellWebHostViewController, PageCallsRunThroughTheBridgeAndAnswerThePage) {
  platform::TestWebEngine& engine = load();
  const std::size_t before = engine.evaluatedScripts().size();
  // Two commands, each callback id, service, action and arguments, sent with the page's secret;
  // "Gone" names no service.
  ASSERT_TRUE(engine.postMessage(
      kBridgeMessageHandlerName,
      testsupport::bridgeMessage(engine, json::parse(R"([["Early5","Early","echo",["hi"]],["Gone6","Gone","echo",[]]])"))));
  // Commands are handled on the main queue, so it is drained before the scripts are counted.
  platform::runMainUntilIdle();
  ASSERT_EQ(engine.evaluatedScripts().size(), before + 2);
  EXPECT_EQ(shelltest::callbackArguments(engine.evaluatedScripts()[before]),
            json::parse(R"(["Early5", 1, ["hi"], false])"));
  // The unknown service is still answered, with a different status, so each command gets one
  // script.
  EXPECT_EQ(shelltest::callbackArguments(engine.evaluatedScripts()[before + 1])[1], 2);
}

TEST_F(ShellWebHostViewController, OpenedURLsReachEveryServiceAndThePageOnceItHasLoaded) {
  platform::TestWebEngine& engine = load();
  auto plugin = early();
  auto& center = platform::NotificationCenter::defaultCenter();
  const std::size_t before = engine.evaluatedScripts().size();

  // Services get each URL through handleOpenURL at once, even before the page has loaded.
  center.post(kOpenURLNotification, *platform::URL::parse("myapp://first"));
  // Quotes and a closing script tag test how the URL is escaped in the page's script.
  center.post(kOpenURLNotification, *platform::URL::parse("myapp://second?q=\"</script>\""));
  EXPECT_EQ(plugin->openedURLs.size(), 2u);
  EXPECT_EQ(engine.evaluatedScripts().size(), before);  // the page is not ready yet

  engine.playStart();
  engine.playFinish();
  // Only the latest URL is handed to the page, as a JSON literal.
  ASSERT_EQ(engine.evaluatedScripts().size(), before + 1);
  const std::string script = engine.evaluatedScripts().back();
  EXPECT_NE(script.find("handleOpenURL"), std::string::npos);
  // The quote is escaped and "</" written as "<\/", so the literal cannot close an enclosing
  // script element.
  EXPECT_NE(script.find(R"("myapp://second?q=\"<\/script>\"")"), std::string::npos) << script;
  EXPECT_EQ(script.find("myapp://first"), std::string::npos);

  // Once the page has loaded, each URL goes to it at once.
  center.post(kOpenURLNotification, *platform::URL::parse("myapp://third"));
  EXPECT_EQ(engine.evaluatedScripts().size(), before + 2);
  EXPECT_NE(engine.evaluatedScripts().back().find("myapp://third"), std::string::npos);
  // A notification without a URL is nothing to pass on.
  center.post(kOpenURLNotification, std::string("myapp://text"));
  EXPECT_EQ(plugin->openedURLs.size(), 3u);
}

TEST_F(ShellWebHostViewController, ApplicationNotificationsReachTheServicesAndThePage) {
  platform::TestWebEngine& engine = load();
  shelltest::events().clear();
  platform::Application::shared().simulateMemoryWarning();
  platform::Application::shared().willTerminate();
  // Services get these in the order posted, whether or not the page has loaded.
  EXPECT_EQ(shelltest::events(), (std::vector<std::string>{"onMemoryWarning", "onAppTerminate"}));

  // The page hears of the background only once it has loaded.
  const std::size_t before = engine.evaluatedScripts().size();
  platform::Application::shared().didEnterBackground();
  // The background event before load is dropped, not kept: only the two events after load reach
  // the page.
  EXPECT_EQ(engine.evaluatedScripts().size(), before);
  engine.playStart();
  engine.playFinish();
  platform::Application::shared().didEnterBackground();
  platform::Application::shared().willEnterForeground();
  ASSERT_EQ(engine.evaluatedScripts().size(), before + 2);
  // The event call is guarded by window.bridge, so it does nothing on a page without the bridge.
  EXPECT_EQ(engine.evaluatedScripts()[before], R"(window.bridge&&window.bridge.fireDocumentEvent("pause");)");
  EXPECT_EQ(engine.evaluatedScripts()[before + 1], R"(window.bridge&&window.bridge.fireDocumentEvent("resume");)");
}

TEST_F(ShellWebHostViewController, OnlyWhitelistedPagesLoadAndOthersGoToTheSystem) {
  auto opener = std::make_shared<RecordingOpener>();
  testsupport::ScopedURLOpener useOpener(opener);
  platform::TestWebEngine& engine = load();
  auto request = [](const char* text, bool mainFrame = true) {
    platform::URLRequest r(*platform::URL::parse(text));
    r.mainFrame = mainFrame;
    return r;
  };
  // File URLs and hosts under the *.example.com wildcard are allowed.
  EXPECT_TRUE(engine.playNavigation(request("file:///anything/page.html")));
  EXPECT_TRUE(engine.playNavigation(request("https://www.example.com/a")));
  // about:blank is allowed in a subframe.
  EXPECT_TRUE(engine.playNavigation(request("about:blank", false)));
  // A subframe outside the whitelist is refused and is not handed to the opener.
  EXPECT_FALSE(engine.playNavigation(request("https://evil.test/", false)));
  EXPECT_TRUE(opener->opened.empty());  // a frame never sends the user elsewhere
  // The host only starts with example.com, so the wildcard does not match; a main-frame link click
  // is refused and goes to the system opener.
  EXPECT_FALSE(engine.playNavigation(request("http://example.com.evil.test/"), platform::NavigationType::LinkClicked));
  // Another application's URL goes to the desktop only for a link the user followed.
  platform::URLRequest clicked = request("mailto:a@example.com");
  clicked.userGesture = true;
  // A user gesture with navigation type Other is not enough to open the URL outside.
  EXPECT_FALSE(engine.playNavigation(clicked, platform::NavigationType::Other));
  // A link click without a user gesture is not enough either.
  EXPECT_FALSE(engine.playNavigation(request("mailto:b@example.com"), platform::NavigationType::LinkClicked));
  EXPECT_FALSE(engine.playNavigation(clicked, platform::NavigationType::LinkClicked));
  // Exactly two URLs reached the opener, in this order.
  EXPECT_EQ(opener->opened, (std::vector<std::string>{"http://example.com.evil.test/", "mailto:a@example.com"}));
}

TEST_F(ShellWebHostViewController, HoldsTheUserAgentLockUntilItsFirstPageIsDone) {
  platform::TestWebEngine& engine = load();
  // Loading the view takes the lock, so the acquire below is queued.
  EXPECT_NE(UserAgentUtil::holderToken(), 0);
  long browserToken = 0;
  UserAgentUtil::acquireLock([&](long token) { browserToken = token; });
  EXPECT_EQ(browserToken, 0);
  engine.playStart();
  // A failed first page also counts as done, so the lock is released and the waiting callback runs
  // inside playFail.
  engine.playFail(platform::Error{platform::kURLErrorDomain, platform::kURLErrorCancelled, "cancelled", nullptr});
  EXPECT_NE(browserToken, 0);
  UserAgentUtil::releaseLock(&browserToken);
}

TEST_F(ShellWebHostViewController, AMissingStartPageShowsAnErrorPage) {
  std::filesystem::remove(bundle.wwwPath() / "index.html");
  platform::LogCapture capture;
  platform::TestWebEngine& engine = load();
  // No file request is made; one HTML string is loaded instead.
  EXPECT_TRUE(engine.loadedRequests().empty());
  EXPECT_EQ(engine.loadedHTML().size(), 1u);
  // The message gives the path under www with the query and fragment kept.
  EXPECT_TRUE(capture.contains("ERROR: Start Page at 'www/index.html?mode=test#top' was not found."));
}

TEST(ShellWebHostViewControllerOrientation, FollowsTheOrientationPreference) {
  const struct {
    const char* preference;
    unsigned mask;
  } cases[] = {{"", 30u}, {"<preference name=\"Orientation\" value=\"Portrait\"/>", 6u},
               {"<preference name=\"orientation\" value=\"landscape\"/>", 24u}};
  for (const auto& c : cases) {
    // Each case makes its own bundle, since the controller reads config.xml when made, and its
    // destructor restores the main bundle before the next case.
    shelltest::TempBundle bundle(std::string("<widget>") + c.preference + "</widget>");
    auto controller = std::make_shared<WebHostViewController>();
    EXPECT_EQ(controller->supportedInterfaceOrientations(), c.mask) << c.preference;
    EXPECT_EQ(controller->shouldAutorotateToInterfaceOrientation(platform::kOrientationLandscapeLeft),
              (c.mask & 16u) != 0);
    // Seen through ScreenOrientationDelegate the mask is the same, and autorotation is on in every
    // case.
    ScreenOrientationDelegate& asDelegate = *controller;
    EXPECT_EQ(asDelegate.supportedInterfaceOrientations(), c.mask);
    EXPECT_TRUE(asDelegate.shouldAutorotate());
  }
}

}  // namespace
