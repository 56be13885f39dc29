#pragma once

// Helpers of the in-app browser's tests: the shell's view controller with the browser service, built
// headless over the test web engine with its start page loaded, and the answers the page received.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Plugins/InAppBrowser/in_app_browser.h"
#include "platform/foundation/cookie_store.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/settings.h"
#include "platform/shell/bridge_command.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/test_web_engine.h"
#include "shell_test_support.h"
#include "tests/support/recording_opener.h"

namespace iabtest {

// The main web view may load pages of app.example.com; the browser service is made on first use.
inline constexpr const char* kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<widget id="iabtest">
  <content src="index.html"/>
  <access origin="https://app.example.com"/>
  <feature name="InAppBrowser"><param name="package" value="InAppBrowser"/></feature>
</widget>)";

// One answer the application's page received.
struct Answer {
  std::string callbackId;
  int status = -1;
  nlohmann::json message;
  bool keepCallback = false;
};

inline platform::URL url(const std::string& text) { return platform::URL::parse(text).value_or(platform::URL()); }

// A request of a frame inside the page at `page`.
inline platform::URLRequest frameRequest(const std::string& text, const std::string& page) {
  platform::URLRequest request(url(text));
  request.mainDocumentURL = url(page);
  request.mainFrame = false;
  return request;
}

class BrowserTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::runMainUntilIdle();
    platform::Application::shared().reset();
    platform::Settings::shared().clearOverrides();
    platform::CookieStore::shared().reopen();
    shell::PluginRegistry::shared().registerClass<inappbrowser::InAppBrowser>(inappbrowser::InAppBrowser::kClassName);

    host = std::make_shared<shell::WebHostViewController>();
    host->view();
    mainEngine = engines->engineOf(*host->webView());
    ASSERT_NE(mainEngine, nullptr);
    // The start page holds the user-agent lock until it has finished.
    ASSERT_EQ(mainEngine->loadedRequests().size(), 1u);
    mainEngine->playNavigation(mainEngine->loadedRequests().front());
    mainEngine->playStart();
    mainEngine->playFinish();
    service = std::dynamic_pointer_cast<inappbrowser::InAppBrowser>(host->getCommandInstance("InAppBrowser"));
    ASSERT_TRUE(service);
    answersSeen_ = mainEngine->evaluatedScripts().size();
  }

  void TearDown() override {
    service.reset();
    host.reset();
    platform::runMainUntilIdle();
    platform::Application::shared().reset();
    platform::Settings::shared().clearOverrides();
    shell::PluginRegistry::shared().unregisterClass(inappbrowser::InAppBrowser::kClassName);
  }

  // Runs an action as the page's call with `callbackId` would.
  void run(const std::string& action, nlohmann::json arguments, const std::string& callbackId = "InAppBrowser1") {
    service->runAction(action, shell::BridgeCommand(std::move(arguments), callbackId, "InAppBrowser", action));
  }

  // The answers the page received since the last call.
  std::vector<Answer> answers() {
    std::vector<Answer> out;
    const auto& scripts = mainEngine->evaluatedScripts();
    for (; answersSeen_ < scripts.size(); ++answersSeen_) {
      const nlohmann::json arguments = shelltest::callbackArguments(scripts[answersSeen_]);
      if (!arguments.is_array() || arguments.size() != 4) continue;
      out.push_back({arguments[0].get<std::string>(), arguments[1].get<int>(),
                     arguments[2], arguments[3].get<bool>()});
    }
    return out;
  }
  // The "type" of each event answer since the last call.
  std::vector<std::string> eventTypes() {
    std::vector<std::string> types;
    for (const Answer& answer : answers()) {
      types.push_back(answer.message.is_object() ? answer.message.value("type", "") : "(not an event)");
    }
    return types;
  }

  std::shared_ptr<inappbrowser::InAppBrowserViewController> screen() const {
    return service->inAppBrowserViewController();
  }
  // The engine of the browser's web view (made at its first load).
  platform::TestWebEngine* browserEngine() {
    const auto current = screen();
    return current ? engines->engineOf(*current->webView()) : nullptr;
  }
  // The page in the browser starts loading `page` and finishes.
  void playPage(const std::string& page) {
    platform::TestWebEngine* engine = browserEngine();
    ASSERT_NE(engine, nullptr);
    engine->playNavigation(platform::URLRequest(url(page)));
    engine->playStart();
    engine->playFinish();
  }

  shelltest::TempBundle bundle{kConfig};
  platform::ScopedTestWebEngine engines;
  std::shared_ptr<testsupport::RecordingOpener> opener = std::make_shared<testsupport::RecordingOpener>();
  testsupport::ScopedURLOpener useOpener{opener};
  std::shared_ptr<shell::WebHostViewController> host;
  platform::TestWebEngine* mainEngine = nullptr;
  std::shared_ptr<inappbrowser::InAppBrowser> service;

 private:
  std::size_t answersSeen_ = 0;
};

}  // namespace iabtest
