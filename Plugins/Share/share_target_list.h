#pragma once

// The share-target list as the application server last sent it: replaced as one value from the URL
// session's thread and read on the main thread. A reader keeps the list it took for as long as it
// holds it, whatever replaces it meanwhile.

#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

namespace shareplugin {

class ShareTargetList {
 public:
  // nullptr: no readable list has arrived, or the last reply was not readable.
  std::shared_ptr<const nlohmann::json> load() const {
    std::lock_guard lock(mutex_);
    return list_;
  }
  void store(std::shared_ptr<const nlohmann::json> list) {
    std::lock_guard lock(mutex_);
    list_.swap(list);
    // The old list, if this was its last holder, is released here, outside the lock.
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const nlohmann::json> list_;
};

}  // namespace shareplugin
