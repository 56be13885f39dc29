#pragma once

// Helpers of the shell's tests: a temporary bundle with config.xml and www/index.html, test bridge
// services, and a reader for the callback scripts the shell evaluates.

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/app_directories.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/main_queue.h"
#include "platform/shell/bridge_plugin.h"
#include "platform/shell/plugin_registry.h"
#include "platform/shell/user_agent_util.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/test_web_engine.h"
#include "tests/support/temp_directory.h"

namespace shelltest {

// The arguments of a script made by CommandDelegateImpl::callbackScript, read back as JSON: the whole
// argument list must be JSON literals, or this fails.
inline nlohmann::json callbackArguments(const std::string& script) {
  const std::string prefix = "window.bridge&&window.bridge.callbackFromNative(";
  const std::string suffix = ");";
  if (!script.starts_with(prefix) || !script.ends_with(suffix)) return nullptr;
  const std::string inner = script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
  return nlohmann::json::parse("[" + inner + "]", nullptr, false);
}

// What the test services saw, in order, across all of them.
inline std::vector<std::string>& events() {
  static std::vector<std::string> e;
  return e;
}

// A service that records its hooks and answers "echo" with its first argument.
class RecordingPlugin : public shell::BridgePlugin {
 public:
  RecordingPlugin() {
    registerAction("echo", &RecordingPlugin::echo);
    registerAction("fail", &RecordingPlugin::fail);
    registerAction("echoThenFail", &RecordingPlugin::echoThenFail);
  }
  void pluginInitialize() override {
    ++initializeCount;
    events().push_back("pluginInitialize");
  }
  void onReset() override {
    ++resetCount;
    events().push_back("onReset");
  }
  void handleOpenURL(const platform::URL& url) override {
    openedURLs.push_back(url.absoluteString());
    events().push_back("handleOpenURL");
  }
  void onAppTerminate() override { events().push_back("onAppTerminate"); }
  void onMemoryWarning() override { events().push_back("onMemoryWarning"); }

  void echo(const shell::BridgeCommand& command) {
    events().push_back("echo " + command.argumentAtIndex(0).dump());
    commandDelegate()->sendPluginResult(
        shell::BridgeResult::resultWithStatusMessageAsArray(shell::CommandStatus::Ok, command.arguments()),
        command.callbackId());
  }
  void fail(const shell::BridgeCommand&) { throw std::runtime_error("broken"); }
  void echoThenFail(const shell::BridgeCommand& command) {
    echo(command);
    throw std::runtime_error("broken after answering");
  }

  int initializeCount = 0;
  int resetCount = 0;
  std::vector<std::string> openedURLs;
};

// A temporary bundle and data root for one test, with the test service classes registered.
class TempBundle {
 public:
  explicit TempBundle(const std::string& configXML, const std::string& indexHTML = "<html><body></body></html>") {
    if (!root_.ok()) throw std::runtime_error("no temporary directory for the shell test");
    std::filesystem::create_directories(root_.path() / "bundle" / "www");
    write(root_.path() / "bundle" / "config.xml", configXML);
    write(root_.path() / "bundle" / "www" / "index.html", indexHTML);
    previousBundle_ = platform::Bundle::main().resourcePath();
    platform::Bundle::setMainBundlePath(root_.path() / "bundle");
    platform::AppDirectories::setRoot(root_.path() / "data");
    shell::UserAgentUtil::resetForTesting();
    events().clear();
    shell::PluginRegistry::shared().registerClass<RecordingPlugin>("RecordingPlugin");
  }
  ~TempBundle() {
    shell::PluginRegistry::shared().unregisterClass("RecordingPlugin");
    shell::UserAgentUtil::resetForTesting();
    platform::Bundle::setMainBundlePath(previousBundle_);
    platform::AppDirectories::reset();
    // The directory itself goes after this, with the member.
  }
  TempBundle(const TempBundle&) = delete;
  TempBundle& operator=(const TempBundle&) = delete;

  std::filesystem::path bundlePath() const { return root_.path() / "bundle"; }
  std::filesystem::path wwwPath() const { return root_.path() / "bundle" / "www"; }
  static void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

 private:
  testsupport::TempDirectory root_{"shell-test"};
  std::filesystem::path previousBundle_;
};

// A shell with one recording service, "Rec" (or the services of another config.xml), whose view is
// loaded on the test engine.
class LoadedShell : public testing::Test {
 protected:
  LoadedShell() = default;
  explicit LoadedShell(const std::string& configXML) : bundle(configXML) {}

  void SetUp() override {
    platform::runMainUntilIdle();
    controller = std::make_shared<shell::WebHostViewController>();
    controller->view();
    engine = engines->engineOf(*controller->webView());
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override {
    controller.reset();
    platform::runMainUntilIdle();
  }

  static constexpr const char* kConfig = R"(<widget>
  <content src="index.html"/>
  <feature name="Rec"><param name="package" value="RecordingPlugin"/></feature>
</widget>)";
  TempBundle bundle{kConfig};
  platform::ScopedTestWebEngine engines;
  std::shared_ptr<shell::WebHostViewController> controller;
  platform::TestWebEngine* engine = nullptr;
};

}  // namespace shelltest
