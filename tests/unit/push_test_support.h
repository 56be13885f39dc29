#pragma once

// Shared pieces of the push tests: a bundle and data root of their own, a command delegate that keeps
// every answer, the push service stand-in on loopback, and an application delegate that records the
// remote notifications it receives.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include "Plugins/Push/push_hooks.h"
#include "Plugins/Push/push_plugin.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/application_notifications.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/push/push_client.h"
#include "platform/push/push_protocol.h"
#include "platform/push/push_settings.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "plugin_test_support.h"
#include "tests/support/temp_directory.h"
#include "tools/devserver/dev_server_thread.h"

namespace pushtest {

using nlohmann::json;
using plugintest::RecordingCommandDelegate;
using namespace std::chrono_literals;

// The PushMeta of the test bundle.
inline constexpr const char* kAccessKey = "0123456789abcdef0123";
inline constexpr const char* kDisplayName = "PushTestApp";
// A device token as the relays post it.
inline constexpr const char* kToken = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// An Info.plist whose PushMeta holds the given plist values (for example "<integer>5</integer>");
// nullptr leaves the entry out; no PushMeta at all when both are nullptr and `withMeta` is false.
inline std::string infoPlist(const char* accessIdValue, const char* accessKeyValue, bool withMeta = true) {
  std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>CFBundleDisplayName</key><string>)" +
                      std::string(kDisplayName) + "</string>";
  if (withMeta) {
    plist += "<key>PushMeta</key><dict>";
    if (accessIdValue) plist += std::string("<key>AccessID</key>") + accessIdValue;
    if (accessKeyValue) plist += std::string("<key>AccessKey</key>") + accessKeyValue;
    plist += "</dict>";
  }
  return plist + "</dict></plist>";
}

// Keeps the remote notifications and tokens the application hands its delegate.
class RecordingAppDelegate : public platform::ApplicationDelegate {
 public:
  void applicationDidReceiveRemoteNotification(platform::Application&, const json& userInfo) override {
    remoteNotifications.push_back(userInfo);
  }
  std::vector<json> remoteNotifications;
};

// The development server with the push service stand-in, on its own thread.
class StandIn {
 public:
  explicit StandIn(int port = 0) {
    std::string error;
    server_ = devserver::DevServerThread::start(json::object(), port, error);
    if (!server_) throw std::runtime_error("the push service stand-in did not start: " + error);
  }
  int port() const { return server_->port(); }
  std::string pushURL() const { return server_->baseURL() + "/push"; }

  // A request from the test's own thread, answered by the stand-in's thread: status and JSON body.
  std::pair<unsigned, json> request(const char* method, const std::string& path, const json& body = nullptr) const {
    SoupSession* session = soup_session_new();
    SoupMessage* message = soup_message_new(method, (pushURL() + path).c_str());
    if (!body.is_null()) {
      const std::string text = body.dump();
      GBytes* bytes = g_bytes_new(text.data(), text.size());
      soup_message_set_request_body_from_bytes(message, "application/json", bytes);
      g_bytes_unref(bytes);
    }
    GBytes* answer = soup_session_send_and_read(session, message, nullptr, nullptr);
    json reply;
    if (answer != nullptr) {
      gsize size = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
      reply = json::parse(std::string(data, size), nullptr, false);
      g_bytes_unref(answer);
    }
    const unsigned status = soup_message_get_status(message);
    g_object_unref(message);
    g_object_unref(session);
    return {status, reply};
  }

  // The stand-in's record of one device, null when it has none.
  json device(const std::string& token) const {
    const json devices = request("GET", "/devices").second.value("devices", json::array());
    for (const json& device : devices) {
      if (device.value("token", "") == token) return device;
    }
    return nullptr;
  }

 private:
  std::unique_ptr<devserver::DevServerThread> server_;
};

// A bundle and data root of their own, and every global the push subsystem touches put back after
// the test. The push service address points nowhere until a test starts the stand-in.
class PushTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    writeInfoPlist(infoPlist("<integer>2200000000</integer>", "<string>0123456789abcdef0123</string>"));
    dir_.write("bundle/settings.json", json{{"system_version", "8.4"}}.dump());
    platform::Bundle::setMainBundlePath(dir_.path() / "bundle");
    platform::AppDirectories::setRoot(dir_.path() / "data");
    platform::Settings::shared().clearOverrides();
    platform::Settings::shared().load();
    // A closed port: requests fail at once unless a test starts the stand-in.
    platform::Settings::shared().setOverride(push::kSettingPushServerURL, "http://127.0.0.1:1/push");
    platform::Application::shared().reset();
    push::PushClient::shared().resetForTesting({20ms, 200ms});
    push::PushSettings::shared().setDebugMode(false);
    plugins::PushPlugin::setLaunchOptions(nullptr);
    platform::runMainUntilIdle();
  }

  void TearDown() override {
    for (const auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0);
    plugins::PushHooks::unload();
    push::PushClient::shared().resetForTesting();
    push::PushSettings::shared().setDebugMode(false);
    plugins::PushPlugin::setLaunchOptions(nullptr);
    platform::Application::shared().reset();
    platform::runMainUntilIdle();
    platform::Settings::shared().clearOverrides();
    platform::AppDirectories::reset();
  }

  void writeInfoPlist(const std::string& plist) {
    dir_.write("bundle/Info.plist", plist);
    platform::Bundle::setMainBundlePath(dir_.path() / "bundle");
  }

  // Starts the stand-in and points the push client at it.
  StandIn& startStandIn(int port = 0) {
    standIn_ = std::make_unique<StandIn>(port);
    platform::Settings::shared().setOverride(push::kSettingPushServerURL, standIn_->pushURL());
    return *standIn_;
  }
  void stopStandIn() { standIn_.reset(); }

  // A push service object as the shell makes it: attached to a command delegate, then initialised.
  std::shared_ptr<plugins::PushPlugin> makePlugin() {
    auto plugin = std::make_shared<plugins::PushPlugin>();
    plugin->attach({}, {}, delegate_);
    plugin->pluginInitialize();
    return plugin;
  }

  static shell::BridgeCommand command(const std::string& action, json arguments, const std::string& callbackId) {
    return shell::BridgeCommand(std::move(arguments), callbackId, "Push", action);
  }

  // Starts the client and registers the test's token with the service, so that the connection stands.
  static bool startConnected() {
    push::PushClient::shared().start(1, "key");
    push::PushClient::shared().registerDevice(std::string(kToken), nullptr, nullptr);
    return waitFor([] { return push::PushClient::shared().isConnected(); });
  }

  // Runs the main queue until `done`, failing the test after a few seconds.
  // Long enough for the stand-in's and the URL session's threads on a loaded machine.
  static bool waitFor(const std::function<bool()>& done) { return platform::runMainUntil(done, 20s); }

  const std::filesystem::path& root() const { return dir_.path(); }

  std::shared_ptr<RecordingCommandDelegate> delegate_ = std::make_shared<RecordingCommandDelegate>();

 private:
  testsupport::TempDirectory dir_{"push-test"};
  std::unique_ptr<StandIn> standIn_;
};

// A push service on the main context that accepts any registration and sends `messages`, in order,
// over each connection. The test's waits run the main context, so both ends are served.
class ScriptedService {
 public:
  enum class AfterSending { KeepOpen, Close };
  // The HTTP status the service answers a report with ({"ok":true} with a 2xx status).
  using ReportHandler = std::function<unsigned(const json& report)>;
  explicit ScriptedService(std::vector<std::string> messages, AfterSending after = AfterSending::KeepOpen,
                           ReportHandler reports = nullptr)
      : messages_(std::move(messages)), after_(after), reports_(std::move(reports)) {
    if (reports_) soup_server_add_handler(server_, "/push/ack", &ScriptedService::onReport, this, nullptr);
    soup_server_add_handler(
        server_, "/push/register",
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
          soup_server_message_set_status(message, 200, nullptr);
          soup_server_message_set_response(message, "application/json", SOUP_MEMORY_STATIC, R"({"ok":true})", 11);
        },
        nullptr, nullptr);
    soup_server_add_websocket_handler(
        server_, "/push/connect", nullptr, nullptr,
        [](SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection, gpointer self) {
          auto* service = static_cast<ScriptedService*>(self);
          for (const std::string& text : service->messages_) soup_websocket_connection_send_text(connection, text.c_str());
          if (service->after_ == AfterSending::Close) {
            soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
            return;
          }
          service->open_.push_back(SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection)));
        },
        this, nullptr);
    if (soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr)) {
      GSList* uris = soup_server_get_uris(server_);
      port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
  }
  ~ScriptedService() {
    for (SoupWebsocketConnection* connection : open_) {
      g_io_stream_close(soup_websocket_connection_get_io_stream(connection), nullptr, nullptr);
      g_object_unref(connection);
    }
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/push"; }

 private:
  static void onReport(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    const json report = json::parse(std::string(body->data, static_cast<std::size_t>(body->length)), nullptr, false);
    const unsigned status = static_cast<ScriptedService*>(self)->reports_(report);
    soup_server_message_set_status(message, status, nullptr);
    if (status >= 200 && status < 300) {
      soup_server_message_set_response(message, "application/json", SOUP_MEMORY_STATIC, R"({"ok":true})", 11);
    }
  }

  std::vector<std::string> messages_;
  AfterSending after_;
  ReportHandler reports_;
  std::vector<SoupWebsocketConnection*> open_;
  SoupServer* server_ = soup_server_new(nullptr, nullptr);
  int port_ = 0;
};

// The registrar the application's desktop face records registrations in.
inline platform::RecordingNotificationRegistrar& registrar() {
  return dynamic_cast<platform::RecordingNotificationRegistrar&>(
      platform::Application::shared().remoteNotificationRegistrar());
}

// Hands `token` to whoever observes the system's push token, as the system does.
inline void postToken(const std::string& token) {
  platform::NotificationCenter::defaultCenter().post(platform::kRemoteTokenNotification, token);
}

}  // namespace pushtest
