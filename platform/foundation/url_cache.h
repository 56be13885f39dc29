#pragma once

// The shared URL cache: responses kept in memory and on disk under the application's cache directory.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class ContextThread;
class URLSession;

// The libsoup cache behind it is touched by one thread at a time: the thread of the URL session that
// uses it (a cache serves one session at a time), or the caller's while no session uses it.
class URLCache {
 public:
  // `diskPath` is relative to the application's cache directory.
  URLCache(std::uint64_t memoryCapacity, std::uint64_t diskCapacity, std::string diskPath);
  ~URLCache();  // saves the index, so the content is there at the next launch
  URLCache(const URLCache&) = delete;
  URLCache& operator=(const URLCache&) = delete;

  static std::shared_ptr<URLCache> shared();
  static void setShared(std::shared_ptr<URLCache> cache);

  std::uint64_t memoryCapacity() const { return memoryCapacity_; }
  std::uint64_t diskCapacity() const { return diskCapacity_; }
  const std::string& diskPath() const { return diskPath_; }
  std::filesystem::path directory() const;  // the absolute directory on disk
  std::uint64_t currentDiskUsage() const;
  // Empties memory and disk; the cache stays in use with the same capacities. Returns once emptied;
  // the clear observer runs on the calling thread before it returns.
  void removeAllCachedResponses();
  // Writes the index of what is cached, so the content is found again at the next launch.
  void save();

  // Told when the cache is emptied (the web engine empties its own disk cache with it).
  using ClearObserver = std::function<void()>;
  void setClearObserver(ClearObserver observer);

  // The libsoup cache behind it (a SoupCache*), for the URL session.
  void* soupCache() const;

 private:
  friend class URLSession;
  // The URL session that adds the libsoup cache to its own session calls these on its thread. A cache
  // already used by another live session is refused.
  bool attach(const std::shared_ptr<ContextThread>& thread);
  void detach(const ContextThread* thread);
  void saveOnOwnerThread();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t memoryCapacity_;
  std::uint64_t diskCapacity_;
  std::string diskPath_;
};

}  // namespace platform
