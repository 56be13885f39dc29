#pragma once

// Loopback documents for the in-app browser, so that the demo page and the tests can open real web
// pages without the internet: a plain page, a page with a frame, a page that sets a cookie, a page
// that moves on to the plain page as soon as it has loaded, a style sheet and a script.
//
//   GET /browser/page.html    a page titled "Loopback page"
//   GET /browser/framed.html  a page with a frame that shows /browser/page.html
//   GET /browser/cookie.html  sets the cookie "iabcookie=1" for an hour, then shows the cookie text
//   GET /browser/onward.html  goes on to /browser/page.html from its load event
//   GET /browser/style.css    makes the body's background green
//   GET /browser/script.js    sets window.browserScriptFileRan to true

namespace devserver {

class DevServer;

inline constexpr const char* kPathBrowserPage = "/browser/page.html";
inline constexpr const char* kPathBrowserFramed = "/browser/framed.html";
inline constexpr const char* kPathBrowserCookie = "/browser/cookie.html";
inline constexpr const char* kPathBrowserOnward = "/browser/onward.html";
inline constexpr const char* kPathBrowserStyle = "/browser/style.css";
inline constexpr const char* kPathBrowserScript = "/browser/script.js";

void addBrowserPages(DevServer& server);

}  // namespace devserver
