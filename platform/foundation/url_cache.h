#pragma once

// The shared URL cache: responses kept in memory and on disk under the application's cache directory.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class URLCache {
 public:
  // `diskPath` is relative to the application's cache directory.
  URLCache(std::uint64_t memoryCapacity, std::uint64_t diskCapacity, std::string diskPath);
  ~URLCache();

  static std::shared_ptr<URLCache> shared();
  static void setShared(std::shared_ptr<URLCache> cache);

  std::uint64_t memoryCapacity() const { return memoryCapacity_; }
  std::uint64_t diskCapacity() const { return diskCapacity_; }
  const std::string& diskPath() const { return diskPath_; }
  std::filesystem::path directory() const;  // the absolute directory on disk
  std::uint64_t currentDiskUsage() const;
  std::uint64_t currentMemoryUsage() const;
  // Empties memory and disk; the cache stays in use with the same capacities.
  void removeAllCachedResponses();

  // Told when the cache is emptied (the web engine empties its own disk cache with it).
  using ClearObserver = std::function<void()>;
  void setClearObserver(ClearObserver observer);

  // The libsoup cache behind it (a SoupCache*), for the URL session.
  void* soupCache() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint64_t memoryCapacity_;
  std::uint64_t diskCapacity_;
  std::string diskPath_;
};

}  // namespace platform
