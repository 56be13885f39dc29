#include "platform/push/push_payload_file.h"

#include <fstream>
#include <string>

#include "platform/foundation/log.h"
#include "platform/push/bounded_json.h"
#include "platform/push/push_protocol.h"

namespace push {
namespace {

constexpr const char* kLogUnreadable = "push: the payload file %@ cannot be read";
constexpr const char* kLogBadPayload = "push: the payload file %@ holds no notification: %@";

}  // namespace

std::optional<nlohmann::json> readPushPayloadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    platform::log(kLogUnreadable, {file.string()});
    return std::nullopt;
  }
  // One byte more than allowed, so that a larger file is told from one of the largest size.
  std::string text(kMaxMessageBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) {
    platform::log(kLogUnreadable, {file.string()});
    return std::nullopt;
  }
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::string problem;
  std::optional<nlohmann::json> payload = parseBoundedJSONObject(text, kMaxMessageBytes, kMaxNesting, problem);
  if (!payload) platform::log(kLogBadPayload, {file.string(), problem});
  return payload;
}

}  // namespace push
