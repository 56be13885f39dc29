#pragma once

// The analytics client: records custom events and page views of the application in its store
// (analytics.sqlite in the application's data directory) and reports them to the analytics server
// (the setting "analytics_report_url"; no reports while it is empty).
//
// Every event is stored before any report is attempted, and a row leaves the store only when the server
// acknowledged the report that held it with a 2xx status, so nothing is lost when a report fails or the
// process stops. At most one report is in flight. It is built on a thread of its own from the oldest
// stored events, in a bounded batch (report_builder.h), and handed back to the main thread, which alone
// owns the client's state and sends it; so is its completion. While the server answers errors, the
// reports back off: the next waits kReportRetryFirstSeconds, then twice as long after each failure, up
// to kReportRetryMaxSeconds, and a success ends the wait. Public calls are made on the main thread and
// never throw: store errors are logged and the call returns.
//
// An event whose name and value (as JSON text) take more than kMaxEventBytes is refused with one log
// line; the store is bounded in events and in bytes (the settings below).
//
// Sessions: each start begins a new session, and so does a return to the foreground after at least
// the configured session time-out in the background. A started client follows the application's
// did-enter-background and will-enter-foreground notifications itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/analytics/analytics_config.h"
#include "platform/analytics/report_builder.h"
#include "platform/analytics/report_uploader.h"

namespace analytics {

// The batch strategy reports once this many events wait, and on this timer while any wait.
inline constexpr int kBatchReportEventCount = 20;
inline constexpr int kBatchReportIntervalSeconds = 60;
// The back-off of reports while the server answers errors.
inline constexpr int kReportRetryFirstSeconds = 1;
inline constexpr int kReportRetryMaxSeconds = 300;
// The settings that bound the store: at most this many events wait for a report (default
// kDefaultMaxStoredEvents), in at most this many bytes (default kDefaultMaxStoredBytes, at least
// kMinStoredBytes); when it is full, the oldest are dropped first.
inline constexpr const char* kSettingMaxStoredEvents = "analytics_max_stored_events";
inline constexpr const char* kSettingMaxStoredBytes = "analytics_max_stored_bytes";

class AnalyticsClient {
 public:
  // Milliseconds since the epoch.
  using Clock = std::function<std::int64_t()>;
  static std::int64_t systemClock();

  // The process's client: the shared configuration, the URL session, the system clock.
  static AnalyticsClient& shared();

  explicit AnalyticsClient(AnalyticsConfig& config, Uploader uploader = urlSessionUploader(),
                           Clock clock = systemClock);
  ~AnalyticsClient();
  AnalyticsClient(const AnalyticsClient&) = delete;
  AnalyticsClient& operator=(const AnalyticsClient&) = delete;

  // Opens the store (bounded by the setting kSettingMaxStoredEvents), begins a new session, stores the crash records an earlier process left, and
  // reports what waits on the next turn of the main queue (after the settings made right after the
  // start). An empty app key is logged and the client stays unstarted. Calls made before the start
  // record nothing.
  void start(const std::string& appKey);

  // Records one custom event with its values (a JSON array; each element kept whole). An empty
  // identifier records nothing.
  void event(const std::string& identifier, const nlohmann::json& values);

  // A begin followed by an end of the same name records one page view (with its duration in
  // milliseconds). The end takes whatever value the page gave as the name: an end without a begin, or
  // with a name that is empty or not a text, records nothing.
  void beginLogPageView(const std::string& name);
  void endLogPageView(const nlohmann::json& name);

  // The application's life cycle, for the session time-out (called by the notifications' observers).
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();

  // Reports the waiting events now when no report is in flight, even while reports back off; asked
  // during one, a new report follows its success.
  void report();

  bool isStarted() const;
  // From the moment a report starts to be built until its answer has been handled.
  bool isReporting() const;
  // How long the next report waits after the latest failure; 0 when the latest report succeeded.
  int reportRetryDelaySeconds() const;
  std::string sessionId() const;
  AnalyticsConfig& config();

  // Forgets the open store, the session and the report in flight, so that a test starts afresh with a
  // data directory of its own. The configuration, uploader and clock stay.
  void resetForTesting();

  // The latest calls made on the client and its configuration, in order: "start <app key>",
  // "beginLogPageView <name>", "endLogPageView <name as JSON, summarised>" and the lines listed in
  // analytics_config.h.
  static std::vector<std::string> callLog();
  static void clearCallLog();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace analytics
