// The in-app browser in the real application: the page opens loopback pages of the development server
// in it and hears of their loads and of the browser's end; it injects scripts and styles into the
// browser's page and gets their results through the real report frame; and a page in the browser
// cannot answer the application's callbacks on its own.

#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include "Plugins/InAppBrowser/in_app_browser.h"
#include "app/main_view_controller.h"
#include "platform/foundation/error.h"
#include "platform/foundation/main_queue.h"
#include "platform/gtk/view_renderer.h"
#include "tests/e2e/app_in_app_browser_fixture.h"
#include "tests/e2e/unused_port.h"

namespace e2e {
namespace {

using nlohmann::json;

TEST_F(InAppBrowserAppTest, ALoopbackPageStartsStopsAndTheBrowserExitsOnClose) {
  const std::string page = server("/browser/page.html");
  openAndWait("a", page);
  const json got = answers("a");
  ASSERT_EQ(types("a"), (std::vector<std::string>{"(answer)", "loadstart", "loadstop"})) << got.dump();
  EXPECT_EQ(got[0]["ok"], true);
  EXPECT_EQ(got[1]["message"]["url"], page);
  EXPECT_EQ(got[2]["message"]["url"], page);
  EXPECT_EQ(e2e::evaluate(browserView(), "document.title"), "Loopback page");
  // The browser lies over the application.
  ASSERT_TRUE(platform::runMainUntil([&] { return delegate_->viewController()->presentedViewController() != nullptr; },
                                     kTimeout));
  // The browser's page is on screen, at its web view's frame.
  {
    const auto screen = service()->inAppBrowserViewController();
    GtkWidget* drawn = platform::gtk::GtkViewRenderer::of(*screen->webView()).contentWidget();
    ASSERT_TRUE(drawn && WEBKIT_IS_WEB_VIEW(drawn));
    ASSERT_TRUE(platform::runMainUntil([&] { return gtk_widget_is_drawable(drawn) != FALSE; }, kTimeout));
    GtkAllocation shown;
    gtk_widget_get_allocation(drawn, &shown);
    EXPECT_EQ(shown.width, static_cast<int>(screen->webView()->frame().width));
    EXPECT_EQ(shown.height, static_cast<int>(screen->webView()->frame().height));
  }
  // The application's bridge does not reach the browser's page.
  EXPECT_EQ(e2e::evaluate(browserView(), "typeof window.bridge"), "undefined");

  call("", "close", json::array());
  ASSERT_TRUE(waitForEvent("a", "exit"));
  EXPECT_EQ(types("a").back(), "exit");
  EXPECT_FALSE(service()->inAppBrowserViewController());
  EXPECT_TRUE(platform::runMainUntil([&] { return delegate_->viewController()->presentedViewController() == nullptr; },
                                     kTimeout));
}

TEST_F(InAppBrowserAppTest, TheCloseButtonEndsTheBrowserAsCloseDoes) {
  openAndWait("a", server("/browser/page.html"));
  const auto screen = service()->inAppBrowserViewController();
  GtkWidget* bar = platform::gtk::GtkViewRenderer::of(*screen->toolbar()).contentWidget();
  ASSERT_TRUE(bar && GTK_IS_CONTAINER(bar));
  GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
  GtkWidget* first = children ? GTK_WIDGET(children->data) : nullptr;
  g_list_free(children);
  ASSERT_TRUE(first && GTK_IS_BUTTON(first)) << "the close button is the toolbar's first item";
  gtk_widget_activate(first);
  ASSERT_TRUE(waitForEvent("a", "exit"));
  EXPECT_FALSE(service()->inAppBrowserViewController());
}

TEST_F(InAppBrowserAppTest, AFrameOfTheBrowsersPageGivesNoLoadstart) {
  const std::string framed = server("/browser/framed.html");
  openAndWait("a", framed);
  ASSERT_TRUE(e2e::waitForPage(browserView(), "document.querySelector('iframe').contentDocument.title === 'Loopback page'"));
  const json got = answers("a");
  ASSERT_EQ(types("a"), (std::vector<std::string>{"(answer)", "loadstart", "loadstop"})) << got.dump();
  EXPECT_EQ(got[1]["message"]["url"], framed);
}

TEST_F(InAppBrowserAppTest, AFailingLoadGivesLoaderrorWithItsCode) {
  // A loopback port that was free a moment ago: nothing listens there. (Low ports such as 1 are refused
  // by WebKit itself before any connection, which is another failure.)
  const std::string refused = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/nothing.html";
  call("a", "open", {refused, "_blank"});
  ASSERT_TRUE(waitForEvent("a", "loaderror")) << answers("a").dump();
  for (const json& answer : answers("a")) {
    if (!answer["message"].is_object() || answer["message"]["type"] != "loaderror") continue;
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["message"]["url"], refused);
    EXPECT_EQ(answer["message"]["code"], platform::kURLErrorCannotConnectToHost);
    EXPECT_FALSE(answer["message"]["message"].get<std::string>().empty());
  }
}

TEST_F(InAppBrowserAppTest, ASecondOpenTakesTheEventsToItsOwnCallback) {
  openAndWait("first", server("/browser/page.html"));
  const std::size_t firstCount = answers("first").size();
  openAndWait("second", server("/browser/framed.html"));
  EXPECT_EQ(types("second"), (std::vector<std::string>{"(answer)", "loadstart", "loadstop"}));
  call("", "close", json::array());
  ASSERT_TRUE(waitForEvent("second", "exit"));
  EXPECT_EQ(answers("first").size(), firstCount);
}

TEST_F(InAppBrowserAppTest, InjectedScriptsAndStylesAnswerThroughTheReportFrame) {
  openAndWait("open", server("/browser/page.html"));
  struct Case {
    const char* action;
    std::string source;
    json answer;
    const char* applied;  // true in the browser's page once the injection has worked
  };
  const Case cases[] = {
      {"injectScriptCode", "1+1", json::array({2}), "true"},
      {"injectScriptCode", "void 0", json::array({nullptr}), "true"},
      {"injectStyleCode", "body { color: rgb(1, 2, 3); }", json::array(),
       "getComputedStyle(document.body).color === 'rgb(1, 2, 3)'"},
      {"injectStyleFile", server("/browser/style.css"), json::array(),
       "getComputedStyle(document.body).backgroundColor === 'rgb(0, 128, 0)'"},
      {"injectScriptFile", server("/browser/script.js"), json::array(), "window.browserScriptFileRan === true"},
  };
  for (const Case& c : cases) {
    const std::string key = std::string(c.action) + ":" + c.source;
    call(key, c.action, {c.source});
    ASSERT_TRUE(waitForAnswer(key)) << key;
    const json got = answers(key);
    ASSERT_EQ(got.size(), 1u) << key << ": " << got.dump();
    EXPECT_EQ(got[0]["ok"], true) << key;
    EXPECT_EQ(got[0]["message"], c.answer) << key;
    EXPECT_EQ(e2e::evaluate(browserView(), std::string("!!(") + c.applied + ")"), "true") << key;
  }
}

TEST_F(InAppBrowserAppTest, AnInjectionWithoutACallbackRunsUnwrapped) {
  openAndWait("open", server("/browser/page.html"));
  call("", "injectScriptCode", {"window.unwrapped = 6 * 7"});
  ASSERT_TRUE(e2e::waitForPage(browserView(), "window.unwrapped === 42"));
  // A wrapped injection after it answers; the unwrapped one never did.
  call("later", "injectScriptCode", {"'after'"});
  ASSERT_TRUE(waitForAnswer("later"));
  EXPECT_EQ(answers("later")[0]["message"], json::array({"after"}));
}

TEST_F(InAppBrowserAppTest, ABrowserPageCannotAnswerTheOpensCallback) {
  recordAnswerStatuses();
  openAndWait("open", server("/browser/page.html"));
  const auto statuses = evaluate("JSON.stringify(window.e2eStatuses)");
  const json recorded = json::parse(statuses.value_or("[]"), nullptr, false);
  ASSERT_FALSE(recorded.empty());
  const std::string openId = recorded[0][0];
  const std::size_t before = answers("open").size();

  // The page forges a report for the open call's callback through a frame of its own.
  ASSERT_EQ(e2e::evaluate(browserView(),
                          "(function () { var f = document.createElement('iframe');"
                          " document.body.appendChild(f);"
                          " f.src = 'iab-bridge://" + openId + "/' + encodeURIComponent('[\"forged\"]');"
                          " return true; })()"),
            "true");
  // A real report sent after the forgery arrives after it would have.
  call("real", "injectScriptCode", {"1"});
  ASSERT_TRUE(waitForAnswer("real"));
  EXPECT_EQ(answers("real")[0]["message"], json::array({1}));
  EXPECT_EQ(answers("open").size(), before) << answers("open").dump();
}

TEST_F(InAppBrowserAppTest, ClearcacheDeletesTheCookiesTheBrowserWouldSend) {
  const std::string page = server("/browser/page.html");
  openAndWait("set", server("/browser/cookie.html"));
  EXPECT_EQ(e2e::evaluate(browserView(), "document.cookie"), "iabcookie=1");
  call("", "close", json::array());
  ASSERT_TRUE(waitForEvent("set", "exit"));

  // Without the option the cookie stays, so the check below can see it go.
  openAndWait("kept", page);
  EXPECT_EQ(e2e::evaluate(browserView(), "document.cookie"), "iabcookie=1");
  call("", "close", json::array());
  ASSERT_TRUE(waitForEvent("kept", "exit"));

  openAndWait("cleared", page, "clearcache=yes");
  EXPECT_EQ(e2e::evaluate(browserView(), "document.cookie"), "");
}

}  // namespace
}  // namespace e2e
