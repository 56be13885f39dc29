/*
 * Keeps one process-wide count of WebKit cookie deletions under way, plus the work that waits for
 * that count to reach zero. deleteWebKitCookies counts the listing itself. The listing callback
 * adds one for each matching cookie before finishing its own, so the count cannot reach zero while
 * any deletion is still running. The last finishOne runs the waiting work in order.
 */
#include "platform/gtk/webkit_cookie_deletion.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/soup_cookie.h"

namespace platform::gtk {
namespace {

constexpr const char* kLogListFailed =
    "WebKitEngine: could not list WebKit's cookies to delete them (%@); pages may still send them";
constexpr const char* kLogDeleteFailed =
    "WebKitEngine: could not delete the cookie %@ from WebKit (%@); pages may still send it";

// The deletions under way and the work waiting for them.
struct Deletions {
  int pending = 0;
  std::vector<std::function<void()>> waiting;
};

Deletions& deletions() {
  // Allocated and never freed, so the state stays valid even during static destruction at exit.
  static auto* state = new Deletions();
  return *state;
}

void finishOne() {
  Deletions& state = deletions();
  // Example: one listing with two matches goes 1, 3, 2, 1, 0, and the waiting work runs only at 0.
  if (--state.pending > 0) return;
  // Work run here may start new deletions and wait again; it gets a fresh list.
  std::vector<std::function<void()>> waiting = std::exchange(state.waiting, {});
  for (auto& work : waiting) work();
}

std::string messageOf(GError* error) { return error ? error->message : "unknown error"; }

void cookieDeleted(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership of the name allocated when the deletion was started.
  std::unique_ptr<std::string> name(static_cast<std::string*>(data));
  GError* error = nullptr;
  if (!webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error)) {
    log(kLogDeleteFailed, {*name, messageOf(error)});
  }
  g_clear_error(&error);
  finishOne();
}

void cookiesListed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CookieStore::CookieFilter> which(static_cast<CookieStore::CookieFilter*>(data));
  auto* manager = WEBKIT_COOKIE_MANAGER(source);
  GError* error = nullptr;
  GList* cookies = webkit_cookie_manager_get_all_cookies_finish(manager, result, &error);
  // When listing fails, the list is null and no deletion starts, but the listing still counts as
  // finished below.
  if (error) log(kLogListFailed, {messageOf(error)});
  g_clear_error(&error);
  for (GList* item = cookies; item; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    if (!(*which)(cookieFrom(cookie))) continue;
    ++deletions().pending;
    webkit_cookie_manager_delete_cookie(manager, cookie, nullptr, cookieDeleted,
                                        new std::string(soup_cookie_get_name(cookie)));
  }
  // The listed cookies belong to this callback and are freed whether or not they were deleted.
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  finishOne();
}

}  // namespace

void deleteWebKitCookies(WebKitCookieManager* manager, CookieStore::CookieFilter which) {
  // Counted from now, so that a load asked for right after this call already waits.
  ++deletions().pending;
  webkit_cookie_manager_get_all_cookies(manager, nullptr, cookiesListed,
                                        new CookieStore::CookieFilter(std::move(which)));
}

void afterCookieDeletions(std::function<void()> then) {
  // With nothing under way the work runs now, inside this call, not on a later turn.
  if (deletions().pending == 0) {
    then();
    return;
  }
  deletions().waiting.push_back(std::move(then));
}

}  // namespace platform::gtk
