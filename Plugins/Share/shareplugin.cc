/*
 * Registers the bridge actions and fetches the share-target list. init sends the POST that
 * makeListRequest builds through send. handleListReply parses the reply into _dic, which each menu
 * reads when it opens. send wraps every request's completion, reports included, holding the
 * service while the handler runs and releasing it on the main thread. Each reply handler logs the
 * status code first and stops on a transport error.
 */
#include "Plugins/Share/shareplugin.h"

#include <chrono>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/value_text.h"

namespace shareplugin {
namespace {

constexpr const char* kMethodPost = "POST";
constexpr const char* kLogStatus = "%ld";
constexpr const char* kLogReadingFailed = "json解析失败：%@";
constexpr const char* kLogData = "data: %@";
constexpr const char* kLogNotAnArray =
    "share: the share-target list is not a JSON array; menus offer no platforms until a list arrives";

}  // namespace

Shareplugin::Shareplugin() {
  registerAction("init", &Shareplugin::init);
  registerAction("showShare", &Shareplugin::showShare);
  registerAction("showShareImg", &Shareplugin::showShareImg);
}

std::shared_ptr<Shareplugin> Shareplugin::self() {
  // Casts the base's shared pointer down to this class.
  return std::static_pointer_cast<Shareplugin>(shared_from_this());
}

void Shareplugin::send(const platform::URLRequest& request, ReplyHandler handler) {
  platform::URLSession::shared().dataTask(
      request, [plugin = self(), handler = std::move(handler)](
                   std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                   std::optional<platform::Error> error) mutable {
        handler(*plugin, data, response, error);
        // The handler has already run. Moving the last strong reference into an empty main-queue
        // task means the service, if nothing else holds it, is destroyed on the main thread rather
        // than the session's thread.
        platform::dispatchAsyncMain([released = std::move(plugin)] {});
      });
}

void Shareplugin::showResponseCode(const std::optional<platform::HTTPURLResponse>& response) const {
  platform::log(kLogStatus, {response ? response->statusCode : 0L});
}

platform::URLRequest Shareplugin::makeListRequest() {
  const std::string address = platform::Settings::shared().string(platform::kSettingAppServerURL);
  std::optional<platform::URL> url = platform::URL::parse(address + kShareTypesPath);
  // An address that does not parse still yields a request, on a default URL.
  platform::URLRequest request(url.value_or(platform::URL()));
  request.timeoutInterval = std::chrono::duration<double>(kShareRequestTimeoutSeconds);
  request.httpMethod = kMethodPost;
  return request;
}

void Shareplugin::init(const shell::BridgeCommand& /*command*/) {
  send(makeListRequest(), [](Shareplugin& plugin, const auto& data, const auto& response, const auto& error) {
    plugin.handleListReply(data, response, error);
  });
}

void Shareplugin::handleListReply(const std::optional<std::string>& data,
                                  const std::optional<platform::HTTPURLResponse>& response,
                                  const std::optional<platform::Error>& error) {
  showResponseCode(response);
  if (error) return;
  const std::string& body = data ? *data : std::string();
  std::shared_ptr<const nlohmann::json> list;
  std::string readingError;
  if (platform::JSONReadResult read = platform::readJSON(body)) {
    list = std::make_shared<const nlohmann::json>(std::move(read.value));
  } else {
    readingError = read.error;
  }
  // The list is stored even when null, so a reply that does not parse clears the list an earlier
  // reply left. A transport error returns above and keeps it.
  _dic.store(list);
  if (!list) platform::log(kLogReadingFailed, {platform::textSummary(readingError)});
  platform::log(kLogData, {platform::valueSummary(list ? *list : nlohmann::json())});
  // A parsed value that is not an array is still stored; it is only logged.
  if (list && !list->is_array()) platform::log(kLogNotAnArray);
}

}  // namespace shareplugin
