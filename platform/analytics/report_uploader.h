#pragma once

// How the analytics client sends one report. The client takes the uploader as a value, so tests give
// it a fake and the application the URL session.

#include <functional>
#include <string>

namespace analytics {

// Called with the HTTP status of the reply, or 0 when no reply came (no connection, time-out). It may
// run on any thread, and must run exactly once.
using ReportDone = std::function<void(long status)>;
// Sends `body` (a JSON text) to `url`.
using Uploader = std::function<void(const std::string& url, const std::string& body, ReportDone done)>;

// POSTs through the shared URL session with a time-out of kReportTimeoutSeconds.
Uploader urlSessionUploader();

inline constexpr double kReportTimeoutSeconds = 5.0;

}  // namespace analytics
