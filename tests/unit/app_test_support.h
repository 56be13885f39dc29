#pragma once

// Helpers of the application's tests: a temporary bundle and data root with the application's
// configuration, a headless web engine that notes when the start page begins to load, and the
// application server on loopback.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation_test_support.h"
#include "platform/analytics/analytics_client.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/cookie_store.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/settings.h"
#include "platform/share/share_library.h"
#include "platform/shell/bridge_plugin.h"
#include "platform/shell/plugin_registry.h"
#include "platform/shell/user_agent_util.h"
#include "platform/ui/application.h"
#include "platform/ui/face.h"
#include "platform/ui/test_web_engine.h"

namespace apptest {

// Where things stood when a start-up service was initialised and when the start page began to load:
// how many analytics calls had been made by then.
struct Moments {
  long analyticsCallsAtPluginInitialize = -1;
  long analyticsCallsAtStartPageLoad = -1;
  int pluginInitializeCount = 0;
};
inline Moments& moments() {
  static Moments m;
  return m;
}

class StartupPlugin : public shell::BridgePlugin {
 public:
  void pluginInitialize() override {
    ++moments().pluginInitializeCount;
    moments().analyticsCallsAtPluginInitialize = static_cast<long>(analytics::AnalyticsClient::callLog().size());
  }
};

// While it lives, web views run on the test engine, which notes the analytics calls made before the
// first page load began.
class NotingEngineFactory {
 public:
  class Engine : public platform::WebEngine {
   public:
    platform::TestWebEngine& inner() { return inner_; }
    Engine(platform::WebView& view, platform::WebEngineClient& client) : inner_(view, client) {}
    void loadRequest(const platform::URLRequest& request) override {
      if (moments().analyticsCallsAtStartPageLoad < 0) {
        moments().analyticsCallsAtStartPageLoad = static_cast<long>(analytics::AnalyticsClient::callLog().size());
      }
      inner_.loadRequest(request);
    }
    void loadHTMLString(const std::string& html, const std::optional<platform::URL>& baseURL) override {
      inner_.loadHTMLString(html, baseURL);
    }
    void evaluateScript(const std::string& script, ScriptCompletion completion) override {
      inner_.evaluateScript(script, std::move(completion));
    }
    void stopLoading() override { inner_.stopLoading(); }
    void goBack() override { inner_.goBack(); }
    void goForward() override { inner_.goForward(); }
    bool canGoBack() const override { return inner_.canGoBack(); }
    bool canGoForward() const override { return inner_.canGoForward(); }
    bool isLoading() const override { return inner_.isLoading(); }
    std::optional<platform::URL> currentURL() const override { return inner_.currentURL(); }
    void setUserAgent(const std::string& userAgent) override { inner_.setUserAgent(userAgent); }
    void applySettings(const platform::WebViewSettings& settings) override { inner_.applySettings(settings); }
    void addScriptMessageHandler(const std::string& name) override { inner_.addScriptMessageHandler(name); }
    void addUserScript(const std::string& script) override { inner_.addUserScript(script); }

   private:
    platform::TestWebEngine inner_;
  };

 private:
  class EngineFace final : public platform::ForwardingFace {
   public:
    std::unique_ptr<platform::WebEngine> createWebEngine(platform::WebView& view,
                                                         platform::WebEngineClient& client) override {
      return std::make_unique<Engine>(view, client);
    }
  };
  platform::ScopedFace installed_{std::make_shared<EngineFace>()};
};

// The test engine behind a web view made while a NotingEngineFactory was installed.
inline platform::TestWebEngine* testEngineOf(platform::WebView& view) {
  auto* engine = dynamic_cast<NotingEngineFactory::Engine*>(&view.engine());
  return engine ? &engine->inner() : nullptr;
}

inline constexpr const char* kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<widget id="apptest">
  <content src="index.html"/>
  <access origin="*"/>
  <feature name="Startup">
    <param name="package" value="StartupPlugin"/>
    <param name="onload" value="true"/>
  </feature>
</widget>
)";

// A bundle with the application's configuration and settings that point at `serverURL`, and a data
// root of its own. Every global the application touches is put back for the next test.
class TempApp {
 public:
  explicit TempApp(const std::string& serverURL) {
    dir_.write("bundle/config.xml", kConfig);
    dir_.write("bundle/www/index.html", "<html><body>app</body></html>");
    const nlohmann::json settings = {{"analytics_app_key", "TESTKEY00001"},
                                     {"share_app_key", "0123456789abc"},
                                     {"weibo_redirect_url", "http://redirect.test"},
                                     {"app_server_url", serverURL}};
    dir_.write("bundle/settings.json", settings.dump());
    platform::Bundle::setMainBundlePath(dir_.path() / "bundle");
    platform::AppDirectories::setRoot(dir_.path() / "data");
    platform::CookieStore::shared().reopen();
    platform::Settings::shared().clearOverrides();
    platform::Settings::shared().load();
    platform::Application::shared().reset();
    share::ShareLibrary::resetForTesting();
    shell::UserAgentUtil::resetForTesting();
    analytics::AnalyticsClient::clearCallLog();
    moments() = Moments{};
    shell::PluginRegistry::shared().registerClass<StartupPlugin>("StartupPlugin");
  }
  ~TempApp() {
    // Work the test's application left queued (a lock release, a deferred dismissal) runs now, against
    // this test's state, and not in the middle of the next test when tests share one process.
    platform::runMainUntilIdle();
    shell::PluginRegistry::shared().unregisterClass("StartupPlugin");
    platform::Application::shared().reset();
    share::ShareLibrary::resetForTesting();
  }
  TempApp(const TempApp&) = delete;
  TempApp& operator=(const TempApp&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  foundation_test::TempDirectory dir_;
};

}  // namespace apptest
