#pragma once

// The store's form of a libsoup cookie, for code that reads cookies from libsoup or from an engine that
// hands them over as libsoup cookies (WebKit's cookie manager).

#include <libsoup/soup.h>

#include "platform/foundation/cookie_store.h"

namespace platform {

Cookie cookieFrom(SoupCookie* soupCookie);

}  // namespace platform
