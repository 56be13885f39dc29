#pragma once

// One request of the push client to the push service: a POST with a JSON body to a path below the
// service's address (the setting "push_server_url"), and what its reply means.

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/error.h"
#include "platform/foundation/url_session.h"

namespace push {

inline constexpr double kServiceRequestTimeoutSeconds = 10.0;

struct ServiceReply {
  bool ok = false;
  std::string problem;  // why the request failed, in a few words; empty when ok
  nlohmann::json body;  // the reply's JSON object, null when there was none
  long status = 0;      // the reply's HTTP status, 0 when no reply came
};

// The service's address from the settings, without a trailing "/"; empty when none is set.
std::string pushServiceAddress();

// Sends the request through the shared URL session. `done` runs exactly once, on a later turn of the
// main queue, also when the request could not be sent at all.
void postToPushService(const std::string& path, const nlohmann::json& body, std::function<void(ServiceReply)> done);

// The meaning of a reply: ok only for a 2xx status with a JSON object whose "ok" is true.
ServiceReply readServiceReply(const std::optional<std::string>& data,
                              const std::optional<platform::HTTPURLResponse>& response,
                              const std::optional<platform::Error>& error);

}  // namespace push
