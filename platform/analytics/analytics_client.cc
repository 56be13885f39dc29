/*
 * Implements AnalyticsClient through a shared Impl that holds the event store, the session,
 * page-view start times and the reporting state; only the main thread changes them, while the
 * builder thread works on copies of the store path, key and channel. Public calls add a call-log
 * line where they keep one, then run their Impl work inside guarded, so anything thrown is logged.
 * record appends a row and may call report, which marks one report in flight and builds its batch
 * on a thread. The batch comes back through the main queue to send, and the uploader's answer
 * comes back the same way to reportEnded. Timers, queued blocks and the uploader hold weak
 * pointers, and reportSerial must match, so late callbacks of a reset or superseded Impl do
 * nothing.
 */
#include "platform/analytics/analytics_client.h"

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <thread>

#include <glib.h>

#include "platform/analytics/call_log.h"
#include "platform/analytics/crash_recorder.h"
#include "platform/analytics/event_store.h"
#include "platform/analytics/report_builder.h"
#include "platform/foundation/application_notifications.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/signal_stack.h"
#include "platform/foundation/value_text.h"

namespace analytics {
namespace {

constexpr const char* kStoreFileName = "analytics.sqlite";

// The value of a page-view row.
constexpr const char* kPageDuration = "duration_ms";

// Prefixes of the call-log lines written by start and the two page-view calls.
constexpr const char* kStartPrefix = "start ";
constexpr const char* kBeginPagePrefix = "beginLogPageView ";
constexpr const char* kEndPagePrefix = "endLogPageView ";
constexpr const char* kEmptyAppKeyLog = "analytics: start without an app key ignored";
constexpr const char* kNotStartedLog = "analytics: %@ not recorded: client not started";
constexpr const char* kEmptyIdentifierLog = "analytics: event without an identifier ignored";
constexpr const char* kStoreUnavailableLog = "analytics: store unavailable, %@ not recorded";
constexpr const char* kReportFailedLog = "analytics: report of %ld events failed (status %ld); they are kept";
constexpr const char* kCallWhat = "analytics: %@";
constexpr const char* kBadBoundLog = "analytics: the setting %@ is not a whole number from %ld (%@); using %ld";
constexpr const char* kRefusedLog = "analytics: %@ %@ refused: its name and value take %ld bytes, more than %ld";
constexpr const char* kBuildFailedLog = "analytics: building a report failed: %@";
// How much of a refused event's name its log line shows.
constexpr std::size_t kRefusedNameSummary = 60;

using platform::jsonText;

// g_uuid_string_random returns a newly allocated string; it is wrapped in GCharPtr and copied into
// the returned std::string, so each session gets a fresh random UUID text.
std::string newSessionId() { return platform::GCharPtr(g_uuid_string_random()).get(); }

// Any 2xx status counts: 200 and 204 succeed, 199 and 300 do not.
bool isSuccess(long status) { return status >= 200 && status < 300; }

// A bound of the store, from the settings: a whole number from `least`, else `fallback`.
std::size_t storeBound(const char* key, std::size_t fallback, std::size_t least) {
  const std::string text = platform::Settings::shared().string(key);
  // An absent or empty setting takes the fallback silently; only a present but unusable one is
  // logged.
  if (text.empty()) return fallback;
  // NaN is the default so that text that is not a number fails every comparison below.
  const double value = platform::Settings::shared().number(key, std::nan(""));
  // Above this no store could reach the bound anyway.
  constexpr double kLargest = 1e15;
  // The range test is negated rather than inverted so that NaN lands here too. For example, "0"
  // with least 1, "2.5", or "1e16" each log and return the fallback.
  if (!(value >= static_cast<double>(least) && value <= kLargest) || value != std::floor(value)) {
    platform::log(kBadBoundLog, {key, static_cast<long>(least), platform::textSummary(text), static_cast<long>(fallback)});
    return fallback;
  }
  // Whole values up to 1e15 are exact in a double, so this conversion loses nothing.
  return static_cast<std::size_t>(value);
}

// Runs `body`, logging whatever it throws, so that no exception leaves a public call.
template <typename Body>
void guarded(const char* call, Body&& body) {
  platform::logExceptions(platform::formatLog(kCallWhat, {call}), std::forward<Body>(body));
}

}  // namespace

// Derives from enable_shared_from_this so that timers, queued blocks and the builder thread can
// hold weak pointers, which stop resolving once this object is gone.
struct AnalyticsClient::Impl : std::enable_shared_from_this<Impl> {
  Impl(AnalyticsConfig& c, Uploader u, Clock k) : config(c), uploader(std::move(u)), clock(std::move(k)) {}
  // The timer sources are destroyed first, so the main loop never calls into the freed object;
  // their destroy-notify frees the heap weak_ptr each one carries.
  ~Impl() {
    destroySource(timer);
    destroySource(retryTimer);
    // The builder holds nothing of this object; it ends after one bounded batch.
    if (builder.joinable()) builder.join();
  }

  // Whether a report waits for its occasion or is made now, whatever the back-off.
  enum class Trigger { WhenDue, Now };

  // Takes the pointer by reference and nulls it, so a second call is harmless. g_source_destroy
  // detaches the source, and the unref drops the reference held since it was created.
  static void destroySource(GSource*& source) {
    if (source == nullptr) return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
  }

  void start(const std::string& key);
  void record(const char* kind, const std::string& name, const nlohmann::json& value);
  void storeCrashRecords();
  void startTimer();
  void observeLifeCycle();
  void enteredBackground() { backgroundSince = clock(); }
  void enteringForeground();
  void report(Trigger trigger);
  void send(std::uint64_t serial, const std::string& url, const ReportBatch& batch);
  void reportEnded(std::uint64_t serial, const std::vector<std::int64_t>& ids, long status);
  void scheduleRetry();

  // A reference: the AnalyticsConfig must outlive the client. shared() passes
  // AnalyticsConfig::shared().
  AnalyticsConfig& config;
  Uploader uploader;
  Clock clock;

  std::string appKey;
  // Non-null exactly while the client is started (isStarted); record and report do nothing without
  // it.
  std::unique_ptr<EventStore> store;
  // The builder thread receives this path, not the store object, so it does not share the main
  // thread's EventStore.
  std::filesystem::path storeFile;
  std::string session;
  // Page name to begin time in milliseconds; a second begin of the same name replaces the first
  // time.
  std::map<std::string, std::int64_t> pageBegins;
  // Set on entering the background, cleared on the return and on each start.
  std::optional<std::int64_t> backgroundSince;
  // Counts rows appended since the last report started; report resets it to 0.
  int eventsSinceReport = 0;

  // True from the start of a report until send finds an empty batch or reportEnded handles the
  // answer. reportAgain records a request made meanwhile, or a batch that left rows behind.
  // reportSerial grows by one per report, so a send or answer carrying an older serial is dropped.
  bool reporting = false;
  bool reportAgain = false;
  std::uint64_t reportSerial = 0;
  // Repeating batch timer, created once by startTimer.
  GSource* timer = nullptr;
  // While the server answers errors, the next report waits for this timer (retryDelaySeconds, doubled
  // at each failure up to kReportRetryMaxSeconds; 0 after a success).
  GSource* retryTimer = nullptr;
  int retryDelaySeconds = 0;
  // Builds the report in flight; joined before the next one starts.
  std::thread builder;
  platform::Observation backgroundObservation;
  platform::Observation foregroundObservation;
};

void AnalyticsClient::Impl::start(const std::string& key) {
  // An empty key changes nothing: a started client stays started with its old key and session.
  if (key.empty()) {
    platform::log(kEmptyAppKeyLog);
    return;
  }
  // The store is opened once; a later start keeps it and only renews the key and session. The
  // store bounds are read from the settings at this moment only.
  if (!store) {
    const std::filesystem::path file = platform::AppDirectories::dataDirectory() / kStoreFileName;
    auto opened = std::make_unique<EventStore>(
        file, storeBound(kSettingMaxStoredEvents, kDefaultMaxStoredEvents, 1),
        storeBound(kSettingMaxStoredBytes, kDefaultMaxStoredBytes, kMinStoredBytes));
    // A failed open leaves the client unstarted, and a later start tries again.
    if (!opened->isOpen()) return;  // the store logged why
    store = std::move(opened);
    storeFile = file;
  }
  appKey = key;
  session = newSessionId();
  pageBegins.clear();
  backgroundSince.reset();
  // Runs after the session is set, so crash rows carry the new session id.
  storeCrashRecords();
  // Both calls return early when already done, so repeated starts add no second timer or
  // observers.
  startTimer();
  observeLifeCycle();
  // The settings are made right after the start, on this turn; the launch report waits for them.
  platform::dispatchAsyncMain([weak = weak_from_this()] {
    // The weak pointer lets a client that was reset before this turn skip the report.
    if (auto self = weak.lock()) guarded("report", [&] { self->report(Trigger::WhenDue); });
  });
}

void AnalyticsClient::Impl::storeCrashRecords() {
  const std::filesystem::path file = CrashRecorder::recordFile();
  const std::vector<CrashRecord> records = CrashRecorder::readRecords(file);
  for (const CrashRecord& crash : records) {
    // A crash row has a null value, the recorded reason as its name and the crash's own time.
    StoredEvent row{0, session, kKindCrash, crash.reason, jsonText(nullptr), crash.timeMs, config.channel()};
    // Left in the file for the next start: a record stored now may then be stored twice, none is lost.
    if (!store->append(row)) return;
  }
  // The file is cleared only after every record was appended; with no records it is left alone.
  if (!records.empty()) CrashRecorder::clearRecords(file);
}

void AnalyticsClient::Impl::startTimer() {
  if (timer != nullptr) return;
  timer = g_timeout_source_new_seconds(kBatchReportIntervalSeconds);
  // The callback returns G_SOURCE_CONTINUE, so it fires every kBatchReportIntervalSeconds (60).
  // report finds nothing to send while lastId is 0.
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        if (auto self = static_cast<std::weak_ptr<Impl>*>(data)->lock()) {
          guarded("report", [&] { self->report(Trigger::WhenDue); });
        }
        return G_SOURCE_CONTINUE;
      },
      new std::weak_ptr<Impl>(weak_from_this()),
      [](gpointer data) { delete static_cast<std::weak_ptr<Impl>*>(data); });
  // Attached to the default context, so the callback runs on the main loop with the rest of the
  // state changes.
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
  // Without a recorded background time, for example on a second foreground call, nothing happens.
  if (!backgroundSince) return;
  const std::int64_t away = clock() - *backgroundSince;
  backgroundSince.reset();
  // The time-out is widened to 64 bits before multiplying. With a 30-second time-out, 30000 ms
  // away starts a new session and 29999 ms keeps the old one. An unstarted client keeps its empty
  // session.
  if (store && away >= std::int64_t{config.sessionTimeout()} * 1000) session = newSessionId();
}

void AnalyticsClient::Impl::record(const char* kind, const std::string& name, const nlohmann::json& value) {
  if (!store) {
    platform::log(kNotStartedLog, {kind});
    return;
  }
  StoredEvent row{0, session, kind, name, jsonText(value), clock(), config.channel()};
  // A page can pass any value; one that would not fit a report's bounded batch is not kept.
  const std::size_t bytes = row.name.size() + row.valueJson.size();
  // For example, a 10-byte name with a 20-byte value text counts 30 bytes against kMaxEventBytes.
  if (bytes > kMaxEventBytes) {
    platform::log(kRefusedLog, {kind, platform::textSummary(name, kRefusedNameSummary), static_cast<long>(bytes),
                                static_cast<long>(kMaxEventBytes)});
    return;
  }
  // A failed append is logged and not counted toward the next report.
  if (!store->append(row)) {
    platform::log(kStoreUnavailableLog, {kind});
    return;
  }
  ++eventsSinceReport;
  // Realtime reports after every stored row; otherwise on the 20th row since the last report
  // started. report itself may only set reportAgain if a report is in flight.
  if (config.reportStrategy() == kReportRealtime || eventsSinceReport >= kBatchReportEventCount) {
    report(Trigger::WhenDue);
  }
}

void AnalyticsClient::Impl::report(Trigger trigger) {
  if (!store) return;
  if (reporting) {
    // The request is kept; send or reportEnded starts the follow-up.
    reportAgain = true;
    return;
  }
  if (retryTimer != nullptr) {
    // The retry reports whatever waits by then.
    if (trigger == Trigger::WhenDue) return;
    // A Now trigger cancels the back-off and reports at once.
    destroySource(retryTimer);
  }
  const std::string url = platform::Settings::shared().string(platform::kSettingAnalyticsReportURL);
  const std::int64_t lastId = url.empty() ? 0 : store->lastId();
  // An empty report URL and a lastId of 0 both end here, before any reporting state changes.
  if (lastId == 0) return;

  // State is set before the thread starts, so a record arriving meanwhile sees a report in flight.
  reporting = true;
  reportAgain = false;
  eventsSinceReport = 0;
  const std::uint64_t serial = ++reportSerial;
  if (builder.joinable()) builder.join();  // it handed its batch over already
  try {
    // The batch is read and written out on a thread of its own: the main loop only hands it on.
    builder = std::thread([weak = weak_from_this(), file = storeFile, lastId, key = appKey,
                           channel = config.channel(), serial, url] {
      // Alternate signal stacks are per thread, so each new builder sets up its own.
      platform::ensureAlternateSignalStack();
      auto batch = std::make_shared<ReportBatch>();
      try {
        *batch = buildReportBatch(file, lastId, key, channel);
      } catch (const std::exception& error) {
        platform::log(kBuildFailedLog, {error.what()});
        *batch = ReportBatch();
      }
      // The batch travels in a shared_ptr, so copies of the queued block share one batch instead
      // of copying its body.
      platform::dispatchAsyncMain([weak, serial, url, batch] {
        if (auto self = weak.lock()) guarded("report", [&] { self->send(serial, url, *batch); });
      });
    });
  } catch (...) {
    // If the thread cannot be created, reporting is cleared so that later reports are not blocked
    // for good; guarded logs the rethrown exception.
    reporting = false;
    throw;
  }
}

void AnalyticsClient::Impl::send(std::uint64_t serial, const std::string& url, const ReportBatch& batch) {
  // A stale serial comes from a reset or a superseded report and is ignored.
  if (!reporting || serial != reportSerial) return;
  if (batch.ids.empty()) {
    reporting = false;
    return;
  }
  // batch.more means rows remain beyond this batch; together with any earlier request, it asks for
  // a follow-up after a success.
  reportAgain = reportAgain || batch.more;
  try {
    // The completion may arrive on any thread, so it only posts to the main queue. It keeps the
    // ids, so a success removes exactly the rows that were sent.
    uploader(url, batch.body, [weak = weak_from_this(), serial, ids = batch.ids](long status) {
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
  // The request is read before being cleared. A failure discards it, because the retry timer will
  // report whatever waits.
  const bool again = reportAgain;
  reportAgain = false;
  if (!isSuccess(status)) {
    platform::log(kReportFailedLog, {static_cast<long>(ids.size()), status});
    scheduleRetry();
    return;
  }
  retryDelaySeconds = 0;
  // Rows leave the store only here, after a 2xx answer; the follow-up runs only if their removal
  // succeeded.
  if (store->remove(ids) && again) report(Trigger::WhenDue);
}

void AnalyticsClient::Impl::scheduleRetry() {
  // Successive failures wait 1, 2, 4, 8, 16, 32, 64, 128, 256, then 300 seconds (min of 512 and
  // 300), and stay at 300.
  retryDelaySeconds = retryDelaySeconds == 0 ? kReportRetryFirstSeconds
                                             : std::min(retryDelaySeconds * 2, kReportRetryMaxSeconds);
  destroySource(retryTimer);
  // g_timeout_source_new takes milliseconds; at most 300 × 1000 = 300000.
  retryTimer = g_timeout_source_new(static_cast<guint>(retryDelaySeconds) * 1000U);
  g_source_set_callback(
      retryTimer,
      [](gpointer data) -> gboolean {
        if (auto self = static_cast<std::weak_ptr<Impl>*>(data)->lock()) {
          // The source ends with this call; the client forgets it first, so the report is made now.
          g_source_unref(self->retryTimer);
          self->retryTimer = nullptr;
          guarded("report", [&] { self->report(Trigger::WhenDue); });
        }
        // One-shot: the main loop drops the source after this call.
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<Impl>(weak_from_this()), [](gpointer data) { delete static_cast<std::weak_ptr<Impl>*>(data); });
  g_source_attach(retryTimer, g_main_context_default());
}

std::int64_t AnalyticsClient::systemClock() {
  using namespace std::chrono;
  // Milliseconds since the Unix epoch, from the system clock.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

AnalyticsClient& AnalyticsClient::shared() {
  // Never destroyed: completions and timers may still reach it while the process exits.
  static AnalyticsClient* client = new AnalyticsClient(AnalyticsConfig::shared());
  return *client;
}

// The Impl is shared-owned only so that callbacks can hold weak pointers to it; impl_ is its sole
// strong owner outside running callbacks.
AnalyticsClient::AnalyticsClient(AnalyticsConfig& config, Uploader uploader, Clock clock)
    : impl_(std::make_shared<Impl>(config, std::move(uploader), std::move(clock))) {}

AnalyticsClient::~AnalyticsClient() = default;

void AnalyticsClient::resetForTesting() {
  // The old Impl's weak pointers expire, so its queued blocks, timers and uploader answers do
  // nothing. When its last owner lets go, its destructor destroys its timers and joins its
  // builder. The config reference, uploader and clock carry over.
  impl_ = std::make_shared<Impl>(impl_->config, impl_->uploader, impl_->clock);
}

void AnalyticsClient::start(const std::string& appKey) {
  // The call-log line is written before the start is tried, so it appears even when the start
  // fails.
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
    // An empty name is ignored; a repeated begin restarts that page's time.
    if (!name.empty()) impl_->pageBegins[name] = impl_->clock();
  });
}

void AnalyticsClient::endLogPageView(const nlohmann::json& nameValue) {
  appendCallLog(kEndPagePrefix + platform::valueSummary(nameValue));
  guarded("endLogPageView", [&] {
    // Any value that is not a string, such as a number or null, ends the call after the call-log
    // line.
    if (!nameValue.is_string()) return;
    const std::string& name = nameValue.get_ref<const std::string&>();
    const auto begin = impl_->pageBegins.find(name);
    if (name.empty() || begin == impl_->pageBegins.end()) return;
    const std::int64_t duration = impl_->clock() - begin->second;
    // The begin entry is erased, so a second end of the same name records nothing. For example, a
    // begin at 1000 and an end at 4500 give {"duration_ms":3500}. An unstarted client erases it
    // too, and record only logs.
    impl_->pageBegins.erase(begin);
    impl_->record(kKindPage, name, {{kPageDuration, duration}});
  });
}

void AnalyticsClient::applicationDidEnterBackground() {
  // These reach the same Impl handlers as the observations, so a call made alongside a
  // notification is harmless: the second foreground call finds no background time.
  guarded("applicationDidEnterBackground", [&] { impl_->enteredBackground(); });
}

void AnalyticsClient::applicationWillEnterForeground() {
  guarded("applicationWillEnterForeground", [&] { impl_->enteringForeground(); });
}

void AnalyticsClient::report() {
  // The Now trigger bypasses the retry back-off; a report already in flight only sets reportAgain.
  guarded("report", [&] { impl_->report(Impl::Trigger::Now); });
}

// True once a start opened the store; resetForTesting makes it false again.
bool AnalyticsClient::isStarted() const { return impl_->store != nullptr; }
bool AnalyticsClient::isReporting() const { return impl_->reporting; }
int AnalyticsClient::reportRetryDelaySeconds() const { return impl_->retryDelaySeconds; }
std::string AnalyticsClient::sessionId() const { return impl_->session; }
AnalyticsConfig& AnalyticsClient::config() { return impl_->config; }

std::vector<std::string> AnalyticsClient::callLog() { return callLogLines(); }
void AnalyticsClient::clearCallLog() { clearCallLogLines(); }

}  // namespace analytics
