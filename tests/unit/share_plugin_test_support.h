#pragma once

// The share bridge service on a screen with a web view, with the application server on loopback, the
// three families registered and every platform's client installed.

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Plugins/Share/shareplugin.h"
#include "app_test_support.h"
#include "foundation_test_support.h"
#include "platform/foundation/main_queue.h"
#include "platform/shell/bridge_command.h"
#include "platform/shell/command_delegate.h"
#include "platform/ui/face.h"
#include "platform/ui/pasteboard.h"
#include "share_test_support.h"

namespace sharetest {

// The name of an image the test bundle holds, besides the two entries' icons.
inline constexpr const char* kBundleImage = "weibo_card.png";

// The shell's side of the service: the share actions never answer the page, so every answer or
// script that reaches it is recorded for the fixture to refuse.
class RecordingCommandDelegate : public shell::CommandDelegate {
 public:
  void sendPluginResult(const shell::BridgeResult& result, const std::string& callbackId) override {
    answers.push_back(callbackId + " " + result.toJSON().dump());
  }
  void evalJs(const std::string& script) override { answers.push_back(script); }
  std::string userAgent() const override { return ""; }
  bool URLIsWhitelisted(const platform::URL&) const override { return false; }
  std::shared_ptr<shell::BridgePlugin> getCommandInstance(const std::string& name) override {
    return name == "Share" ? service : nullptr;
  }
  std::optional<std::filesystem::path> pathForResource(const std::string&) const override { return std::nullopt; }
  std::vector<std::string> answers;
  // What the service name "Share" finds.
  std::shared_ptr<shell::BridgePlugin> service;
};

// The installed face with a pasteboard of its own, empty when the test starts.
class FreshPasteboardFace final : public platform::ForwardingFace {
 public:
  platform::PasteboardBackend& pasteboard() override { return pasteboard_; }

 private:
  platform::MemoryPasteboardBackend pasteboard_;
};

class SharePluginFixture : public ShareFixture {
 protected:
  static constexpr double kWebViewHeight = 547;

  void SetUp() override {
    ShareFixture::SetUp();
    for (const char* image : {"share_6.png", "share_7.png", kBundleImage}) {
      std::ofstream(app.path() / "bundle" / image) << "png";
    }
    // The web view leaves a strip at the bottom of the screen (as a tab bar would), so that a toast
    // placed without it stands lower than one placed on it.
    screen.webView->setFrame({0, 20, 375, kWebViewHeight});
    plugin->attach(screen.webView, {}, commands);
  }
  void TearDown() override {
    // The service holds the delegate; a test that lets the delegate find the service closes a cycle.
    commands->service = nullptr;
    ShareFixture::TearDown();
    EXPECT_TRUE(commands->answers.empty()) << commands->answers.front();
  }

  void run(const std::string& action, const nlohmann::json& arguments) {
    plugin->runAction(action, shell::BridgeCommand(arguments, "Share1", "Share", action));
  }
  // Stores `list` as though the server had sent it.
  void storeList(const nlohmann::json& list) {
    plugin->handleListReply(list.dump(), platform::HTTPURLResponse{{}, 200, {}}, std::nullopt);
  }
  std::shared_ptr<share::ShareMenu> onlyMenu() {
    auto menus = share::ShareMenu::visibleMenus();
    EXPECT_EQ(menus.size(), 1u);
    return menus.empty() ? nullptr : menus.front();
  }
  // The toasts on screen once the main queue has run. Each stands on the plugin's web view: its lower
  // edge 32 points above the web view's.
  std::vector<std::string> toasts() {
    platform::runMainUntilIdle();
    for (const auto& shown : toastsIn(screen.root->view())) {
      EXPECT_EQ(shown->frame().maxY(), 20 + kWebViewHeight - 32) << shown->text() << " is not on the web view";
    }
    return toastTexts(screen.root->view());
  }
  bool waitFor(const std::function<bool()>& done) {
    return platform::runMainUntil(done, std::chrono::seconds(10));
  }

  foundation_test::LoopbackServer server;
  apptest::TempApp app{server.url("")};
  ScreenWithWebView screen;
  std::shared_ptr<RecordingCommandDelegate> commands = std::make_shared<RecordingCommandDelegate>();
  std::shared_ptr<shareplugin::Shareplugin> plugin = std::make_shared<shareplugin::Shareplugin>();
  platform::ScopedFace freshPasteboard_{std::make_shared<FreshPasteboardFace>()};
};

}  // namespace sharetest
