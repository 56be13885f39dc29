#pragma once

// The browser entry's way to the system browser.

#include <string>

namespace shareplugin {

inline constexpr const char* kSystemTarget = "_system";

// Opens `link` in the system browser through the in-app browser's open-for-share entry, on an in-app
// browser made for this one call.
void openInSystemBrowser(const std::string& link);

}  // namespace shareplugin
