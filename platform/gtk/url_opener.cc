#include "platform/gtk/url_opener.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/value_text.h"

namespace platform::gtk {
namespace {

inline constexpr const char* kLogOpenFailed = "URLOpener: could not open a URL of scheme %@: %@";
inline constexpr const char* kSchemeHandlerType = "x-scheme-handler/";
inline constexpr const char* kDesktopEntrySuffix = ".desktop";
inline constexpr const char* kLogNoDesktopEntry =
    "URLOpener: %@ is not installed, so answers under %@ cannot reach the application; run "
    "scripts/install-desktop-entry";
inline constexpr const char* kLogHandledElsewhere =
    "URLOpener: %@ handles %@ already; left as it is (choose the handler with xdg-mime)";
inline constexpr const char* kLogClaimFailed = "URLOpener: could not make %@ the handler of %@: %@";
inline constexpr const char* kLogClaimed = "URLOpener: %@ now handles %@";

}  // namespace

bool GioURLOpener::canOpenURL(const URL& url) {
  const std::string scheme = url.scheme();
  if (!url.isValid() || scheme.empty()) return false;
  GObjectPtr<GAppInfo> handler(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  return handler != nullptr;
}

bool GioURLOpener::openURL(const URL& url) {
  if (!canOpenURL(url)) return false;
  GError* rawError = nullptr;
  // The URL goes to the handler as one argument; no shell parses it.
  const bool opened = g_app_info_launch_default_for_uri(url.absoluteString().c_str(), nullptr, &rawError);
  GErrorPtr error(rawError);
  // The URL may carry a user's tokens: the line names its scheme only.
  if (!opened) log(kLogOpenFailed, {textSummary(url.scheme()), error ? error->message : ""});
  return opened;
}

void GioURLOpener::claimScheme(const std::string& scheme) {
  // The scheme comes from the application server's credentials: every line shows it cut short.
  const std::string shown = textSummary(scheme);
  const std::string entry = Settings::shared().string(kSettingApplicationId) + kDesktopEntrySuffix;
  GObjectPtr<GDesktopAppInfo> application(g_desktop_app_info_new(entry.c_str()));
  if (!application) {
    log(kLogNoDesktopEntry, {entry, shown});
    return;
  }
  GAppInfo* ours = G_APP_INFO(application.get());
  GObjectPtr<GAppInfo> current(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  if (current && g_app_info_equal(current.get(), ours)) return;
  // A handler the user chose stays: a scheme made from this application's own credentials is only
  // taken over by hand.
  if (current) {
    const char* id = g_app_info_get_id(current.get());
    log(kLogHandledElsewhere, {std::string(id ? id : ""), shown});
    return;
  }
  GError* rawError = nullptr;
  const std::string type = kSchemeHandlerType + scheme;
  const bool claimed = g_app_info_set_as_default_for_type(ours, type.c_str(), &rawError);
  GErrorPtr error(rawError);
  if (!claimed) {
    log(kLogClaimFailed, {entry, shown, error ? error->message : ""});
    return;
  }
  log(kLogClaimed, {entry, shown});
}

}  // namespace platform::gtk
