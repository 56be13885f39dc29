#pragma once

// Notifications the shell listens for and posts on platform::NotificationCenter::defaultCenter().

namespace shell {

// Posted with a platform::URL as its object when the application is asked to open a URL; every bridge
// service gets handleOpenURL and the page gets the URL's text once it has loaded.
inline constexpr const char* kOpenURLNotification = "OpenURLNotification";

// Posted with the web view (a std::shared_ptr<platform::WebView>) as its object each time the shell's
// main web view has finished a page and the shell has handled it (the root view controller's own
// handling comes first). The first one is the application's first page on screen.
inline constexpr const char* kPageDidLoadNotification = "PageDidLoadNotification";

}  // namespace shell
