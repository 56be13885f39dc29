#include "platform/gtk/url_opener.h"

#include <gio/gio.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"

namespace platform::gtk {
namespace {

inline constexpr const char* kLogOpenFailed = "URLOpener: could not open %@: %@";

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
  if (!opened) log(kLogOpenFailed, {url.absoluteString(), error ? error->message : ""});
  return opened;
}

}  // namespace platform::gtk
