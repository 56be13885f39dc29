#pragma once

// The analytics client's configuration. The application fetches the shared object anew for each
// setting; the client reads the settings each time it needs one, so a setting governs all the work the
// client does after it was made. Used on the main thread only.
//
// Each setter appends a line to the call log (see AnalyticsClient::callLog()):
//   "reportStrategy <n>", "channel <text>", "sessionTimeout <seconds>", "crashCapture on|off".

#include <string>

namespace analytics {

// When the client sends what it recorded.
inline constexpr int kReportRealtime = 0;  // a report after every recorded event
inline constexpr int kReportBatch = 1;     // a report at start, every kBatchReportEventCount events
                                           // and every kBatchReportIntervalSeconds while events wait

class AnalyticsConfig {
 public:
  static AnalyticsConfig& shared();

  AnalyticsConfig() = default;
  AnalyticsConfig(const AnalyticsConfig&) = delete;
  AnalyticsConfig& operator=(const AnalyticsConfig&) = delete;

  // A value other than kReportRealtime or kReportBatch is logged and the strategy stays as it was.
  void setReportStrategy(int strategy);
  int reportStrategy() const { return reportStrategy_; }

  // The distribution channel, stored with every event and sent with every report.
  void setChannel(const std::string& channel);
  const std::string& channel() const { return channel_; }

  // Seconds the application may stay in the background before its return starts a new session.
  // A negative value is logged and the time-out stays as it was.
  void setSessionTimeout(int seconds);
  int sessionTimeout() const { return sessionTimeout_; }

  // On: an unhandled fatal signal or std::terminate leaves a crash record in the application's data
  // directory, which the client reports after its next start. The handlers are process-wide, so the
  // last setting made on any configuration object is the one in force.
  void setCrashCapture(bool on);
  bool crashCapture() const { return crashCapture_; }

 private:
  int reportStrategy_ = kReportBatch;
  std::string channel_;
  int sessionTimeout_ = 30;
  bool crashCapture_ = false;
};

}  // namespace analytics
