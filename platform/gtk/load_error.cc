/*
 * Maps GLib errors from WebKit loads to model errors. Policy, plugin and download errors keep
 * their WebKit codes under kWebKitErrorDomain. Everything else goes to the URL error domain
 * through urlErrorCodeOf, which reads WebKit network, GIO and resolver errors. The two fixed
 * errors carry WebKit policy codes with fixed messages.
 */
#include "platform/gtk/load_error.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace platform::gtk {
namespace {

inline constexpr const char* kFrameLoadInterrupted = "Frame load was interrupted";
inline constexpr const char* kRestrictedPort = "Not allowed to use restricted network port";

// Codes outside the listed ones, in a known domain or not, become kURLErrorUnknown. For example,
// G_IO_ERROR_NETWORK_UNREACHABLE becomes kURLErrorCannotConnectToHost.
long urlErrorCodeOf(const GError& error) {
  if (error.domain == WEBKIT_NETWORK_ERROR) {
    switch (error.code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED: return kURLErrorCancelled;
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return kURLErrorFileDoesNotExist;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return kURLErrorUnsupportedURL;
      case WEBKIT_NETWORK_ERROR_TRANSPORT: return kURLErrorNetworkConnectionLost;
      default: return kURLErrorUnknown;
    }
  }
  if (error.domain == G_IO_ERROR) {
    switch (error.code) {
      case G_IO_ERROR_CANCELLED: return kURLErrorCancelled;
      case G_IO_ERROR_TIMED_OUT: return kURLErrorTimedOut;
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_NETWORK_UNREACHABLE: return kURLErrorCannotConnectToHost;
      case G_IO_ERROR_CONNECTION_CLOSED: return kURLErrorNetworkConnectionLost;
      case G_IO_ERROR_NOT_FOUND: return kURLErrorFileDoesNotExist;
      default: return kURLErrorUnknown;
    }
  }
  // Any resolver code counts as a host that could not be found.
  if (error.domain == G_RESOLVER_ERROR) return kURLErrorCannotFindHost;
  return kURLErrorUnknown;
}

}  // namespace

Error errorOfLoadFailure(const GError& error) {
  Error result;
  // A null message gives an empty description.
  result.localizedDescription = error.message ? error.message : "";
  if (error.domain == WEBKIT_POLICY_ERROR || error.domain == WEBKIT_PLUGIN_ERROR ||
      error.domain == WEBKIT_DOWNLOAD_ERROR) {
    result.domain = kWebKitErrorDomain;
    result.code = error.code;
    return result;
  }
  result.domain = kURLErrorDomain;
  result.code = urlErrorCodeOf(error);
  return result;
}

Error interruptedLoadError() {
  return Error{kWebKitErrorDomain, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, kFrameLoadInterrupted,
               nullptr};
}

Error refusedLoadError() {
  return Error{kWebKitErrorDomain, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, kRestrictedPort, nullptr};
}

}  // namespace platform::gtk
