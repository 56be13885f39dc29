#pragma once

// Turns WebKit's load errors into the errors the web view model reports.

#include <glib.h>

#include "platform/foundation/error.h"

namespace platform::gtk {

inline constexpr long kURLErrorCannotFindHost = -1003;
inline constexpr long kURLErrorNetworkConnectionLost = -1005;
inline constexpr long kURLErrorFileDoesNotExist = -1100;
// Errors of WebKit's own (a load stopped by a policy decision, a URL it cannot show) keep their codes.
inline constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";

// Cancellation becomes kURLErrorCancelled; network errors their URL error codes; the description is
// WebKit's message.
Error errorOfLoadFailure(const GError& error);

// A page load stopped because its delegate refused a redirect after the load had been reported started:
// WebKit's own error for a load interrupted by a policy decision.
Error interruptedLoadError();

// A page load that WebKit refused to make and replaced by an empty page (webkit_workarounds.h): WebKit's
// own error for a port it does not connect to.
Error refusedLoadError();

}  // namespace platform::gtk
