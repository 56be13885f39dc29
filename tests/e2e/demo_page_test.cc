// The demo page as a newcomer meets it after scripts/run: the development server on a free port whose
// address the page learns from the start URL, the development share client and the application's
// desktop entry installed for the user (a temporary one here), and a press on every button of every
// section in turn, each followed by what must show for it: an answer in the button's own section, an
// event of the in-app browser, the browser on screen, a share sheet with every platform and the toast
// of its outcome, a page handed to the desktop, or the test notification's alert.

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Plugins/InAppBrowser/in_app_browser.h"
#include "app/desktop_application.h"
#include "app/main_view_controller.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/push/device_token_registrar.h"
#include "platform/share/share_library.h"
#include "platform/share/share_menu.h"
#include "platform/share/share_types.h"
#include "platform/toast/toast.h"
#include "platform/toast/toast_helper.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "tests/e2e/app_environment.h"
#include "tests/e2e/app_fixture.h"
#include "tests/e2e/desktop_user.h"
#include "tools/shareclient/received_share.h"

namespace e2e {
namespace {

using nlohmann::json;

// An address URL that names a server elsewhere.
constexpr const char* kDemoOffLoopbackURL = "hybridapp://demo/server?url=http%3A%2F%2Fexample.com%3A8765";

// Empties the page's lists of answers and events and the injection result (a page without them, the
// server's, is left as it is).
constexpr const char* kDemoClearLists =
    "Array.prototype.forEach.call(document.querySelectorAll('.answers, #browser-events, #browser-result'),"
    " function (element) { element.textContent = ''; }); true";

// The URL through which scripts/run hands the development server's address to the page.
std::string demoAddressURL(const std::string& server) {
  std::string escaped = server;
  for (std::size_t at = 0; (at = escaped.find_first_of(":/", at)) != std::string::npos; at += 3) {
    escaped.replace(at, 1, escaped[at] == ':' ? "%3A" : "%2F");
  }
  return "hybridapp://demo/server?url=" + escaped;
}

// The page's fields that name the development server point at `server`.
std::string demoPointsAt(const std::string& server) {
  return "document.getElementById('browser-server').value === " + json(server).dump() +
         " && document.getElementById('share-report-url').value === " + json(server + "/report").dump();
}

// One press on the page and what must follow it, within kTimeout: the page condition (a script
// expression) and the native one, each when given.
struct DemoStep {
  std::string what;
  std::function<void()> press;
  std::string pageShows;
  std::function<bool()> nativeShows;
};

// A script expression: a list item under `list` (a selector) whose text starts with `start`.
std::string demoListShows(const std::string& list, const std::string& start) {
  return "Array.prototype.some.call(document.querySelectorAll(" + json(list + " li").dump() +
         "), function (li) { return li.textContent.indexOf(" + json(start).dump() + ") === 0; })";
}

// A script expression: the text of the element `id` starts with `start`.
std::string demoTextShows(const std::string& id, const std::string& start) {
  return "document.getElementById(" + json(id).dump() + ").textContent.indexOf(" + json(start).dump() + ") === 0";
}

// The number of log lines that start with `start`.
std::size_t demoLinesStarting(const platform::LogCapture& log, const std::string& start) {
  std::size_t count = 0;
  for (const std::string& line : log.lines()) count += line.starts_with(start) ? 1 : 0;
  return count;
}

class DemoPageTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_getenv("DBUS_SESSION_BUS_ADDRESS")) << "run under dbus-run-session (ctest does)";
    ASSERT_NO_FATAL_FAILURE(installForTheDesktopUser());
    // What a desktop's web browser does with a page handed to it: here, write its URL down.
    const std::string data = g_getenv("XDG_DATA_HOME");
    handedToDesktop_ = data + "/handed-to-the-desktop.txt";
    const std::string recorder = data + "/desktop-browser.sh";
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << handedToDesktop_ << "'\n";
    runToTheEnd({"chmod", "700", recorder});
    std::ofstream(data + "/applications/demo-desktop-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Desktop browser\nNoDisplay=true\nExec=" << recorder
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/file;\n";
    runToTheEnd({"xdg-mime", "default", "demo-desktop-browser.desktop", "x-scheme-handler/http",
                 "x-scheme-handler/https", "x-scheme-handler/file"});
    // Every share the client receives succeeds at once.
    g_setenv(shareclient::kAnswerEnvironment, "success", TRUE);
    // As scripts/run starts the application: the push service is the development server's stand-in,
    // and the device has this desktop's token.
    g_setenv("HYBRIDAPP_PUSH_SERVER_URL", (AppEnvironment::serverURL() + "/push").c_str(), TRUE);
    platform::Application::shared().setRemoteNotificationRegistrar(std::make_shared<push::DeviceTokenRegistrar>());
    share::ShareLibrary::resetForTesting();
  }

  void TearDown() override {
    for (const auto& menu : share::ShareMenu::visibleMenus()) menu->cancel();
    for (const auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0);
    platform::Application::shared().reset();
    platform::runMainUntilIdle();
  }

  std::string handedToDesktop() const {
    std::ifstream file(handedToDesktop_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string handedToDesktop_;
  platform::LogCapture log_;
};

TEST_F(DemoPageTest, EveryButtonOfEverySectionShowsItsResult) {
  const std::string server = AppEnvironment::serverURL();
  // scripts/run's start: the server's address and the URL that hands it to the page.
  const std::string addressURL = demoAddressURL(server);

  const int status = runOnTheDesktop(
      [&](app::DesktopApplication& application) {
        ASSERT_TRUE(platform::runMainUntil([] { return share::ShareLibrary::isRegistered(); }, kTimeout));
        ASSERT_TRUE(platform::runMainUntil([&] { return demoLinesStarting(log_, "data: [") > 0; }, kTimeout))
            << "no share-target list";
        auto& root = *application.delegate()->viewController();
        platform::WebView& view = *root.webView();
        const std::optional<platform::URL> startPage = view.currentURL();
        ASSERT_TRUE(startPage);

        // The page learned the server's address from the start URL.
        const std::string pointsAtServer = demoPointsAt(server);
        ASSERT_TRUE(waitForPage(view, pointsAtServer))
            << evaluate(view, "document.getElementById('browser-server').value").value_or("(none)");

        const auto browser = [&] {
          return std::dynamic_pointer_cast<inappbrowser::InAppBrowser>(
              root.getCommandInstance(inappbrowser::InAppBrowser::kClassName));
        };
        const auto browserLoaded = [&] { return browser() && browser()->inAppBrowserViewController(); };
        const auto browserOnScreen = [&] { return browserLoaded() && root.presentedViewController() != nullptr; };
        const auto browserGone = [&] { return !browserLoaded() && root.presentedViewController() == nullptr; };
        const auto click = [&](const std::string& selector) {
          return [&view, selector] {
            ASSERT_EQ(evaluate(view, "document.querySelector(" + json(selector).dump() + ").click(); true"), "true")
                << selector;
          };
        };
        const auto tick = [&](const std::string& id, bool on) {
          return [&view, id, on] {
            ASSERT_TRUE(evaluate(view, "document.getElementById(" + json(id).dump() + ").checked = " +
                                           (on ? "true" : "false") + "; true"));
          };
        };
        const auto open = [](const char* page, const char* target) {
          return std::string(".browser-open[data-page=") + page + "][data-target=" + target + "]";
        };
        // The visible share sheet's entry for `platform`, tapped as the user taps it.
        const auto tapPlatform = [](int platform) {
          return [platform] {
            const auto menus = share::ShareMenu::visibleMenus();
            ASSERT_EQ(menus.size(), 1u);
            const auto& entries = menus.front()->entries();
            for (std::size_t i = 0; i < entries.size(); ++i) {
              const int* entry = std::get_if<int>(&entries[i]);
              if (entry && *entry == platform) return menus.front()->selectEntryAtIndex(i);
            }
            FAIL() << "no entry for platform " << platform;
          };
        };
        const auto sheetWithEveryPlatform = [] {
          const auto menus = share::ShareMenu::visibleMenus();
          if (menus.size() != 1) return false;
          std::vector<int> platforms;
          for (const auto& entry : menus.front()->entries()) {
            if (const int* platform = std::get_if<int>(&entry)) platforms.push_back(*platform);
          }
          std::sort(platforms.begin(), platforms.end());
          return platforms == std::vector<int>{share::SinaWeibo, share::QZone, share::WeChatSession,
                                               share::WeChatTimeline, share::QQFriend};
        };
        const auto toastShows = [](const std::string& text) {
          return [text] {
            const auto host = toast::ToastHelper::topMostPresentedView();
            if (!host) return false;
            for (const auto& subview : host->subviews()) {
              const auto shown = std::dynamic_pointer_cast<toast::Toast>(subview);
              if (shown && shown->text() == text) return true;
            }
            return false;
          };
        };
        const auto reported = [&](const std::string& body) {
          return [&, body] {
            return demoLinesStarting(log_, "devserver: POST /report " + std::to_string(body.size()) + " bytes: " + body) ==
                   1;
          };
        };
        const auto both = [](std::function<bool()> a, std::function<bool()> b) { return [a, b] { return a() && b(); }; };
        // Each load of the demo page asks for the share targets; the button asks once more.
        const auto targetLists = [&] { return demoLinesStarting(log_, "devserver: POST /appsharetype"); };
        const std::size_t listsAtStart = targetLists();
        std::size_t listsBeforeTheButton = 0;
        const std::string serverPage = server + "/browser/page.html";
        const std::string backAtTheDemo = "!window.demoPageTestMark && window.bridge && window.bridge.deviceReady && " +
                                          pointsAtServer;

        const std::vector<DemoStep> steps = {
            {"bridge round trip", click("#device-info"), demoListShows("#bridge-section .answers", "device information ✓ {"),
             nullptr},
            {"missing service", click("#unknown-service"),
             demoListShows("#bridge-section .answers", "missing service ✗ \"Class not found\""), nullptr},

            {"bundle page in the browser", click(open("bundle", "_blank")),
             demoListShows("#browser-events", "{\"type\":\"loadstop\",\"url\":\"file://") + " && " +
                 demoListShows("#browser-events", "open index.html in _blank ✓"),
             browserOnScreen},
            {"server page in the browser", click(open("server", "_blank")),
             demoListShows("#browser-events", json{{"type", "loadstop"}, {"url", serverPage}}.dump()), browserOnScreen},
            {"run the script", click("#browser-run-script"), demoTextShows("browser-result", "script: [\"Loopback page\"]"),
             nullptr},
            {"add the style", click("#browser-add-style"), demoTextShows("browser-result", "style: "), nullptr},
            {"add the server's script file", click("#browser-add-script-file"),
             demoTextShows("browser-result", "script file: "), nullptr},
            {"add the server's style sheet", click("#browser-add-style-file"),
             demoTextShows("browser-result", "style sheet: "), nullptr},
            {"close", click("#browser-close"), demoListShows("#browser-events", "{\"type\":\"exit\"}"), browserGone},
            {"open hidden", tick("browser-hidden", true), "document.getElementById('browser-hidden').checked", nullptr},
            {"bundle page in the browser, hidden", click(open("bundle", "_blank")),
             demoListShows("#browser-events", "{\"type\":\"loadstop\",\"url\":\"file://"),
             [&] { return browserLoaded() && root.presentedViewController() == nullptr; }},
            {"show", click("#browser-show"), "", browserOnScreen},
            {"close the shown browser", click("#browser-close"), "", browserGone},
            {"open shown again", tick("browser-hidden", false), "!document.getElementById('browser-hidden').checked",
             nullptr},
            {"bundle page in the system", click(open("bundle", "_system")),
             demoListShows("#browser-events", "open index.html in _system ✓"),
             [&] { return handedToDesktop().find("/bundle/www/index.html") != std::string::npos; }},
            {"server page in the system", click(open("server", "_system")),
             demoListShows("#browser-events", "open " + serverPage + " in _system ✓"),
             [&] { return handedToDesktop().find(serverPage) != std::string::npos; }},
            // Loaded again, the page still knows the server.
            {"bundle page here", [&] { evaluate(view, "window.demoPageTestMark = true"); click(open("bundle", "_self"))(); },
             backAtTheDemo, nullptr},
            {"server page here", click(open("server", "_self")),
             "location.href === " + json(serverPage).dump() + " && document.title === 'Loopback page'", nullptr},
            {"back to the demo page", [&] { view.loadRequest(platform::URLRequest(*startPage)); }, backAtTheDemo,
             [&] { return targetLists() == listsAtStart + 2; }},

            {"share targets again",
             [&] {
               listsBeforeTheButton = targetLists();
               click("#share-init")();
             },
             demoListShows("#share-section .answers", "share targets → "),
             [&] { return targetLists() > listsBeforeTheButton; }},
            {"share a link", click("#share-link"), demoListShows("#share-section .answers", "share a link → "),
             sheetWithEveryPlatform},
            {"WeChat Moments on the link's sheet", tapPlatform(share::WeChatTimeline), "",
             both(toastShows("微信朋友圈分享成功"), reported(R"({"article":42,"share_type":"4"})"))},
            {"share an image", click("#share-image"), demoListShows("#share-section .answers", "share an image → "),
             sheetWithEveryPlatform},
            {"QQ friends on the image's sheet", tapPlatform(share::QQFriend), "",
             both(toastShows("QQ好友分享成功"), reported(R"({"image":"https://example.com/images/sample.png"})"))},

            {"test notification", click("#push-local"), demoListShows("#push-section .answers", "test notification → "),
             nullptr},
            {"record an event", click("#analytics-event"), demoListShows("#push-section .answers", "event ✓"), nullptr},
            {"record a page view", click("#analytics-page"), demoListShows("#push-section .answers", "page view ✓"),
             nullptr},
            {"register", click("#push-register"), demoListShows("#push-section .answers", "register ✓"), nullptr},
            {"set the tag", click("#push-set-tag"), demoListShows("#push-section .answers", "set tag ✓"), nullptr},
            {"delete the tag", click("#push-delete-tag"), demoListShows("#push-section .answers", "delete tag ✓"), nullptr},
            {"device token", click("#push-token"),
             demoListShows("#push-section .answers", "token ✓ \"") + " && document.getElementById('push-token-text')"
                                                                     ".textContent.length === 64",
             nullptr},
            {"launch information", click("#push-launch"),
             demoListShows("#push-section .answers",
                           "launch information ✓ " + json{{"ApplicationLaunchOptionsURLKey", addressURL}}.dump()),
             nullptr},
            {"unregister", click("#push-unregister"), demoListShows("#push-section .answers", "unregister ✓"), nullptr},
            // Ten seconds after its button.
            {"the test notification's alert", [] {}, "",
             [] {
               const auto alerts = platform::AlertView::visibleAlerts();
               return alerts.size() == 1 && alerts.front()->message() == "测试本地推送";
             }},
            // Any program can open a hybridapp:// URL: one that names a server off loopback is shown as
            // opened, and the page keeps pointing at the development server.
            {"an address off loopback",
             [] {
               platform::Application::shared().deliverOpenURL(
                   platform::URL::parse(kDemoOffLoopbackURL), "", nullptr);
             },
             demoTextShows("opened-url", kDemoOffLoopbackURL) + " && " + pointsAtServer, nullptr},
        };

        for (const DemoStep& step : steps) {
          SCOPED_TRACE(step.what);
          // Only what this press brings counts: the lists and the injection result start empty.
          evaluate(view, kDemoClearLists);
          step.press();
          if (!step.pageShows.empty()) {
            EXPECT_TRUE(waitForPage(view, step.pageShows))
                << "the page does not show it; its sections now:\n"
                << evaluate(view, "Array.prototype.map.call(document.querySelectorAll('section'), function (s) {"
                                  " return s.innerText; }).join('\\n----\\n')")
                       .value_or("(none)");
          }
          if (step.nativeShows) {
            EXPECT_TRUE(platform::runMainUntil(step.nativeShows, kTimeout)) << "nothing shows on the screen";
          }
          if (testing::Test::HasFatalFailure()) return;
        }
      },
      {"--server", server, addressURL});
  EXPECT_EQ(status, 0);
}

// scripts/run with a hybridapp:// URL of the user's: a page that has not loaded yet is handed only the
// latest opened URL, so the page finds the address in the URL the application was launched with.
TEST_F(DemoPageTest, AURLGivenAfterTheAddressLeavesItInTheLaunchInformation) {
  const std::string server = AppEnvironment::serverURL();
  const std::string later = "hybridapp://demo/elsewhere";
  const int status = runOnTheDesktop(
      [&](app::DesktopApplication& application) {
        platform::WebView& view = *application.delegate()->viewController()->webView();
        EXPECT_TRUE(waitForPage(view, demoTextShows("opened-url", later) + " && " + demoPointsAt(server)))
            << evaluate(view, "document.getElementById('browser-server').value").value_or("(none)");
      },
      {"--server", server, demoAddressURL(server), later});
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace e2e
