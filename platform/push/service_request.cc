/*
 * Sends the client's JSON requests to the push service and turns each reply into a ServiceReply.
 * postToPushService builds the URL from the push_server_url setting plus a path, posts the body
 * with a timeout and a cap on the reply size, and passes the data, response and error to
 * readServiceReply. Its completion always runs through the main queue, including when the address
 * is missing or not a URL.
 */
#include "platform/push/service_request.h"

#include <chrono>
#include <memory>

#include "platform/foundation/main_queue.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/value_text.h"
#include "platform/push/bounded_json.h"
#include "platform/push/push_protocol.h"

namespace push {
namespace {

constexpr const char* kMethodPost = "POST";
constexpr const char* kNoAddress = "no push service address (set the setting push_server_url)";
constexpr const char* kBadAddress = "the push service address is not a URL: ";
constexpr std::size_t kShownErrorLength = 200;

}  // namespace

std::string pushServiceAddress() {
  std::string address = platform::Settings::shared().string(kSettingPushServerURL);
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

ServiceReply readServiceReply(const std::optional<std::string>& data,
                              const std::optional<platform::HTTPURLResponse>& response,
                              const std::optional<platform::Error>& error) {
  ServiceReply reply;
  // With no response at all, only the transport error, when there is one, describes the failure.
  if (!response) {
    reply.problem = "no reply: " + (error ? error->localizedDescription : std::string("no response"));
    return reply;
  }
  std::string problem;
  std::optional<nlohmann::json> body = parseBoundedJSONObject(data.value_or(""), kMaxMessageBytes, kMaxNesting, problem);
  const long status = response->statusCode;
  reply.status = status;
  // Any status outside 200–299 fails, even with a well-formed body; the service's error text, when
  // the body has one, is cut to 200 characters.
  if (status < 200 || status >= 300) {
    reply.problem = "status " + std::to_string(status);
    if (body && body->contains(kKeyError)) reply.problem += ": " + platform::textOf((*body)[kKeyError]).substr(0, kShownErrorLength);
    return reply;
  }
  if (!body) {
    reply.problem = "the reply is " + problem;
    return reply;
  }
  // Requires exactly the JSON value true, so a missing "ok", the number 1 or the text "true" all
  // fail.
  if (body->value(kKeyOk, nlohmann::json()) != true) {
    reply.problem = "the reply does not say ok";
    return reply;
  }
  reply.ok = true;
  reply.body = std::move(*body);
  return reply;
}

void postToPushService(const std::string& path, const nlohmann::json& body, std::function<void(ServiceReply)> done) {
  // Deferring every completion makes it run after postToPushService returns, even for the errors
  // found before any request is made.
  auto finish = [done = std::move(done)](ServiceReply reply) mutable {
    platform::dispatchAsyncMain([done = std::move(done), reply = std::move(reply)] { done(reply); });
  };
  const std::string address = pushServiceAddress();
  if (address.empty()) {
    finish({false, kNoAddress, nullptr});
    return;
  }
  const std::optional<platform::URL> url = platform::URL::parse(address + path);
  if (!url || url->scheme().empty()) {
    finish({false, kBadAddress + address, nullptr});
    return;
  }
  platform::URLRequest request(*url);
  request.httpMethod = kMethodPost;
  request.timeoutInterval = std::chrono::duration<double>(kServiceRequestTimeoutSeconds);
  request.httpBody = platform::jsonText(body);
  // The session stops reading a reply past the size the client would accept anyway.
  request.maxResponseBytes = kMaxMessageBytes;
  // Whatever thread the session calls back on, finish moves the result onto the main queue.
  platform::URLSession::shared().dataTask(
      request, [finish = std::move(finish)](std::optional<std::string> data,
                                            std::optional<platform::HTTPURLResponse> response,
                                            std::optional<platform::Error> error) mutable {
        finish(readServiceReply(data, response, error));
      });
}

}  // namespace push
