/*
 * Keeps a list of named observers under a mutex and delivers each post to them synchronously.
 * observe gives each entry a fresh id and returns an Observation holding the centre and that id.
 * Destroying, resetting or overwriting that Observation removes the entry, and a moved-from one
 * has no centre, so it removes nothing. post copies the matching handlers out under the lock and
 * calls them without it. A handler can therefore post, observe or drop observations without
 * deadlocking.
 */
#include "platform/foundation/notification_center.h"

#include <algorithm>

namespace platform {

Observation::Observation(Observation&& other) noexcept : center_(other.center_), id_(other.id_) {
  other.center_ = nullptr;
}

Observation& Observation::operator=(Observation&& other) noexcept {
  if (this != &other) {
    reset();
    center_ = other.center_;
    id_ = other.id_;
    other.center_ = nullptr;
  }
  return *this;
}

Observation::~Observation() { reset(); }

void Observation::reset() {
  if (center_) center_->remove(id_);
  center_ = nullptr;
}

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter();  // lives as long as the process
  return *center;
}

Observation NotificationCenter::observe(std::string name, Handler handler) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = nextId_++;
  // The shared_ptr lets post's snapshot keep a handler alive even if its entry is erased during
  // delivery.
  entries_.push_back({id, std::move(name), std::make_shared<Handler>(std::move(handler))});
  return Observation(this, id);
}

void NotificationCenter::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

void NotificationCenter::post(const Notification& notification) {
  // Deliver to a snapshot, so that observers may add or remove observations while they run; one
  // removed during this delivery is skipped if it has not run yet.
  std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
      if (e.name == notification.name) targets.emplace_back(e.id, e.handler);
    }
  }
  for (auto& [id, handler] : targets) {
    bool stillObserving;
    {
      std::lock_guard lock(mutex_);
      // Ids come only from nextId_, which only grows, so a match here is the same observation and
      // not a later one reusing the id.
      stillObserving = std::any_of(entries_.begin(), entries_.end(),
                                   [id = id](const Entry& e) { return e.id == id; });
    }
    if (stillObserving) (*handler)(notification);
  }
}

void NotificationCenter::post(std::string name, std::any object, nlohmann::json userInfo) {
  post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; }));
}

}  // namespace platform
