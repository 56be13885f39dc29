#pragma once

// Notifications the shell listens for on platform::NotificationCenter::defaultCenter().

namespace shell {

// Posted with a platform::URL as its object when the application is asked to open a URL; every bridge
// service gets handleOpenURL and the page gets the URL's text once it has loaded.
inline constexpr const char* kOpenURLNotification = "OpenURLNotification";

}  // namespace shell
