// The report of a successful share, sent to the URL the page gave.

#include <chrono>

#include "Plugins/Share/shareplugin.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value_text.h"

namespace shareplugin {
namespace {

constexpr const char* kMethodPost = "POST";
constexpr const char* kLogData = "data: %@";
constexpr const char* kTokenKey = "token";
constexpr const char* kLogNotAURL =
    "share: report not sent: the report URL (%ld bytes) is not a URL; the page must give an http or https URL";
constexpr const char* kLogNotHTTP =
    "share: report not sent: the report URL's scheme \"%@\" is not http or https; the page must give an http or https "
    "URL";

bool isHTTP(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

std::optional<platform::URLRequest> Shareplugin::makeReportRequest(const ShareOutcome& outcome, int platform) {
  const std::string& reportURL = outcome.reportURL;
  if (trimmedOfWhitespaceSet(reportURL).empty()) return std::nullopt;
  // The URL may carry the user's tokens: the log shows its length or its scheme, never the URL.
  const std::optional<platform::URL> url = platform::URL::parse(reportURL);
  if (!url) {
    platform::log(kLogNotAURL, {static_cast<long>(reportURL.size())});
    return std::nullopt;
  }
  if (!isHTTP(url->scheme())) {
    platform::log(kLogNotHTTP, {platform::textSummary(url->scheme())});
    return std::nullopt;
  }
  platform::URLRequest request(*url);
  request.httpMethod = kMethodPost;
  request.timeoutInterval = std::chrono::duration<double>(kShareRequestTimeoutSeconds);
  request.httpBody = outcome.codes ? replacingAll(outcome.reportBody, kShareTypePlaceholder,
                                                  shareTypeCodeFor(*outcome.codes, platform))
                                   : outcome.reportBody;
  // Only the reply's token is logged: a server that sends more is cut off rather than held whole.
  request.maxResponseBytes = kMaxReportReplyLength;
  return request;
}

void Shareplugin::sendReport(const platform::URLRequest& request) {
  send(request, [](Shareplugin& plugin, const auto& data, const auto& response, const auto& error) {
    plugin.handleReportReply(data, response, error);
  });
}

void Shareplugin::handleReportReply(const std::optional<std::string>& data,
                                    const std::optional<platform::HTTPURLResponse>& response,
                                    const std::optional<platform::Error>& error) const {
  showResponseCode(response);
  if (error) return;
  const nlohmann::json reply = platform::readJSON(data.value_or("")).value;
  nlohmann::json token;
  if (reply.is_object() && reply.contains(kTokenKey)) token = reply.at(kTokenKey);
  platform::log(kLogData, {platform::valueSummary(token)});
}

}  // namespace shareplugin
