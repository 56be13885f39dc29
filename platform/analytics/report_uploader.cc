/*
 * Adapts the shared URL session to the Uploader type. The returned function parses the URL, POSTs
 * the body with the report time-out, and calls done with the HTTP status, or with 0 when no reply
 * came.
 */
#include "platform/analytics/report_uploader.h"

#include "platform/foundation/log.h"
#include "platform/foundation/url.h"
#include "platform/foundation/url_session.h"

namespace analytics {
namespace {

constexpr const char* kPostMethod = "POST";
constexpr const char* kBadURLLog = "analytics: report URL is not a URL: %@";
constexpr const char* kRequestFailedLog = "analytics: report request failed: %@";

}  // namespace

Uploader urlSessionUploader() {
  return [](const std::string& url, const std::string& body, ReportDone done) {
    const std::optional<platform::URL> target = platform::URL::parse(url);
    if (!target) {
      platform::log(kBadURLLog, {url});
      // An unparsable URL counts as no reply, so done still runs once and the caller sees status
      // 0.
      done(0);
      return;
    }
    platform::URLRequest request(*target);
    request.httpMethod = kPostMethod;
    request.timeoutInterval = std::chrono::duration<double>(kReportTimeoutSeconds);
    request.httpBody = body;
    platform::URLSession::shared().dataTask(
        request, [done = std::move(done)](std::optional<std::string>, std::optional<platform::HTTPURLResponse> response,
                                          std::optional<platform::Error> error) {
          if (error) platform::log(kRequestFailedLog, {platform::textOf(*error)});
          // A transport error counts as no reply even when a response object came with it, and the
          // reply's data is ignored.
          done(response && !error ? response->statusCode : 0);
        });
  };
}

}  // namespace analytics
