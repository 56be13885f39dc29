/*
 * Holds the analytics client's settings in one process-wide object. Each setter first appends its
 * call to the call log, then checks the value: a rejected one is logged and leaves the setting
 * unchanged. Turning crash capture on or off also installs or removes the crash recorder.
 */
#include "platform/analytics/analytics_config.h"

#include "platform/analytics/call_log.h"
#include "platform/analytics/crash_recorder.h"
#include "platform/foundation/log.h"

namespace analytics {
namespace {

constexpr const char* kUnknownStrategyLog = "analytics: unknown report strategy %ld ignored";
constexpr const char* kNegativeTimeoutLog = "analytics: negative session time-out %ld ignored";

}  // namespace

AnalyticsConfig& AnalyticsConfig::shared() {
  // A function-local static, built on the first call; copying is deleted, so every caller shares
  // this one object.
  static AnalyticsConfig config;
  return config;
}

void AnalyticsConfig::setReportStrategy(int strategy) {
  // Logged before the check, so a rejected call still shows up: setReportStrategy(5) adds
  // "reportStrategy 5" and then changes nothing.
  appendCallLog("reportStrategy " + std::to_string(strategy));
  if (strategy != kReportRealtime && strategy != kReportBatch) {
    platform::log(kUnknownStrategyLog, {strategy});
    return;
  }
  reportStrategy_ = strategy;
}

void AnalyticsConfig::setChannel(const std::string& channel) {
  appendCallLog("channel " + channel);
  channel_ = channel;
}

void AnalyticsConfig::setSessionTimeout(int seconds) {
  appendCallLog("sessionTimeout " + std::to_string(seconds));
  if (seconds < 0) {
    platform::log(kNegativeTimeoutLog, {seconds});
    return;
  }
  sessionTimeout_ = seconds;
}

void AnalyticsConfig::setCrashCapture(bool on) {
  appendCallLog(std::string("crashCapture ") + (on ? "on" : "off"));
  crashCapture_ = on;
  if (on) {
    // install() uninstalls any earlier installation first, so turning capture on twice reopens the
    // record file.
    CrashRecorder::install(CrashRecorder::recordFile());
  } else {
    CrashRecorder::uninstall();
  }
}

}  // namespace analytics
