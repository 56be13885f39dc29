#include "platform/analytics/analytics_client.h"

#include <chrono>
#include <cmath>
#include <map>
#include <optional>

#include <glib.h>

#include "platform/analytics/call_log.h"
#include "platform/analytics/crash_recorder.h"
#include "platform/analytics/event_store.h"
#include "platform/foundation/application_notifications.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/value_text.h"

namespace analytics {
namespace {

constexpr const char* kStoreFileName = "analytics.sqlite";

// Keys of the report body.
constexpr const char* kBodyAppKey = "appkey";
constexpr const char* kBodyChannel = "channel";
constexpr const char* kBodyEvents = "events";
constexpr const char* kEventId = "id";
constexpr const char* kEventSession = "session";
constexpr const char* kEventKind = "kind";
constexpr const char* kEventName = "name";
constexpr const char* kEventValue = "value";
constexpr const char* kEventCreatedAt = "created_at";
constexpr const char* kEventChannel = "channel";
// The value of a page-view row.
constexpr const char* kPageDuration = "duration_ms";

constexpr const char* kStartPrefix = "start ";
constexpr const char* kBeginPagePrefix = "beginLogPageView ";
constexpr const char* kEndPagePrefix = "endLogPageView ";
constexpr const char* kEmptyAppKeyLog = "analytics: start without an app key ignored";
constexpr const char* kNotStartedLog = "analytics: %@ not recorded: client not started";
constexpr const char* kEmptyIdentifierLog = "analytics: event without an identifier ignored";
constexpr const char* kStoreUnavailableLog = "analytics: store unavailable, %@ not recorded";
constexpr const char* kReportFailedLog = "analytics: report of %ld events failed (status %ld); they are kept";
constexpr const char* kCallWhat = "analytics: %@";
constexpr const char* kBadBoundLog =
    "analytics: the setting analytics_max_stored_events is not a whole number from 1 (%@); using %ld";

using platform::jsonText;

std::string newSessionId() { return platform::GCharPtr(g_uuid_string_random()).get(); }

bool isSuccess(long status) { return status >= 200 && status < 300; }

// The bound of the store, from the settings.
std::size_t maxStoredEvents() {
  const std::string text = platform::Settings::shared().string(kSettingMaxStoredEvents);
  if (text.empty()) return kDefaultMaxStoredEvents;
  const double value = platform::Settings::shared().number(kSettingMaxStoredEvents, std::nan(""));
  // Above this no store could reach the bound anyway.
  constexpr double kLargest = 1e15;
  if (!(value >= 1 && value <= kLargest) || value != std::floor(value)) {
    platform::log(kBadBoundLog, {text, static_cast<long>(kDefaultMaxStoredEvents)});
    return kDefaultMaxStoredEvents;
  }
  return static_cast<std::size_t>(value);
}

// Runs `body`, logging whatever it throws, so that no exception leaves a public call.
template <typename Body>
void guarded(const char* call, Body&& body) {
  platform::logExceptions(platform::formatLog(kCallWhat, {call}), std::forward<Body>(body));
}

}  // namespace

struct AnalyticsClient::Impl : std::enable_shared_from_this<Impl> {
  Impl(AnalyticsConfig& c, Uploader u, Clock k) : config(c), uploader(std::move(u)), clock(std::move(k)) {}
  ~Impl() {
    if (timer != nullptr) {
      g_source_destroy(timer);
      g_source_unref(timer);
    }
  }

  void start(const std::string& key);
  void record(const char* kind, const std::string& name, const nlohmann::json& value);
  void storeCrashRecords();
  void startTimer();
  void observeLifeCycle();
  void enteredBackground() { backgroundSince = clock(); }
  void enteringForeground();
  void report();
  void reportEnded(std::uint64_t serial, const std::vector<std::int64_t>& ids, long status);

  AnalyticsConfig& config;
  Uploader uploader;
  Clock clock;

  std::string appKey;
  std::unique_ptr<EventStore> store;
  std::string session;
  std::map<std::string, std::int64_t> pageBegins;
  std::optional<std::int64_t> backgroundSince;
  int eventsSinceReport = 0;

  bool reporting = false;
  bool reportAgain = false;
  std::uint64_t reportSerial = 0;
  GSource* timer = nullptr;
  platform::Observation backgroundObservation;
  platform::Observation foregroundObservation;
};

void AnalyticsClient::Impl::start(const std::string& key) {
  if (key.empty()) {
    platform::log(kEmptyAppKeyLog);
    return;
  }
  if (!store) {
    auto opened = std::make_unique<EventStore>(platform::AppDirectories::dataDirectory() / kStoreFileName,
                                               maxStoredEvents());
    if (!opened->isOpen()) return;  // the store logged why
    store = std::move(opened);
  }
  appKey = key;
  session = newSessionId();
  pageBegins.clear();
  backgroundSince.reset();
  storeCrashRecords();
  startTimer();
  observeLifeCycle();
  // The settings are made right after the start, on this turn; the launch report waits for them.
  platform::dispatchAsyncMain([weak = weak_from_this()] {
    if (auto self = weak.lock()) guarded("report", [&] { self->report(); });
  });
}

void AnalyticsClient::Impl::storeCrashRecords() {
  const std::filesystem::path file = CrashRecorder::recordFile();
  const std::vector<CrashRecord> records = CrashRecorder::readRecords(file);
  for (const CrashRecord& crash : records) {
    StoredEvent row{0, session, kKindCrash, crash.reason, jsonText(nullptr), crash.timeMs, config.channel()};
    // Left in the file for the next start: a record stored now may then be stored twice, none is lost.
    if (!store->append(row)) return;
  }
  if (!records.empty()) CrashRecorder::clearRecords(file);
}

void AnalyticsClient::Impl::startTimer() {
  if (timer != nullptr) return;
  timer = g_timeout_source_new_seconds(kBatchReportIntervalSeconds);
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        if (auto self = static_cast<std::weak_ptr<Impl>*>(data)->lock()) {
          guarded("report", [&] { self->report(); });
        }
        return G_SOURCE_CONTINUE;
      },
      new std::weak_ptr<Impl>(weak_from_this()),
      [](gpointer data) { delete static_cast<std::weak_ptr<Impl>*>(data); });
  g_source_attach(timer, g_main_context_default());
}

void AnalyticsClient::Impl::observeLifeCycle() {
  if (backgroundObservation) return;
  // The observations end with this object, so the handlers never outlive it.
  platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
  backgroundObservation = center.observe(platform::kApplicationDidEnterBackgroundNotification, [this](const auto&) {
    guarded("applicationDidEnterBackground", [&] { enteredBackground(); });
  });
  foregroundObservation = center.observe(platform::kApplicationWillEnterForegroundNotification, [this](const auto&) {
    guarded("applicationWillEnterForeground", [&] { enteringForeground(); });
  });
}

void AnalyticsClient::Impl::enteringForeground() {
  if (!backgroundSince) return;
  const std::int64_t away = clock() - *backgroundSince;
  backgroundSince.reset();
  if (store && away >= std::int64_t{config.sessionTimeout()} * 1000) session = newSessionId();
}

void AnalyticsClient::Impl::record(const char* kind, const std::string& name, const nlohmann::json& value) {
  if (!store) {
    platform::log(kNotStartedLog, {kind});
    return;
  }
  StoredEvent row{0, session, kind, name, jsonText(value), clock(), config.channel()};
  if (!store->append(row)) {
    platform::log(kStoreUnavailableLog, {kind});
    return;
  }
  ++eventsSinceReport;
  if (config.reportStrategy() == kReportRealtime || eventsSinceReport >= kBatchReportEventCount) report();
}

void AnalyticsClient::Impl::report() {
  if (!store) return;
  if (reporting) {
    reportAgain = true;
    return;
  }
  const std::string url = platform::Settings::shared().string(platform::kSettingAnalyticsReportURL);
  if (url.empty()) return;
  const std::vector<StoredEvent> rows = store->oldest(kMaxEventsPerReport);
  if (rows.empty()) return;

  nlohmann::json events = nlohmann::json::array();
  std::vector<std::int64_t> ids;
  ids.reserve(rows.size());
  for (const StoredEvent& row : rows) {
    // A damaged store must not hand the report a value too deep to copy or write out.
    platform::JSONReadResult read = platform::readJSON(row.valueJson);
    nlohmann::json value = read.ok() ? std::move(read.value) : nlohmann::json();
    events.push_back({{kEventId, row.id},
                      {kEventSession, row.session},
                      {kEventKind, row.kind},
                      {kEventName, row.name},
                      {kEventValue, std::move(value)},
                      {kEventCreatedAt, row.createdAt},
                      {kEventChannel, row.channel}});
    ids.push_back(row.id);
  }
  const nlohmann::json body = {{kBodyAppKey, appKey}, {kBodyChannel, config.channel()}, {kBodyEvents, events}};

  reporting = true;
  reportAgain = rows.size() == kMaxEventsPerReport;
  eventsSinceReport = 0;
  const std::uint64_t serial = ++reportSerial;
  try {
    uploader(url, jsonText(body), [weak = weak_from_this(), serial, ids](long status) {
      platform::dispatchAsyncMain([weak, serial, ids, status] {
        if (auto self = weak.lock()) guarded("report", [&] { self->reportEnded(serial, ids, status); });
      });
    });
  } catch (...) {
    reporting = false;
    throw;
  }
}

void AnalyticsClient::Impl::reportEnded(std::uint64_t serial, const std::vector<std::int64_t>& ids, long status) {
  if (!reporting || serial != reportSerial) return;  // a second answer to the same report
  reporting = false;
  const bool again = reportAgain;
  reportAgain = false;
  if (!isSuccess(status)) {
    platform::log(kReportFailedLog, {static_cast<long>(ids.size()), status});
    return;
  }
  if (store->remove(ids) && again) report();
}

std::int64_t AnalyticsClient::systemClock() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

AnalyticsClient& AnalyticsClient::shared() {
  // Never destroyed: completions and timers may still reach it while the process exits.
  static AnalyticsClient* client = new AnalyticsClient(AnalyticsConfig::shared());
  return *client;
}

AnalyticsClient::AnalyticsClient(AnalyticsConfig& config, Uploader uploader, Clock clock)
    : impl_(std::make_shared<Impl>(config, std::move(uploader), std::move(clock))) {}

AnalyticsClient::~AnalyticsClient() = default;

void AnalyticsClient::resetForTesting() {
  impl_ = std::make_shared<Impl>(impl_->config, impl_->uploader, impl_->clock);
}

void AnalyticsClient::start(const std::string& appKey) {
  appendCallLog(kStartPrefix + appKey);
  guarded("start", [&] { impl_->start(appKey); });
}

void AnalyticsClient::event(const std::string& identifier, const nlohmann::json& values) {
  guarded("event", [&] {
    if (identifier.empty()) {
      platform::log(kEmptyIdentifierLog);
      return;
    }
    impl_->record(kKindEvent, identifier, values);
  });
}

void AnalyticsClient::beginLogPageView(const std::string& name) {
  appendCallLog(kBeginPagePrefix + platform::textSummary(name));
  guarded("beginLogPageView", [&] {
    if (!name.empty()) impl_->pageBegins[name] = impl_->clock();
  });
}

void AnalyticsClient::endLogPageView(const nlohmann::json& nameValue) {
  appendCallLog(kEndPagePrefix + platform::valueSummary(nameValue));
  guarded("endLogPageView", [&] {
    if (!nameValue.is_string()) return;
    const std::string& name = nameValue.get_ref<const std::string&>();
    const auto begin = impl_->pageBegins.find(name);
    if (name.empty() || begin == impl_->pageBegins.end()) return;
    const std::int64_t duration = impl_->clock() - begin->second;
    impl_->pageBegins.erase(begin);
    impl_->record(kKindPage, name, {{kPageDuration, duration}});
  });
}

void AnalyticsClient::applicationDidEnterBackground() {
  guarded("applicationDidEnterBackground", [&] { impl_->enteredBackground(); });
}

void AnalyticsClient::applicationWillEnterForeground() {
  guarded("applicationWillEnterForeground", [&] { impl_->enteringForeground(); });
}

void AnalyticsClient::report() {
  guarded("report", [&] { impl_->report(); });
}

bool AnalyticsClient::isStarted() const { return impl_->store != nullptr; }
bool AnalyticsClient::isReporting() const { return impl_->reporting; }
std::string AnalyticsClient::sessionId() const { return impl_->session; }
AnalyticsConfig& AnalyticsClient::config() { return impl_->config; }

std::vector<std::string> AnalyticsClient::callLog() { return callLogLines(); }
void AnalyticsClient::clearCallLog() { clearCallLogLines(); }

}  // namespace analytics
