#pragma once

// The shared cookie store: one store for the URL session and the web views. Kept in SQLite in the
// application's data directory ("cookies.sqlite", libsoup's format, which WebKit also reads).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The store's file in the application's data directory.
inline constexpr const char* kCookieStoreFileName = "cookies.sqlite";

enum class CookieAcceptPolicy { Always = 0, Never = 1, OnlyFromMainDocumentDomain = 2 };

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  std::optional<std::chrono::system_clock::time_point> expiresDate;  // none: a session cookie
  bool secure = false;
  bool httpOnly = false;
  bool isSessionOnly() const { return !expiresDate.has_value(); }
};

class CookieStore {
 public:
  static CookieStore& shared();

  void setCookieAcceptPolicy(CookieAcceptPolicy policy);
  CookieAcceptPolicy cookieAcceptPolicy() const;
  std::vector<Cookie> cookies() const;
  void setCookie(const Cookie& cookie);
  void deleteCookie(const Cookie& cookie);

  // Selects cookies to delete; it may run on another thread than the one that asked.
  using CookieFilter = std::function<bool(const Cookie&)>;
  // Deletes every cookie `which` selects, here and in the web engine's own copy of the cookies (a web
  // engine that keeps them in another process installs its deleter). Loads that web views start after
  // this call no longer send the deleted cookies.
  void deleteCookies(const CookieFilter& which);
  // Called by deleteCookies on the calling thread, after this store's own deletions; the deleter holds
  // back later loads of its web views until its engine has deleted the cookies.
  using EngineCookieDeleter = std::function<void(CookieFilter which)>;
  void setEngineCookieDeleter(EngineCookieDeleter deleter);

  // A face (the web engine's own cookie manager) can follow and feed the store. The observer runs on
  // the main thread, on a later turn than the change (changes also come from the URL session's thread).
  using ChangeObserver = std::function<void()>;
  void setChangeObserver(ChangeObserver observer);
  // Told each new accept policy, on the thread that set it (the web engine follows the store's policy).
  using PolicyObserver = std::function<void(CookieAcceptPolicy)>;
  void setPolicyObserver(PolicyObserver observer);

  // The libsoup jar behind it (a SoupCookieJar*) with a new reference that the caller releases
  // (g_object_unref): what another thread keeps, since reopen() may replace the jar at any time.
  void* copySoupJar() const;
  // Re-opens the store at the current data directory (after the directories change).
  void reopen();

 private:
  CookieStore();
  ~CookieStore();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
