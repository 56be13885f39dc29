#include "platform/gtk/launcher_entry.h"

#include <functional>

#include "platform/foundation/application_notifications.h"
#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "platform/ui/application.h"

namespace platform::gtk {
namespace {

constexpr const char* kObjectPathPrefix = "/com/canonical/unity/launcherentry/";
constexpr const char* kApplicationURIPrefix = "application://";
constexpr const char* kDesktopFileSuffix = ".desktop";
constexpr const char* kLogFailed = "the badge number could not be published on the session bus: %@";

// The session bus of the running application, or the process's own connection to it; nullptr without
// one. The reference is the caller's.
GDBusConnection* sessionBus() {
  if (GApplication* application = g_application_get_default()) {
    if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
      return G_DBUS_CONNECTION(g_object_ref(bus));
    }
  }
  // Only a bus that is there already: a process started without one runs without a dock.
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return nullptr;
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

// The desktop file the docks know the application by is named after its id (see app/CMakeLists.txt):
// the running GApplication's, or the setting it takes its id from.
std::string applicationId() {
  GApplication* application = g_application_get_default();
  const char* id = application != nullptr ? g_application_get_application_id(application) : nullptr;
  return id != nullptr ? id : Settings::shared().string(kSettingApplicationId);
}

}  // namespace

LauncherEntry::LauncherEntry()
    : badgeChanges_(NotificationCenter::defaultCenter().observe(
          kApplicationIconBadgeNumberDidChangeNotification,
          [](const Notification&) { publish(Application::shared().applicationIconBadgeNumber()); })) {}

bool LauncherEntry::publish(long count) {
  const std::string id = applicationId();
  if (id.empty()) return false;
  const GObjectPtr<GDBusConnection> bus(sessionBus());
  if (!bus) return false;
  const std::string uri = kApplicationURIPrefix + id + kDesktopFileSuffix;
  const std::string path = kObjectPathPrefix + std::to_string(std::hash<std::string>{}(id));
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", kLauncherEntryCount, g_variant_new_int64(count));
  g_variant_builder_add(&properties, "{sv}", kLauncherEntryCountVisible, g_variant_new_boolean(count > 0));
  GError* rawError = nullptr;
  const bool sent = g_dbus_connection_emit_signal(bus.get(), nullptr, path.c_str(), kLauncherEntryInterface,
                                                  kLauncherEntrySignal, g_variant_new("(sa{sv})", uri.c_str(), &properties),
                                                  &rawError) != FALSE;
  const GErrorPtr error(rawError);
  if (!sent) log(kLogFailed, {error ? error->message : "no reason given"});
  return sent;
}

}  // namespace platform::gtk
