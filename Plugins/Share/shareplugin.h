#pragma once

// The share bridge service. "init" fetches from the application server which share targets to offer
// and in which order; "showShare" and "showShareImg" open the share menu for a link or an image with
// those targets, the browser and copy-link entries. The outcome is told to the user with a toast, and
// each successful share is reported to the URL the page gave. The page itself is never answered.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Plugins/Share/share_outcome.h"
#include "Plugins/Share/share_target_list.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url_session.h"
#include "platform/shell/bridge_plugin.h"

namespace shareplugin {

inline constexpr const char* kShareTypesPath = "/appsharetype";
inline constexpr double kShareRequestTimeoutSeconds = 5.0;
// The longest report reply read; a longer one fails the report like a lost connection.
inline constexpr std::size_t kMaxReportReplyLength = 64 * 1024;

class Shareplugin : public shell::BridgePlugin {
 public:
  static constexpr const char* kClassName = "Shareplugin";

  Shareplugin();

  // Sends the share-target list request; the reply replaces the stored list. Never answers the page.
  void init(const shell::BridgeCommand& command);
  // Opens the share menu for a link: title, text, image, report URL, report body, link base, the
  // share-type codes of QQ friends, QZone, WeChat friends, WeChat Moments and Sina Weibo, the browser
  // switch and the copy switch.
  void showShare(const shell::BridgeCommand& command);
  // Opens the share menu for an image: title, image address, report URL, report body, the browser
  // switch and the copy switch.
  void showShareImg(const shell::BridgeCommand& command);

  // Writes the HTTP status code of a finished request to the log, 0 when no response came.
  void showResponseCode(const std::optional<platform::HTTPURLResponse>& response) const;

  // The list request: POST to the server's "/appsharetype", no body, a 5 s time-out. Its reply is read up
  // to the session's limit; a longer one fails like a lost connection and leaves the list as it was.
  static platform::URLRequest makeListRequest();
  // The list request's completion; runs on the URL session's callback thread.
  void handleListReply(const std::optional<std::string>& data, const std::optional<platform::HTTPURLResponse>& response,
                       const std::optional<platform::Error>& error);
  // The stored share-target list (nullptr: none).
  std::shared_ptr<const nlohmann::json> shareTargets() const { return _dic.load(); }

  // The report of a success on `platform`: POST to the untrimmed report URL with a 5 s time-out, the
  // body with every "SHARE_TYPE" replaced by the platform's code for a link share and unchanged for an
  // image share. None for a report URL that is blank once trimmed; none, and a log line, for one that
  // does not parse or whose scheme is not http or https.
  static std::optional<platform::URLRequest> makeReportRequest(const ShareOutcome& outcome, int platform);
  // Sends a report; its completion logs the reply.
  void sendReport(const platform::URLRequest& request);
  // The report's completion; runs on the URL session's callback thread.
  void handleReportReply(const std::optional<std::string>& data,
                         const std::optional<platform::HTTPURLResponse>& response,
                         const std::optional<platform::Error>& error) const;

 private:
  std::shared_ptr<Shareplugin> self();
  using ReplyHandler = std::function<void(Shareplugin& plugin, const std::optional<std::string>& data,
                                          const std::optional<platform::HTTPURLResponse>& response,
                                          const std::optional<platform::Error>& error)>;
  // Starts `request`; the completion holds this service until it has run, and lets it go on the main
  // thread, where the service belongs.
  void send(const platform::URLRequest& request, ReplyHandler handler);

  ShareTargetList _dic;
};

}  // namespace shareplugin
