#pragma once

// The notification centre: named notifications delivered synchronously on the posting thread to every
// observer of that name. An observation lasts as long as its handle: an owner keeps the handle as a
// member, so its observers go with it.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

struct Notification {
  std::string name;
  std::any object;            // what the poster passes (a URL, a text, an error, ...)
  nlohmann::json userInfo;    // null when there is none

  // The object as T, or nullptr when it holds something else.
  template <typename T>
  const T* objectAs() const {
    return std::any_cast<T>(&object);
  }
};

class NotificationCenter;

// Ends its observation when destroyed or reset. Movable, not copyable.
class Observation {
 public:
  Observation() = default;
  Observation(Observation&& other) noexcept;
  Observation& operator=(Observation&& other) noexcept;
  ~Observation();
  void reset();
  explicit operator bool() const { return center_ != nullptr; }

 private:
  friend class NotificationCenter;
  Observation(NotificationCenter* center, std::uint64_t id) : center_(center), id_(id) {}
  NotificationCenter* center_ = nullptr;
  std::uint64_t id_ = 0;
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  [[nodiscard]] Observation observe(std::string name, Handler handler);
  void post(const Notification& notification);
  void post(std::string name, std::any object = {}, nlohmann::json userInfo = nullptr);

  std::size_t observerCount(const std::string& name) const;

 private:
  friend class Observation;
  struct Entry {
    std::uint64_t id;
    std::string name;
    std::shared_ptr<Handler> handler;
  };
  void remove(std::uint64_t id);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t nextId_ = 1;
};

}  // namespace platform
