// Analytics and push in the real application: the page records events and page views into the
// analytics store; it registers with the push service stand-in of the development server, whose
// notifications reach its listener over the connection; the test notification fires with its badge,
// published on the session bus for the dock, and its alert as a GTK dialog; and a later start with
// --push hands a payload file to the running application; a notification that arrives while the
// application is not active stays on the desktop until the user opens it. Each test runs in a process of
// its own on a session bus of its own (dbus-run-session).

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include "app/desktop_application.h"
#include "platform/analytics/analytics_client.h"
#include "platform/analytics/event_store.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/gtk/gtk_face.h"
#include "platform/gtk/launcher_entry.h"
#include "platform/push/device_token_registrar.h"
#include "platform/push/push_client.h"
#include "platform/push/push_protocol.h"
#include "platform/shell/notifications.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/notification_identity.h"
#include "tests/e2e/app_environment.h"
#include "tests/e2e/app_fixture.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/later_start.h"

namespace e2e {
namespace {

using nlohmann::json;

// Gives the page e2eCall(key, service, action, args): every answer to the call is kept, in order, in
// window.e2eAnswers[key] as {ok, message}.
constexpr const char* kCallHelper =
    "window.e2eAnswers = {};"
    "window.e2eCall = function (key, service, action, args) {"
    "  var answers = window.e2eAnswers[key] = [];"
    "  window.bridge.exec(function (m) { answers.push({ok: true, message: m}); },"
    "                     function (m) { answers.push({ok: false, message: m}); }, service, action, args);"
    "  return true;"
    "}; true";

std::string call(const std::string& key, const std::string& service, const std::string& action, const json& args) {
  return "e2eCall(" + json(key).dump() + ", " + json(service).dump() + ", " + json(action).dump() + ", " + args.dump() + ")";
}

// A request to the push service stand-in from the test's thread: the reply's JSON body.
json requestStandIn(const std::string& method, const std::string& path, const json& body = nullptr) {
  const platform::GObjectPtr<SoupSession> session(soup_session_new());
  const platform::GObjectPtr<SoupMessage> message(
      soup_message_new(method.c_str(), (AppEnvironment::serverURL() + "/push" + path).c_str()));
  if (!body.is_null()) {
    const std::string text = body.dump();
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    soup_message_set_request_body_from_bytes(message.get(), "application/json", bytes);
    g_bytes_unref(bytes);
  }
  GBytes* answer = soup_session_send_and_read(session.get(), message.get(), nullptr, nullptr);
  if (answer == nullptr) return nullptr;
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
  json reply = json::parse(std::string(data, size), nullptr, false);
  g_bytes_unref(answer);
  return reply;
}

// The start-up of the real application with the desktop's device token and the push service
// stand-in of the development server.
class PushAppTest : public LaunchedAppTest {
 protected:
  void SetUp() override {
    platform::Settings::shared().setOverride(push::kSettingPushServerURL, AppEnvironment::serverURL() + "/push");
    platform::Application::shared().setRemoteNotificationRegistrar(std::make_shared<push::DeviceTokenRegistrar>());
    LaunchedAppTest::SetUp();
    ASSERT_EQ(evaluate(kCallHelper), "true");
  }

  bool loggedLineStarting(const std::string& start) const {
    const auto lines = log_.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
  }

  // Listens for pushed messages (window.e2ePushed) and registers with an account; true once the
  // registration has been answered and the connection stands.
  bool listenAndRegister(const std::string& account) {
    EXPECT_EQ(evaluate("window.e2ePushed = [];"
                       "window.bridge.exec(function (m) { window.e2ePushed.push(m); }, null, 'Push', 'addListener', []);"
                       "true"),
              "true");
    // The token arrives on a later turn of the start-up; the registration waits for it here.
    EXPECT_TRUE(platform::runMainUntil([&] { return loggedLineStarting("[ZqPushPlugin] receive device token: "); }, kTimeout));
    evaluate(call("register", "Push", "registerPush", json::array({account})));
    const bool answered = waitForPage("window.e2eAnswers.register.length === 1 && window.e2eAnswers.register[0].ok");
    return answered && platform::runMainUntil([] { return push::PushClient::shared().isConnected(); }, kTimeout);
  }
};

TEST_F(PushAppTest, EventsAndPageViewsOfThePageReachTheAnalyticsStore) {
  evaluate(call("event", "AnalyticsEvent", "customevent", json::array({"e2e-event", {{"n", 1}}})));
  evaluate(call("page", "AnalyticsPage", "countpagecount", json::array({"e2e-page"})));
  evaluate(call("bad", "AnalyticsPage", "countpagecount", json::array({""})));
  ASSERT_TRUE(waitForPage("window.e2eAnswers.event.length && window.e2eAnswers.page.length && window.e2eAnswers.bad.length"));
  EXPECT_EQ(evaluate("JSON.stringify([window.e2eAnswers.event, window.e2eAnswers.page, window.e2eAnswers.bad])"),
            R"([[{"ok":true,"message":"e2e-event"}],[{"ok":true,"message":"e2e-page"}],[{"ok":false,"message":null}]])");

  analytics::EventStore store(platform::AppDirectories::dataDirectory() / "analytics.sqlite");
  ASSERT_TRUE(store.isOpen());
  std::vector<json> rows;
  for (const auto& row : store.oldest(1000)) {
    if (row.name.starts_with("e2e-")) rows.push_back({row.kind, row.name, json::parse(row.valueJson)});
  }
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (json{"event", "e2e-event", json::array({{{"n", 1}}})}));
  EXPECT_EQ(rows[1][0], "page");
  EXPECT_EQ(rows[1][1], "e2e-page");
}

TEST_F(PushAppTest, AnEventOfThePageReachesTheAnalyticsReportAddress) {
  platform::Settings::shared().setOverride(platform::kSettingAnalyticsReportURL, AppEnvironment::serverURL() + "/report");
  evaluate(call("event", "AnalyticsEvent", "customevent", json::array({"e2e-reported", {{"n", 2}}})));
  ASSERT_TRUE(waitForPage("window.e2eAnswers.event.length === 1"));
  analytics::AnalyticsClient::shared().report();
  const auto reported = [&] {
    const auto lines = log_.lines();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("devserver: POST /report") && line.find(R"("name":"e2e-reported")") != std::string::npos &&
             line.find(R"("value":[{"n":2}])") != std::string::npos;
    });
  };
  EXPECT_TRUE(platform::runMainUntil(reported, kTimeout)) << "the report did not reach the server";
  platform::Settings::shared().setOverride(platform::kSettingAnalyticsReportURL, "");
}

TEST_F(PushAppTest, ANotificationOfTheServiceReachesThePageOverTheConnectionAndIsReportedOnce) {
  ASSERT_TRUE(listenAndRegister("e2e-account"));
  const json sent = requestStandIn("POST", "/send", {{"account", "e2e-account"}, {"notification", {{"aps", {{"alert", "hello"}}}, {"k", "v"}}}});
  ASSERT_EQ(sent.value("delivered", 0), 1) << sent.dump();
  ASSERT_TRUE(waitForPage("window.e2ePushed.length === 1"));
  const json message = json::parse(evaluate("JSON.stringify(window.e2ePushed[0])").value_or("null"));
  EXPECT_EQ(message.value("type", ""), "message");
  EXPECT_EQ(message.value("k", ""), "v");
  EXPECT_EQ(message["aps"], (json{{"alert", "hello"}}));
  EXPECT_EQ(message[push::kServiceEntry][push::kKeyMessageId], sent["msgid"]);
  // The hook and the bridge both hand it to the push client; the service hears of it once.
  const std::string reported = "reports message " + sent["msgid"].dump() + " as received";
  auto reports = [&] {
    const auto lines = log_.lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(reported) != std::string::npos; });
  };
  ASSERT_TRUE(platform::runMainUntil([&] { return reports() == 1; }, kTimeout));
  // A second report would follow the first at once; none comes.
  EXPECT_FALSE(platform::runMainUntil([&] { return reports() > 1; }, 500ms));
}

TEST_F(PushAppTest, TheTestNotificationFiresWithItsBadgeOnTheDockAndItsAlertAsADialog) {
  // What a dock hears on the session bus.
  const platform::GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  ASSERT_TRUE(bus) << "run under dbus-run-session (ctest does)";
  std::vector<std::pair<long, bool>> published;
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus.get(), nullptr, platform::gtk::kLauncherEntryInterface, platform::gtk::kLauncherEntrySignal, nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data) {
        const gchar* uri = nullptr;
        GVariant* properties = nullptr;
        g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
        gint64 count = -1;
        gboolean visible = FALSE;
        g_variant_lookup(properties, platform::gtk::kLauncherEntryCount, "x", &count);
        g_variant_lookup(properties, platform::gtk::kLauncherEntryCountVisible, "b", &visible);
        g_variant_unref(properties);
        static_cast<std::vector<std::pair<long, bool>>*>(data)->emplace_back(static_cast<long>(count), visible != FALSE);
      },
      &published, nullptr);

  evaluate(call("local", "Push", "addLocalNotification", json::array()));
  // Ten seconds after the call the notification fires while the application is active.
  ASSERT_TRUE(platform::runMainUntil([] { return !platform::AlertView::visibleAlerts().empty(); }, 15s));
  const auto alert = platform::AlertView::visibleAlerts().front();
  EXPECT_EQ(alert->message(), "测试本地推送");
  EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"关闭"});
  GtkWidget* dialog = platform::gtk::face()->alertDialog(*alert);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(dialog));
  EXPECT_EQ(platform::Application::shared().applicationIconBadgeNumber(), 2);
  EXPECT_TRUE(platform::runMainUntil([&] { return !published.empty() && published.back() == std::make_pair(2L, true); }, kTimeout));

  // The dialog's button ends the alert.
  gtk_dialog_response(GTK_DIALOG(dialog), 0);
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
  EXPECT_EQ(platform::gtk::face()->alertDialog(*alert), nullptr);
  EXPECT_TRUE(evaluate("window.e2eAnswers.local.length === 0") == "true") << "the test notification is never answered";
  g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
}

// The desktop's notification server as GNOME Shell offers it to GIO (org.gtk.Notifications), on a
// connection of its own to the test's session bus: it keeps each notification an application adds and
// each one it removes, and opens one as the shell does, through the application's action.
struct NotifyVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

class FakeNotificationServer {
 public:
  struct Added {
    std::string id;
    std::string body;
    std::string defaultAction;
    std::unique_ptr<GVariant, NotifyVariantUnref> target;
  };

  FakeNotificationServer() {
    platform::GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!address) return;
    connection_.reset(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    if (!connection_) return;
    node_ = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeNotificationServer::onCall, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_.get(), "/org/gtk/Notifications",
                                                      node_->interfaces[0], &vtable, this, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.gtk.Notifications", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      owned_ = result == 1;
      g_variant_unref(reply);
    }
  }
  ~FakeNotificationServer() {
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
    if (node_ != nullptr) g_dbus_node_info_unref(node_);
  }
  FakeNotificationServer(const FakeNotificationServer&) = delete;
  FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

  bool owned() const { return owned_; }

  // What GNOME Shell does when the user clicks a notification: the default action of the application
  // (an "app." action) through org.gtk.Actions on the application's object path, with its target.
  void open(const Added& notification, const std::string& objectPath) {
    const std::string action = notification.defaultAction.substr(std::string("app.").size());
    GVariantBuilder parameters;
    g_variant_builder_init(&parameters, G_VARIANT_TYPE("av"));
    if (notification.target) g_variant_builder_add(&parameters, "v", notification.target.get());
    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
    g_dbus_connection_call(connection_.get(), appId.c_str(), objectPath.c_str(), "org.gtk.Actions", "Activate",
                           g_variant_new("(sava{sv})", action.c_str(), &parameters, &platformData), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

  std::string appId;
  std::vector<Added> added;
  std::vector<std::string> removed;

 private:
  static constexpr const char* kInterface =
      "<node><interface name='org.gtk.Notifications'>"
      "<method name='AddNotification'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='a{sv}' direction='in'/></method>"
      "<method name='RemoveNotification'><arg type='s' direction='in'/><arg type='s' direction='in'/></method>"
      "</interface></node>";

  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeNotificationServer*>(data);
    if (g_strcmp0(method, "AddNotification") == 0) {
      const gchar* app = nullptr;
      const gchar* id = nullptr;
      GVariant* notification = nullptr;
      g_variant_get(parameters, "(&s&s@a{sv})", &app, &id, &notification);
      Added entry{id, "", "", nullptr};
      const gchar* text = nullptr;
      if (g_variant_lookup(notification, "body", "&s", &text)) entry.body = text;
      if (g_variant_lookup(notification, "default-action", "&s", &text)) entry.defaultAction = text;
      entry.target.reset(g_variant_lookup_value(notification, "default-action-target", nullptr));
      g_variant_unref(notification);
      self->appId = app;
      self->added.push_back(std::move(entry));
    } else {
      const gchar* app = nullptr;
      const gchar* id = nullptr;
      g_variant_get(parameters, "(&s&s)", &app, &id);
      self->removed.emplace_back(id);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  platform::GObjectPtr<GDBusConnection> connection_;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
  bool owned_ = false;
};

// While the application is not active, a notification of the service is reported as received at once
// and stays on the desktop; the page's listener and the "opened" report come only when the user opens
// it, as the desktop's notification server does it.
TEST(PushOnTheDesktop, ANotificationWhileInactiveStaysOnTheDesktopUntilTheUserOpensIt) {
  ASSERT_TRUE(g_getenv("DBUS_SESSION_BUS_ADDRESS")) << "run under dbus-run-session (ctest does)";
  FakeNotificationServer server;
  ASSERT_TRUE(server.owned()) << "no other notification server may run on the test's bus";
  const std::string id = "org.example.hybridapp.e2e.notify.p" + std::to_string(getpid());
  platform::Settings::shared().setOverride(platform::kSettingApplicationId, id);
  platform::Settings::shared().setOverride(push::kSettingPushServerURL, AppEnvironment::serverURL() + "/push");
  platform::Application::shared().setRemoteNotificationRegistrar(std::make_shared<push::DeviceTokenRegistrar>());
  platform::LogCapture log;
  const auto count = [&](const std::string& part) {
    const auto lines = log.lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
  };
  EXPECT_EQ(runOnTheDesktop([&](app::DesktopApplication& application) {
              platform::WebView& view = *application.delegate()->viewController()->webView();
              ASSERT_EQ(evaluate(view, kCallHelper), "true");
              ASSERT_EQ(evaluate(view, "window.e2ePushed = [];"
                                       "window.bridge.exec(function (m) { window.e2ePushed.push(m); }, null, 'Push', "
                                       "'addListener', []);"
                                       "true"),
                        "true");
              ASSERT_TRUE(platform::runMainUntil([&] { return count("[ZqPushPlugin] receive device token: ") > 0; }, kTimeout));
              evaluate(view, call("register", "Push", "registerPush", json::array({"e2e-away"})));
              ASSERT_TRUE(platform::runMainUntil([] { return push::PushClient::shared().isConnected(); }, kTimeout));

              // The user is in another application.
              platform::Application::shared().willResignActive();
              const json sent = requestStandIn("POST", "/send", {{"account", "e2e-away"}, {"notification", {{"aps", {{"alert", "while away"}}}}}});
              ASSERT_EQ(sent.value("delivered", 0), 1) << sent.dump();
              const std::string report = "reports message " + sent["msgid"].dump() + " as ";
              ASSERT_TRUE(platform::runMainUntil([&] { return count(report + "received") == 1 && !server.added.empty(); }, kTimeout));
              ASSERT_EQ(server.added.size(), 1u);
              EXPECT_EQ(server.appId, id);
              EXPECT_EQ(server.added[0].body, "while away");
              ASSERT_EQ(server.added[0].defaultAction, std::string("app.") + platform::kOpenNotificationAction);
              // It stays: nothing reached the page, nothing was reported as opened, nothing was removed.
              EXPECT_EQ(evaluate(view, "window.e2ePushed.length"), "0");
              EXPECT_EQ(count(report + "opened"), 0);
              EXPECT_TRUE(server.removed.empty());

              server.open(server.added[0], g_application_get_dbus_object_path(application.gApplication()));
              ASSERT_TRUE(waitForPage(view, "window.e2ePushed.length === 1"));
              EXPECT_EQ(evaluate(view, "window.e2ePushed[0].aps.alert"), "while away");
              ASSERT_TRUE(platform::runMainUntil([&] { return count(report + "opened") == 1; }, kTimeout));
              // A second report or message would follow the first at once; none comes.
              EXPECT_FALSE(platform::runMainUntil([&] { return count(report + "opened") > 1; }, 500ms));
              EXPECT_EQ(evaluate(view, "window.e2ePushed.length"), "1");
              EXPECT_EQ(count(report + "received"), 1);
              EXPECT_EQ(server.removed, std::vector<std::string>{server.added[0].id}) << "opened, it leaves the desktop";
            }),
            0);
  platform::Application::shared().reset();
  platform::runMainUntilIdle();
}

// A later start with --push: the built application, started as a second process, hands the payload
// of a file over the session bus to the application running in this process, whose page's listener
// receives it.
TEST(PushHandOver, APayloadFileOfALaterStartReachesTheRunningApplicationsListener) {
  ASSERT_TRUE(g_getenv("DBUS_SESSION_BUS_ADDRESS")) << "run under dbus-run-session (ctest does)";
  const std::string id = "org.example.hybridapp.e2e.push.p" + std::to_string(getpid());
  platform::Settings::shared().setOverride(platform::kSettingApplicationId, id);
  const std::filesystem::path payload = platform::AppDirectories::dataDirectory() / "e2e-payload.json";
  std::ofstream(payload) << R"({"aps":{"alert":"from a file"},"k":"file"})";
  platform::LogCapture log;
  EXPECT_EQ(runOnTheDesktop([&](app::DesktopApplication& application) {
              platform::WebView& view = *application.delegate()->viewController()->webView();
              ASSERT_EQ(evaluate(view, "window.e2ePushed = [];"
                                       "window.bridge.exec(function (m) { window.e2ePushed.push(m); }, null, 'Push', "
                                       "'addListener', []);"
                                       "true"),
                        "true");
              runLaterStart({"--push", payload.string()}, id);

              EXPECT_TRUE(waitForPage(view, "window.e2ePushed.length === 1 && window.e2ePushed[0].k === 'file' && "
                                            "window.e2ePushed[0].type === 'message'"))
                  << evaluate(view, "JSON.stringify(window.e2ePushed)").value_or("(nothing)");
              EXPECT_TRUE(log.contains(
                  R"(remote notification handed over by a later start: {"aps":{"alert":"from a file"},"k":"file"})"));
              EXPECT_TRUE(platform::runMainUntil([&] { return log.contains("200"); }, kTimeout));
            }),
            0);
  platform::Application::shared().reset();
  platform::runMainUntilIdle();
}

}  // namespace
}  // namespace e2e
