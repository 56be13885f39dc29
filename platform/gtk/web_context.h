#pragma once

// The one WebKit context every web view of the process shares: its website data (cookies, disk cache)
// lives in the application's directories, next to what the URL session keeps.

#include <webkit2/webkit2.h>

namespace platform::gtk {

// WebKit's disk cache lives in this directory inside the shared URL cache's directory (or the cache
// directory when no URL cache is installed), so that both are found and emptied together. WebKitGTK
// offers no size limit for it; it keeps to its own cache model.
inline constexpr const char* kWebKitCacheDirectory = "webkit";

class WebContext {
 public:
  // Made on first use from the current application directories; lives for the process.
  static WebKitWebContext* shared();
  // Applies the shared cookie store's accept policy and follows the shared URL cache's clearing; the
  // engine calls it for each new web view, so a policy or cache set since the last one applies.
  static void syncWithFoundation();
};

}  // namespace platform::gtk
