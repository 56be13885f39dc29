#include "platform/foundation/url_cache.h"

#include <mutex>
#include <system_error>
#include <utility>

#include <libsoup/soup.h>

#include "platform/foundation/app_directories.h"
#include "platform/foundation/context_thread.h"
#include "platform/foundation/glib_ptr.h"

namespace platform {
namespace {

std::mutex& sharedMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<URLCache>& sharedCache() {
  static std::shared_ptr<URLCache> cache;
  return cache;
}

}  // namespace

struct URLCache::Impl {
  std::filesystem::path directory;
  GObjectPtr<SoupCache> cache;

  std::mutex mutex;  // guards owner and observer
  std::weak_ptr<ContextThread> owner;
  ClearObserver observer;

  // Runs `work` where the libsoup cache may be touched: on the owning session's thread, or here when
  // no session owns it. `work` learns whether a session owns it.
  void onCacheThread(const std::function<void(bool owned)>& work) {
    std::shared_ptr<ContextThread> thread;
    {
      std::lock_guard lock(mutex);
      thread = owner.lock();
    }
    if (thread) {
      thread->performAndWait([&] { work(true); });
    } else {
      work(false);
    }
  }
};

URLCache::URLCache(std::uint64_t memoryCapacity, std::uint64_t diskCapacity, std::string diskPath)
    : impl_(std::make_unique<Impl>()),
      memoryCapacity_(memoryCapacity),
      diskCapacity_(diskCapacity),
      diskPath_(std::move(diskPath)) {
  impl_->directory = AppDirectories::cacheDirectory() / diskPath_;
  std::error_code error;
  std::filesystem::create_directories(impl_->directory, error);
  impl_->cache.reset(soup_cache_new(impl_->directory.c_str(), SOUP_CACHE_SINGLE_USER));
  soup_cache_set_max_size(impl_->cache.get(), static_cast<guint>(std::min<std::uint64_t>(diskCapacity, G_MAXUINT)));
  // What an earlier launch saved is in use again.
  soup_cache_load(impl_->cache.get());
}

URLCache::~URLCache() {
  // A session holds the cache while it uses it, so no session uses it any more here.
  soup_cache_dump(impl_->cache.get());
}

std::shared_ptr<URLCache> URLCache::shared() {
  std::lock_guard lock(sharedMutex());
  return sharedCache();
}

void URLCache::setShared(std::shared_ptr<URLCache> cache) {
  std::shared_ptr<URLCache> previous;
  {
    std::lock_guard lock(sharedMutex());
    previous = std::exchange(sharedCache(), std::move(cache));
  }
  // `previous` goes here, outside the lock, when nothing else holds it.
}

std::filesystem::path URLCache::directory() const { return impl_->directory; }

std::uint64_t URLCache::currentDiskUsage() const {
  std::uint64_t total = 0;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(impl_->directory, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::error_code sizeError;
    if (it->is_regular_file(sizeError)) {
      const auto size = it->file_size(sizeError);
      if (!sizeError) total += size;
    }
  }
  return total;
}

// libsoup keeps no responses in memory: everything cached is on disk.

void URLCache::removeAllCachedResponses() {
  impl_->onCacheThread([this](bool owned) {
    soup_cache_clear(impl_->cache.get());
    // Only a cache in a session has writes in flight to wait for (and libsoup refuses to flush others).
    if (owned) soup_cache_flush(impl_->cache.get());
    soup_cache_dump(impl_->cache.get());
  });
  ClearObserver observer;
  {
    std::lock_guard lock(impl_->mutex);
    observer = impl_->observer;
  }
  if (observer) observer();
}

void URLCache::save() {
  impl_->onCacheThread([this](bool) { soup_cache_dump(impl_->cache.get()); });
}

void URLCache::setClearObserver(ClearObserver observer) {
  std::lock_guard lock(impl_->mutex);
  impl_->observer = std::move(observer);
}

void* URLCache::soupCache() const { return impl_->cache.get(); }

bool URLCache::attach(const std::shared_ptr<ContextThread>& thread) {
  std::lock_guard lock(impl_->mutex);
  auto current = impl_->owner.lock();
  if (current && current != thread) return false;
  impl_->owner = thread;
  return true;
}

void URLCache::detach(const ContextThread* thread) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->owner.lock().get() == thread) impl_->owner.reset();
}

void URLCache::saveOnOwnerThread() { soup_cache_dump(impl_->cache.get()); }

}  // namespace platform
