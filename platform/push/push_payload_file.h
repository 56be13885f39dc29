#pragma once

// A notification payload in a file, as phone simulators accept one: a JSON object (the notification's
// user information) in a file of at most kMaxMessageBytes. A later start of the application hands such
// a file to the running one as a received remote notification; a start with one is a start from that
// notification.

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace push {

// The payload in `file`; nothing, with one log line saying why, when the file cannot be read, is not a
// regular file (a directory, FIFO, socket or device: never waited on), is too large, or is not a JSON
// object.
std::optional<nlohmann::json> readPushPayloadFile(const std::filesystem::path& file);

}  // namespace push
