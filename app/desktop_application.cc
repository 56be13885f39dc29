#include "app/desktop_application.h"

#include <chrono>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/app_delegate.h"
#include "app/memory_warning_relay.h"
#include "app/plugin_classes.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/value_text.h"
#include "platform/push/bounded_json.h"
#include "platform/push/push_payload_file.h"
#include "platform/push/push_protocol.h"
#include "platform/share/share_library.h"
#include "platform/ui/application.h"
#include "platform/ui/notification_identity.h"

namespace app {
namespace {

constexpr const char* kOptionBundle = "bundle";
constexpr const char* kOptionDataDir = "data-dir";
constexpr const char* kOptionServer = "server";
constexpr const char* kOptionScreenshot = "screenshot";
constexpr const char* kOptionExitAfter = "exit-after";
constexpr const char* kOptionPush = "push";
constexpr const char* kOptionScreenshotDelay = "screenshot-delay";
// The application action through which a later start hands a notification payload (its JSON text)
// to the running instance.
constexpr const char* kActionPush = "push";

// GApplication fills the option dictionary from these. An option that a later start hands to the
// running instance (as open does with URLs) is read in onHandleLocalOptions and sent there as an
// action of the application.
const GOptionEntry kOptionEntries[] = {
    {kOptionBundle, 0, 0, G_OPTION_ARG_FILENAME, nullptr, "The bundle to run (default: the built bundle/)", "DIR"},
    {kOptionDataDir, 0, 0, G_OPTION_ARG_FILENAME, nullptr,
     "Where data and caches live (default: the XDG data and cache directories)", "DIR"},
    {kOptionServer, 0, 0, G_OPTION_ARG_STRING, nullptr,
     "The application server's address (default: the app_server_url setting)", "URL"},
    {kOptionScreenshot, 0, 0, G_OPTION_ARG_FILENAME, nullptr,
     "Write a PNG of the window once the start page has finished", "FILE"},
    {kOptionScreenshotDelay, 0, 0, G_OPTION_ARG_DOUBLE, nullptr,
     "Take the screenshot this many seconds after the start page has finished (default: at once)", "SECONDS"},
    {kOptionExitAfter, 0, 0, G_OPTION_ARG_DOUBLE, nullptr, "Quit after this many seconds", "SECONDS"},
    {kOptionPush, 0, 0, G_OPTION_ARG_FILENAME, nullptr,
     "Deliver the notification in FILE (a JSON object) as a remote notification; a start with it is a "
     "start from that notification",
     "FILE"},
    {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
};
constexpr const char* kParameterText = "[URL…]";
constexpr const char* kSummary =
    "Runs the hybrid application. URLs are opened into it; when it runs already, they are handed to the\n"
    "running application and this start ends.";

// Longer than any session; a larger number would not fit the timer.
constexpr double kMaxExitAfterSeconds = 365.0 * 24 * 3600;

constexpr const char* kErrorSeconds = "needs a number of seconds from 0 to 31536000";
constexpr const char* kErrorApplicationId =
    "hybridapp: the application_id setting \"%s\" is not an application id (for example org.example.hybridapp)\n";
constexpr const char* kLogNoFace = "hybridapp: cannot open a display (run it under Xvfb with scripts/run)";
constexpr const char* kLogHandedOverURL = "opened URL handed over by a later start: %@";
constexpr const char* kLogNotAURL = "ignored an opened URL that is not one: %@";
constexpr const char* kErrorPushFile = "hybridapp: --push %s holds no notification (a JSON object of at most 65536 bytes)\n";
constexpr const char* kErrorRegister = "hybridapp: cannot reach the running application to hand over --push: %s\n";
constexpr const char* kLogHandedOverPush = "remote notification handed over by a later start: %@";
constexpr const char* kLogBadHandedOverPush = "ignored a notification handed over by a later start: %@";
constexpr const char* kLogPushBeforeLaunch = "ignored a notification handed over before the application launched";
constexpr const char* kLogOpenedBeforeLaunch = "ignored a notification opened before the application launched";

std::optional<std::string> lookupText(GVariantDict* options, const char* name, const char* type) {
  gchar* value = nullptr;
  if (!g_variant_dict_lookup(options, name, type, &value)) return std::nullopt;
  platform::GCharPtr owned(value);
  return std::string(value);
}

}  // namespace

DesktopApplication::DesktopApplication(GApplication* application, std::string defaultBundle, Hooks hooks)
    : application_(G_APPLICATION(g_object_ref(application))),
      defaultBundle_(std::move(defaultBundle)),
      hooks_(std::move(hooks)) {
  g_application_set_flags(application, static_cast<GApplicationFlags>(g_application_get_flags(application) |
                                                                      G_APPLICATION_HANDLES_OPEN));
  g_application_add_main_option_entries(application, kOptionEntries);
  g_application_set_option_context_parameter_string(application, kParameterText);
  g_application_set_option_context_summary(application, kSummary);
  g_signal_connect(application, "handle-local-options", G_CALLBACK(onHandleLocalOptions), this);
  g_signal_connect(application, "startup", G_CALLBACK(onStartup), this);
  g_signal_connect(application, "activate", G_CALLBACK(onActivate), this);
  g_signal_connect(application, "open", G_CALLBACK(onOpen), this);
  // Exported with the application on the session bus, so a later start can activate it.
  platform::GObjectPtr<GSimpleAction> push(g_simple_action_new(kActionPush, G_VARIANT_TYPE_STRING));
  g_signal_connect(push.get(), "activate", G_CALLBACK(onPushAction), this);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(push.get()));
  // The desktop activates it when the user opens one of the application's notifications.
  platform::GObjectPtr<GSimpleAction> open(g_simple_action_new(platform::kOpenNotificationAction, G_VARIANT_TYPE_STRING));
  g_signal_connect(open.get(), "activate", G_CALLBACK(onOpenNotificationAction), this);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(open.get()));
}

DesktopApplication::~DesktopApplication() {
  for (const char* name : {kActionPush, platform::kOpenNotificationAction}) {
    if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(application_.get()), name)) {
      g_signal_handlers_disconnect_by_data(action, this);
    }
    g_action_map_remove_action(G_ACTION_MAP(application_.get()), name);
  }
  g_signal_handlers_disconnect_by_data(application_.get(), this);
  memoryWarnings_.reset();
  delegate_.reset();
}

int DesktopApplication::run(int argc, char** argv) {
  const int status = g_application_run(application_.get(), argc, argv);
  return failed_ ? 1 : status;
}

void DesktopApplication::quit() { g_application_quit(application_.get()); }

gint DesktopApplication::onHandleLocalOptions(GApplication*, GVariantDict* options, gpointer self) {
  return static_cast<DesktopApplication*>(self)->applyOptions(options);
}

// Runs in every start, the one that will hand over included, before the application id is claimed on
// the session bus: the id is a setting, so the bundle and the settings come first.
int DesktopApplication::applyOptions(GVariantDict* options) {
  options_.bundle = lookupText(options, kOptionBundle, "^ay");
  options_.dataDir = lookupText(options, kOptionDataDir, "^ay");
  options_.server = lookupText(options, kOptionServer, "s");
  options_.screenshot = lookupText(options, kOptionScreenshot, "^ay");
  options_.push = lookupText(options, kOptionPush, "^ay");
  for (const auto& [name, field] : {std::pair{kOptionExitAfter, &options_.exitAfterSeconds},
                                    std::pair{kOptionScreenshotDelay, &options_.screenshotDelaySeconds}}) {
    double seconds = 0;
    if (!g_variant_dict_lookup(options, name, "d", &seconds)) continue;
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxExitAfterSeconds) {
      g_printerr("hybridapp: --%s %s\n", name, kErrorSeconds);
      return 1;
    }
    *field = seconds;
  }

  platform::Bundle::setMainBundlePath(options_.bundle.value_or(defaultBundle_));
  if (options_.dataDir) platform::AppDirectories::setRoot(*options_.dataDir);
  // The data directory holds cookies and tokens: the application runs only on one that is the user's.
  if (std::optional<std::string> refused = platform::AppDirectories::prepare()) {
    g_printerr("hybridapp: %s\n", refused->c_str());
    return 1;
  }
  platform::Settings& settings = platform::Settings::shared();
  settings.load();
  if (options_.server) settings.setOverride(platform::kSettingAppServerURL, *options_.server);
  // A screen no window can have would start an application that never shows its page.
  if (std::optional<std::string> refused = settings.outOfRange()) {
    g_printerr("hybridapp: %s\n", refused->c_str());
    return 1;
  }

  // Without an id the application runs on its own, as without a session bus.
  const std::string id = settings.string(platform::kSettingApplicationId);
  if (!id.empty() && !g_application_id_is_valid(id.c_str())) {
    g_printerr(kErrorApplicationId, id.c_str());
    return 1;
  }
  g_application_set_application_id(application_.get(), id.empty() ? nullptr : id.c_str());
  if (options_.push) return handOverPush();
  return -1;  // go on: register, then run or hand over
}

int DesktopApplication::handOverPush() {
  options_.pushPayload = push::readPushPayloadFile(*options_.push);
  if (!options_.pushPayload) {
    g_printerr(kErrorPushFile, options_.push->c_str());
    return 1;
  }
  GApplication* application = application_.get();
  if (g_application_get_application_id(application) == nullptr) return -1;
  // Registered here rather than in run, to learn whether another instance runs before anything starts.
  GError* rawError = nullptr;
  if (!g_application_register(application, nullptr, &rawError)) {
    const platform::GErrorPtr error(rawError);
    g_printerr(kErrorRegister, error ? error->message : "no reason given");
    return 1;
  }
  if (!g_application_get_is_remote(application)) return -1;
  const std::string text = platform::jsonText(*options_.pushPayload);
  g_action_group_activate_action(G_ACTION_GROUP(application), kActionPush, g_variant_new_string(text.c_str()));
  // The activation is a message on the bus: it must have left before this start ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  return 0;
}

void DesktopApplication::onPushAction(GSimpleAction*, GVariant* parameter, gpointer data) {
  platform::logExceptions("a handed-over notification", [&] {
    static_cast<DesktopApplication*>(data)->deliverHandedOverPush(g_variant_get_string(parameter, nullptr));
  });
}

void DesktopApplication::deliverHandedOverPush(const std::string& payloadText) {
  if (!delegate_) {
    platform::log(kLogPushBeforeLaunch);
    return;
  }
  // Any program on the session bus can activate the action: its text is read as outside input.
  std::string problem;
  const std::optional<nlohmann::json> payload =
      push::parseBoundedJSONObject(payloadText, push::kMaxMessageBytes, push::kMaxNesting, problem);
  if (!payload) {
    platform::log(kLogBadHandedOverPush, {problem});
    return;
  }
  platform::log(kLogHandedOverPush, {*payload});
  platform::Application::shared().deliverRemoteNotification(*payload);
}

void DesktopApplication::onOpenNotificationAction(GSimpleAction*, GVariant* parameter, gpointer data) {
  platform::logExceptions("an opened notification", [&] {
    if (!static_cast<DesktopApplication*>(data)->delegate_) {
      platform::log(kLogOpenedBeforeLaunch);
      return;
    }
    platform::Application::shared().openNotification(g_variant_get_string(parameter, nullptr));
  });
}

void DesktopApplication::onStartup(GApplication*, gpointer data) {
  auto* self = static_cast<DesktopApplication*>(data);
  if (self->hooks_.installFace && !self->hooks_.installFace()) {
    platform::log(kLogNoFace);
    self->failed_ = true;
    self->quit();
    return;
  }
  self->faceInstalled_ = true;
  registerPluginClasses();
  // The sharing library attaches itself to the delegate's open-URL callback when the delegate is set.
  share::ShareLibrary::installOpenURLHook();
}

void DesktopApplication::onActivate(GApplication*, gpointer data) {
  auto* self = static_cast<DesktopApplication*>(data);
  if (!self->faceInstalled_) return;
  if (!self->delegate_) {
    self->launch({});
  } else if (self->hooks_.present) {
    self->hooks_.present();
  }
}

void DesktopApplication::onOpen(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  auto* self = static_cast<DesktopApplication*>(data);
  if (!self->faceInstalled_) return;
  std::vector<std::string> urls;
  for (gint i = 0; i < count; ++i) {
    platform::GCharPtr uri(g_file_get_uri(files[i]));
    urls.emplace_back(uri ? uri.get() : "");
  }
  if (!self->delegate_) {
    self->launch(urls);
    return;
  }
  for (const std::string& url : urls) self->deliverHandedOverURL(url);
}

void DesktopApplication::launch(const std::vector<std::string>& urls) {
  // A URL that started the application arrives as a launch option, as a system would hand it over;
  // more than one are opened one after another once it has launched.
  nlohmann::json launchOptions = nlohmann::json::object();
  if (!urls.empty()) launchOptions[platform::kLaunchOptionsURLKey] = urls.front();
  // A start with a notification payload is a start from that notification.
  if (options_.pushPayload) launchOptions[platform::kLaunchOptionsRemoteNotificationKey] = *options_.pushPayload;
  delegate_ = AppDelegate::create();
  platform::Application::shared().launch(delegate_, launchOptions);
  for (std::size_t i = 1; i < urls.size(); ++i) {
    const std::optional<platform::URL> url = platform::URL::parse(urls[i]);
    if (url) {
      platform::Application::shared().deliverOpenURL(url, "", nullptr);
    } else {
      platform::log(kLogNotAURL, {urls[i]});
    }
  }
  memoryWarnings_ = std::make_unique<MemoryWarningRelay>();
  if (options_.exitAfterSeconds) {
    const auto delay = std::chrono::milliseconds(std::lround(*options_.exitAfterSeconds * 1000));
    platform::dispatchAfterMain(delay, [self = std::weak_ptr<DesktopApplication*>(self_)] {
      if (const auto application = self.lock()) (*application)->quit();
    });
  }
  if (hooks_.didLaunch) hooks_.didLaunch(*this);
}

void DesktopApplication::deliverHandedOverURL(const std::string& text) {
  const std::optional<platform::URL> url = platform::URL::parse(text);
  if (!url) {
    platform::log(kLogNotAURL, {text});
    return;
  }
  platform::log(kLogHandedOverURL, {url->absoluteString()});
  platform::Application::shared().deliverOpenURL(url, "", nullptr);
}

}  // namespace app
