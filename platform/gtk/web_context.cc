#include "platform/gtk/web_context.h"

#include <filesystem>
#include <memory>

#include "platform/foundation/app_directories.h"
#include "platform/foundation/cookie_store.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/url_cache.h"
#include "platform/gtk/webkit_cookie_deletion.h"

namespace platform::gtk {
namespace {

WebKitCookieAcceptPolicy webKitPolicyOf(CookieAcceptPolicy policy) {
  switch (policy) {
    case CookieAcceptPolicy::Always: return WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS;
    case CookieAcceptPolicy::Never: return WEBKIT_COOKIE_POLICY_ACCEPT_NEVER;
    case CookieAcceptPolicy::OnlyFromMainDocumentDomain: return WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY;
  }
  return WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY;
}

WebKitWebContext* makeContext() {
  const std::shared_ptr<URLCache> urlCache = URLCache::shared();
  const std::filesystem::path cache =
      (urlCache ? urlCache->directory() : AppDirectories::cacheDirectory()) / kWebKitCacheDirectory;
  const std::filesystem::path data = AppDirectories::dataDirectory() / "webkit";
  std::error_code ignored;
  std::filesystem::create_directories(cache, ignored);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // The cookies are the ones the URL session keeps: the same SQLite file, in libsoup's format.
  const std::filesystem::path cookies = AppDirectories::dataDirectory() / kCookieStoreFileName;
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  // The accept policy follows the shared store's, now and whenever it changes (from any thread).
  webkit_cookie_manager_set_accept_policy(webkit_website_data_manager_get_cookie_manager(manager),
                                          webKitPolicyOf(CookieStore::shared().cookieAcceptPolicy()));
  CookieStore::shared().setPolicyObserver([](CookieAcceptPolicy policy) {
    dispatchAsyncMain([policy] {
      WebKitWebsiteDataManager* current = webkit_web_context_get_website_data_manager(WebContext::shared());
      webkit_cookie_manager_set_accept_policy(webkit_website_data_manager_get_cookie_manager(current),
                                              webKitPolicyOf(policy));
    });
  });
  // Cookies deleted from the shared store go from WebKit's own copy too, before the next load.
  CookieStore::shared().setEngineCookieDeleter([](CookieStore::CookieFilter which) {
    auto remove = [which = std::move(which)] {
      WebKitWebsiteDataManager* current = webkit_web_context_get_website_data_manager(WebContext::shared());
      deleteWebKitCookies(webkit_website_data_manager_get_cookie_manager(current), which);
    };
    if (isMainThread()) {
      remove();
    } else {
      dispatchAsyncMain(std::move(remove));
    }
  });
  g_object_unref(manager);  // the context holds it
  return context;
}

void clearDiskCache() {
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(WebContext::shared());
  webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_DISK_CACHE, 0, nullptr, nullptr, nullptr);
}

}  // namespace

WebKitWebContext* WebContext::shared() {
  // Never released: web views may outlive any static destructor, and WebKit's network process ends with
  // the process anyway.
  static WebKitWebContext* const context = makeContext();
  return context;
}

void WebContext::syncWithFoundation() {
  shared();
  // The shared URL cache is optional; when one is installed, emptying it empties WebKit's disk cache too.
  // The cache may be emptied on another thread, so the WebKit call is queued for the main thread.
  static std::weak_ptr<URLCache> followed;
  std::shared_ptr<URLCache> cache = URLCache::shared();
  if (cache && cache != followed.lock()) {
    cache->setClearObserver([] { dispatchAsyncMain(clearDiskCache); });
    followed = cache;
  }
}

}  // namespace platform::gtk
