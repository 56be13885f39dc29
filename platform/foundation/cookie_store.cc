/*
 * Keeps the process's cookies in a libsoup SQLite cookie jar and converts them to and from Cookie
 * values. One mutex guards the jar pointer and the accept policy, so reopen can swap the jar while
 * other threads read it; a second mutex guards only the change observer. Jar changes are gathered
 * into one main-thread call of that observer. The policy observer and the engine deleter run after
 * the lock is released, so they may call back into the store.
 */
#include "platform/foundation/cookie_store.h"

#include <atomic>
#include <mutex>

#include <libsoup/soup.h>

#include "platform/foundation/app_directories.h"
#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/soup_cookie.h"

namespace platform {
namespace {

constexpr const char* kChangedSignal = "changed";
constexpr const char* kBadCookieFormat = "CookieStore: a cookie needs a name and a domain (name %@, domain %@)";

// Any value the switch does not name, Always included, reaches the return below and accepts every
// cookie.
SoupCookieJarAcceptPolicy soupPolicy(CookieAcceptPolicy policy) {
  switch (policy) {
    case CookieAcceptPolicy::Never: return SOUP_COOKIE_JAR_ACCEPT_NEVER;
    case CookieAcceptPolicy::OnlyFromMainDocumentDomain: return SOUP_COOKIE_JAR_ACCEPT_NO_THIRD_PARTY;
    case CookieAcceptPolicy::Always: break;
  }
  return SOUP_COOKIE_JAR_ACCEPT_ALWAYS;
}

}  // namespace

Cookie cookieFrom(SoupCookie* soupCookie) {
  Cookie cookie;
  cookie.name = soup_cookie_get_name(soupCookie);
  cookie.value = soup_cookie_get_value(soupCookie);
  cookie.domain = soup_cookie_get_domain(soupCookie);
  const char* path = soup_cookie_get_path(soupCookie);
  // A cookie without a path reads as "/", the same default that setCookie and deleteCookie use.
  cookie.path = path ? path : "/";
  if (GDateTime* expires = soup_cookie_get_expires(soupCookie)) {
    // Whole seconds and the microsecond part are joined: 90 s with 500000 µs gives 90500000 µs
    // since the epoch.
    cookie.expiresDate = std::chrono::system_clock::time_point(
        std::chrono::microseconds(g_date_time_to_unix(expires) * 1000000LL + g_date_time_get_microsecond(expires)));
  }
  cookie.secure = soup_cookie_get_secure(soupCookie);
  cookie.httpOnly = soup_cookie_get_http_only(soupCookie);
  return cookie;
}

namespace {

// Frees each cookie and then the list, so a list from soup_cookie_jar_all_cookies is released on
// every return.
struct CookieListFree {
  void operator()(GSList* list) const {
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  }
};
using CookieList = std::unique_ptr<GSList, CookieListFree>;

}  // namespace

struct CookieStore::Impl {
  // Guards the jar pointer and the policy; libsoup guards the jar's own content.
  mutable std::mutex mutex;
  GObjectPtr<SoupCookieJar> jar;
  gulong changedHandler = 0;
  CookieAcceptPolicy policy = CookieAcceptPolicy::Always;
  PolicyObserver policyObserver;
  EngineCookieDeleter engineDeleter;

  std::mutex observerMutex;
  ChangeObserver observer;
  std::atomic<bool> notifyQueued{false};

  void open() {
    const std::string file = (AppDirectories::dataDirectory() / kCookieStoreFileName).string();
    jar.reset(soup_cookie_jar_db_new(file.c_str(), FALSE));
    // The file's permissions are narrowed right after libsoup opens or creates it.
    AppDirectories::makePrivate(file);
    // The jar takes the stored policy field, so a reopen keeps the policy last set.
    soup_cookie_jar_set_accept_policy(jar.get(), soupPolicy(policy));
    changedHandler = g_signal_connect(jar.get(), kChangedSignal, G_CALLBACK(&Impl::onChanged), this);
  }

  void close() {
    if (!jar) return;
    // Disconnected before the jar is released, so no changed signal can reach this Impl through a
    // dropped jar.
    g_signal_handler_disconnect(jar.get(), changedHandler);
    changedHandler = 0;
    jar.reset();
  }

  // Runs on the thread that changed the jar, possibly while that thread holds `mutex`: the observer is
  // queued for the main thread, once for any number of changes before it runs.
  static void onChanged(SoupCookieJar*, SoupCookie*, SoupCookie*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->notifyQueued.exchange(true)) return;
    dispatchAsyncMain([impl] {
      // Cleared before the observer is read, so a change made while the observer runs queues a
      // fresh call instead of being lost.
      impl->notifyQueued = false;
      ChangeObserver current;
      {
        std::lock_guard lock(impl->observerMutex);
        // Copied under the lock and called outside it, so the observer may itself call
        // setChangeObserver without deadlock.
        current = impl->observer;
      }
      if (current) current();
    });
  }
};

CookieStore& CookieStore::shared() {
  // Lives for the whole process: the URL session's thread and queued observers may use it until exit.
  static CookieStore* store = new CookieStore();
  return *store;
}

CookieStore::CookieStore() : impl_(std::make_unique<Impl>()) {
  std::lock_guard lock(impl_->mutex);
  impl_->open();
}

CookieStore::~CookieStore() {
  std::lock_guard lock(impl_->mutex);
  impl_->close();
}

void CookieStore::setCookieAcceptPolicy(CookieAcceptPolicy policy) {
  PolicyObserver observer;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->policy = policy;
    soup_cookie_jar_set_accept_policy(impl_->jar.get(), soupPolicy(policy));
    observer = impl_->policyObserver;
  }
  // Called after the lock is released, so the observer may read the policy back without blocking
  // on the non-recursive mutex.
  if (observer) observer(policy);
}

void CookieStore::setPolicyObserver(PolicyObserver observer) {
  std::lock_guard lock(impl_->mutex);
  impl_->policyObserver = std::move(observer);
}

CookieAcceptPolicy CookieStore::cookieAcceptPolicy() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->policy;
}

std::vector<Cookie> CookieStore::cookies() const {
  std::lock_guard lock(impl_->mutex);
  CookieList list(soup_cookie_jar_all_cookies(impl_->jar.get()));
  std::vector<Cookie> result;
  for (GSList* item = list.get(); item; item = item->next) {
    result.push_back(cookieFrom(static_cast<SoupCookie*>(item->data)));
  }
  return result;
}

void CookieStore::setCookie(const Cookie& cookie) {
  // A cookie missing its name or domain is logged and dropped; nothing is stored.
  if (cookie.name.empty() || cookie.domain.empty()) {
    log(kBadCookieFormat, {cookie.name, cookie.domain});
    return;
  }
  // A max age of -1 leaves it a session cookie unless an expiry date is set below.
  SoupCookie* soupCookie = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                           cookie.path.empty() ? "/" : cookie.path.c_str(), -1);
  if (cookie.expiresDate) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            cookie.expiresDate->time_since_epoch()).count();
    // Only whole seconds are kept, so 90.7 s after the epoch becomes 90 s. A failed conversion
    // leaves the cookie without an expiry.
    GDateTimePtr expires(g_date_time_new_from_unix_utc(micros / 1000000));
    if (expires) soup_cookie_set_expires(soupCookie, expires.get());
  }
  soup_cookie_set_secure(soupCookie, cookie.secure);
  soup_cookie_set_http_only(soupCookie, cookie.httpOnly);
  std::lock_guard lock(impl_->mutex);
  soup_cookie_jar_add_cookie(impl_->jar.get(), soupCookie);  // takes the cookie
}

void CookieStore::deleteCookie(const Cookie& cookie) {
  std::lock_guard lock(impl_->mutex);
  CookieList list(soup_cookie_jar_all_cookies(impl_->jar.get()));
  for (GSList* item = list.get(); item; item = item->next) {
    auto* soupCookie = static_cast<SoupCookie*>(item->data);
    const char* path = soup_cookie_get_path(soupCookie);
    // Matches on name, domain and path alone, ignoring value and flags; every matching cookie in
    // the jar is deleted.
    if (cookie.name == soup_cookie_get_name(soupCookie) && cookie.domain == soup_cookie_get_domain(soupCookie) &&
        cookie.path == (path ? path : "/")) {
      soup_cookie_jar_delete_cookie(impl_->jar.get(), soupCookie);
    }
  }
}

void CookieStore::deleteCookies(const CookieFilter& which) {
  EngineCookieDeleter engineDeleter;
  {
    std::lock_guard lock(impl_->mutex);
    CookieList list(soup_cookie_jar_all_cookies(impl_->jar.get()));
    for (GSList* item = list.get(); item; item = item->next) {
      auto* soupCookie = static_cast<SoupCookie*>(item->data);
      // The filter runs on the calling thread with the store's mutex held, and sees each cookie as
      // cookieFrom converts it.
      if (which(cookieFrom(soupCookie))) soup_cookie_jar_delete_cookie(impl_->jar.get(), soupCookie);
    }
    engineDeleter = impl_->engineDeleter;
  }
  // Called after the lock is released, so the engine's deletion never holds the store's mutex.
  if (engineDeleter) engineDeleter(which);
}

void CookieStore::setEngineCookieDeleter(EngineCookieDeleter deleter) {
  std::lock_guard lock(impl_->mutex);
  impl_->engineDeleter = std::move(deleter);
}

void CookieStore::setChangeObserver(ChangeObserver observer) {
  std::lock_guard lock(impl_->observerMutex);
  impl_->observer = std::move(observer);
}

void* CookieStore::copySoupJar() const {
  std::lock_guard lock(impl_->mutex);
  // The reference is taken under the lock, so reopen cannot drop the jar between reading the
  // pointer and adding the reference.
  return g_object_ref(impl_->jar.get());
}

void CookieStore::reopen() {
  std::lock_guard lock(impl_->mutex);
  // Both steps run under one lock, so no locked caller finds the store without a jar between close
  // and open.
  impl_->close();
  impl_->open();
}

}  // namespace platform
