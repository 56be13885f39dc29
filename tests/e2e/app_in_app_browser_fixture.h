#pragma once

// A test of the in-app browser in the real application: the page's calls to the browser service, their
// answers and events as the page received them, and the browser's own web view.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Plugins/InAppBrowser/in_app_browser.h"
#include "app/main_view_controller.h"
#include "platform/foundation/main_queue.h"
#include "tests/e2e/app_environment.h"
#include "tests/e2e/app_fixture.h"

namespace e2e {

// Page helpers: every answer of a call goes to window.iab[key] as a list of {ok, message}.
inline constexpr const char* kPageHelpers = R"((function () {
  window.iab = {};
  function keep(key, ok) {
    return function (message) {
      (window.iab[key] = window.iab[key] || []).push({ok: ok, message: message === undefined ? null : message});
    };
  }
  window.iabCall = function (key, action, args) {
    window.bridge.exec(key ? keep(key, true) : null, key ? keep(key, false) : null, 'InAppBrowser', action, args);
    return true;
  };
  return true;
})())";

class InAppBrowserAppTest : public LaunchedAppTest {
 protected:
  using json = nlohmann::json;

  void SetUp() override {
    LaunchedAppTest::SetUp();
    ASSERT_EQ(evaluate(kPageHelpers), "true");
  }
  void TearDown() override {
    if (const auto browser = service(); browser && browser->inAppBrowserViewController()) {
      call("", "close", json::array());
      platform::runMainUntil([&] { return !browser->inAppBrowserViewController(); }, kTimeout);
    }
    LaunchedAppTest::TearDown();
  }

  static std::string server(const std::string& path) { return AppEnvironment::serverURL() + path; }

  std::shared_ptr<inappbrowser::InAppBrowser> service() const {
    return std::dynamic_pointer_cast<inappbrowser::InAppBrowser>(
        delegate_->viewController()->getCommandInstance(inappbrowser::InAppBrowser::kClassName));
  }
  // The browser's own web view; the test fails when there is no browser.
  platform::WebView& browserView() const {
    const auto browser = service();
    EXPECT_TRUE(browser && browser->inAppBrowserViewController());
    return *browser->inAppBrowserViewController()->webView();
  }

  void call(const std::string& key, const std::string& action, const json& args) {
    ASSERT_EQ(evaluate("iabCall(" + json(key).dump() + "," + json(action).dump() + "," + args.dump() + ")"), "true");
  }
  // The answers that reached `key` so far.
  json answers(const std::string& key) {
    const auto text = evaluate("JSON.stringify(window.iab[" + json(key).dump() + "] || [])");
    return json::parse(text.value_or("[]"), nullptr, false);
  }
  // The event types that reached `key` ("(answer)" for an answer that is no event).
  std::vector<std::string> types(const std::string& key) {
    std::vector<std::string> out;
    for (const json& answer : answers(key)) {
      const json& message = answer["message"];
      out.push_back(message.is_object() ? message.value("type", "") : "(answer)");
    }
    return out;
  }
  // Waits until `key` has had an event of `type`.
  bool waitForEvent(const std::string& key, const std::string& type) {
    return waitForPage("(window.iab[" + json(key).dump() + "] || []).some(function (a) {"
                       " return a.message && a.message.type === " + json(type).dump() + "; })");
  }
  bool waitForAnswer(const std::string& key) {
    return waitForPage("(window.iab[" + json(key).dump() + "] || []).length > 0");
  }
  // Opens `url` in the browser for `key` and waits for its page to have stopped loading.
  void openAndWait(const std::string& key, const std::string& url, const std::string& options = "") {
    call(key, "open", {url, "_blank", options});
    ASSERT_TRUE(waitForEvent(key, "loadstop")) << url << ": " << answers(key).dump();
  }
};

}  // namespace e2e
