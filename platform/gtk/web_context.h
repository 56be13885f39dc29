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
  // Follows the shared URL cache's clearing (the cookie store's accept policy is followed from the
  // context's creation on); the engine calls it for each new web view, so a cache installed since the
  // last one is followed too.
  static void syncWithFoundation();
};

}  // namespace platform::gtk
