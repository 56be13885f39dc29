/*
 * Registers the in-app browser's fixed loopback documents on a DevServer: four HTML pages, a style
 * sheet and a script, each under its path constant with a content type that matches its body. The
 * server stores each as a document, which it serves only to GET on that path; calling this again
 * replaces the same documents rather than adding copies.
 */
#include "tools/devserver/browser_pages.h"

#include "tools/devserver/dev_server.h"

namespace devserver {
namespace {

constexpr const char* kHTML = "text/html; charset=utf-8";
constexpr const char* kCSS = "text/css";
constexpr const char* kJavaScript = "text/javascript";

constexpr const char* kPage =
    "<!DOCTYPE html><html><head><title>Loopback page</title>"
    "<meta name='viewport' content='width=device-width'></head>"
    "<body><h1>Loopback page</h1><p>Served by the development server.</p></body></html>";
// The frame's src repeats kPathBrowserPage as a literal, so both must change together.
constexpr const char* kFramed =
    "<!DOCTYPE html><html><head><title>Framed page</title></head>"
    "<body><h1>Framed page</h1><iframe src='/browser/page.html'></iframe></body></html>";
// Sets the cookie and then reads document.cookie back into the page, so the page shows what the
// browser kept.
constexpr const char* kCookie =
    "<!DOCTYPE html><html><head><title>Cookie page</title></head><body><p id='cookie'></p>"
    "<script>document.cookie = 'iabcookie=1; max-age=3600; path=/';"
    "document.getElementById('cookie').textContent = document.cookie;</script></body></html>";
// Navigates from the load event to the literal plain page path, which must match kPathBrowserPage.
constexpr const char* kOnward =
    "<!DOCTYPE html><html><head><title>Onward page</title></head>"
    "<body onload=\"location.href='/browser/page.html'\"><p>Moving on.</p></body></html>";
constexpr const char* kStyle = "body { background-color: rgb(0, 128, 0); }";
constexpr const char* kScript = "window.browserScriptFileRan = true;";

}  // namespace

void addBrowserPages(DevServer& server) {
  server.addDocument(kPathBrowserPage, kHTML, kPage);
  server.addDocument(kPathBrowserFramed, kHTML, kFramed);
  server.addDocument(kPathBrowserCookie, kHTML, kCookie);
  server.addDocument(kPathBrowserOnward, kHTML, kOnward);
  server.addDocument(kPathBrowserStyle, kCSS, kStyle);
  server.addDocument(kPathBrowserScript, kJavaScript, kScript);
}

}  // namespace devserver
