#include "platform/share/share_library.h"

#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/log.h"
#include "platform/share/answer_scheme.h"

namespace share {
namespace {

constexpr const char* kLogListNotArray = "share: the platform list is not an array: %@";
constexpr const char* kLogListEntrySkipped = "share: platform list entry skipped, not a platform number: %@";
constexpr const char* kLogNestedRegistration = "share: registration refused: a registration is already running on this thread";
constexpr const char* kHookWhat = "share: the %s hook of family %ld";
constexpr const char* kLogAnswer = "share: answer for family %ld received (scheme %@)";

// The published state. Readers and the connector take `mutex` briefly; no hook ever runs under it.
struct State {
  std::mutex mutex;
  bool registered = false;
  std::string appKey;
  std::map<int, FamilyConfiguration> configurations;
  std::set<int> linked;
  std::optional<ShareAnswer> lastAnswer;
};

// Both live as long as the process: a registration runs on the URL session's thread, which may still
// be at work while static objects are destroyed at exit.
State& state() {
  static State* instance = new State();
  return *instance;
}

// Serialises registrations; held for a whole registration, hooks included.
std::mutex& registrationMutex() {
  static std::mutex* instance = new std::mutex();
  return *instance;
}

// Links made by the hooks of the registration running on this thread. They are published together
// with the configurations, so that no reader sees a family linked by a registration that has not
// finished.
struct PendingRegistration {
  std::set<int> linked;
};
thread_local PendingRegistration* tPending = nullptr;

class PendingScope {
 public:
  explicit PendingScope(PendingRegistration& pending) { tPending = &pending; }
  ~PendingScope() { tPending = nullptr; }
  PendingScope(const PendingScope&) = delete;
  PendingScope& operator=(const PendingScope&) = delete;
};

bool linkedNow(int family) {
  if (tPending != nullptr && tPending->linked.count(family) != 0) return true;
  std::lock_guard lock(state().mutex);
  return state().linked.count(family) != 0;
}

// A hook is the application's code running on a thread the application does not own; an exception from
// it must not end the process.
template <typename Call>
void runHook(const char* name, int family, Call&& call) {
  platform::logExceptions(platform::formatLog(kHookWhat, {name, static_cast<long>(family)}), std::forward<Call>(call));
}

std::optional<int> platformNumber(const nlohmann::json& entry) {
  if (!entry.is_number_integer()) return std::nullopt;
  auto number = entry.get<long long>();
  if (entry.is_number_unsigned() && entry.get<unsigned long long>() >
                                        static_cast<unsigned long long>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(number);
}

}  // namespace

void ShareLibrary::registerApp(const std::string& appKey, const nlohmann::json& platformList,
                               const ImportHook& importHook,
                               const ConfigurationHook& configurationHook) {
  // A hook that registers again would wait for itself forever.
  if (tPending != nullptr) {
    platform::log(kLogNestedRegistration);
    return;
  }
  std::lock_guard registration(registrationMutex());
  PendingRegistration pending;
  PendingScope scope(pending);

  std::map<int, FamilyConfiguration> configurations;
  if (!platformList.is_array()) {
    platform::log(kLogListNotArray, {platformList});
  } else {
    for (const auto& entry : platformList) {
      auto number = platformNumber(entry);
      if (!number) {
        platform::log(kLogListEntrySkipped, {entry});
        continue;
      }
      int family = shareFamilyOf(*number);
      FamilyConfiguration configuration;
      if (configurationHook) {
        runHook("configuration", family, [&] { configurationHook(family, configuration); });
      }
      if (importHook && !linkedNow(family)) {
        runHook("import", family, [&] { importHook(family); });
      }
      configurations[family] = std::move(configuration);
    }
  }

  // The platforms' applications answer under schemes made from the credentials just configured.
  claimAnswerSchemes(configurations);

  std::lock_guard lock(state().mutex);
  state().registered = true;
  state().appKey = appKey;
  for (auto& [family, configuration] : configurations) {
    state().configurations[family] = std::move(configuration);
  }
  state().linked.insert(pending.linked.begin(), pending.linked.end());
}

bool ShareLibrary::isRegistered() {
  std::lock_guard lock(state().mutex);
  return state().registered;
}

std::string ShareLibrary::appKey() {
  std::lock_guard lock(state().mutex);
  return state().appKey;
}

std::optional<FamilyConfiguration> ShareLibrary::configuration(int family) {
  std::lock_guard lock(state().mutex);
  auto found = state().configurations.find(shareFamilyOf(family));
  if (found == state().configurations.end()) return std::nullopt;
  return found->second;
}

bool ShareLibrary::isLinked(int family) { return linkedNow(shareFamilyOf(family)); }

void ShareLibrary::markLinked(int family) {
  if (tPending != nullptr) {
    tPending->linked.insert(family);
    return;
  }
  std::lock_guard lock(state().mutex);
  state().linked.insert(family);
}

std::optional<int> ShareLibrary::handleOpenURL(const std::string& url, const std::string& sourceApplication) {
  auto scheme = schemeOfURLText(url);
  if (!scheme) return std::nullopt;
  std::lock_guard lock(state().mutex);
  for (int family : state().linked) {
    auto configuration = state().configurations.find(family);
    if (configuration == state().configurations.end()) continue;
    if (answerSchemeOf(family, configuration->second) != scheme) continue;
    // The answer's query may carry the platform's tokens: only the family and the scheme are logged.
    platform::log(kLogAnswer, {static_cast<long>(family), *scheme});
    state().lastAnswer = ShareAnswer{family, url, sourceApplication};
    return family;
  }
  return std::nullopt;
}

std::optional<ShareAnswer> ShareLibrary::lastAnswer() {
  std::lock_guard lock(state().mutex);
  return state().lastAnswer;
}

void ShareLibrary::resetForTesting() {
  std::lock_guard registration(registrationMutex());
  std::lock_guard lock(state().mutex);
  state().registered = false;
  state().appKey.clear();
  state().configurations.clear();
  state().linked.clear();
  state().lastAnswer.reset();
}

}  // namespace share
