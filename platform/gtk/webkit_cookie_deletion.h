#pragma once

// Deleting cookies in WebKit's network process. WebKit keeps its own copy of the cookies there, which a
// deletion in the shared store's file does not reach; a load that starts before WebKit has deleted a
// cookie still sends it. So the deletions are counted, and loads wait for them (afterCookieDeletions).
// Main thread only.

#include <functional>

#include <webkit2/webkit2.h>

#include "platform/foundation/cookie_store.h"

namespace platform::gtk {

// Deletes every cookie of `manager` that `which` selects; returns at once, the deletion goes on.
void deleteWebKitCookies(WebKitCookieManager* manager, CookieStore::CookieFilter which);
// Runs `then` once every deletion started so far is done: at once when none is under way.
void afterCookieDeletions(std::function<void()> then);

}  // namespace platform::gtk
