// Push payloads: the text of a notification as the push connection receives it, a payload file holds
// it or the push service replies, read with the push client's limits, then shown in the log the way
// the client shows a notification it handles.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/foundation/value_text.h"
#include "platform/push/bounded_json.h"
#include "platform/push/push_payload_file.h"
#include "platform/push/push_protocol.h"

namespace {

// How deep `value` nests (a scalar is 0), without recursion.
int depthOf(const nlohmann::json& value) {
  int deepest = 0;
  std::vector<std::pair<const nlohmann::json*, int>> stack{{&value, 0}};
  while (!stack.empty()) {
    const auto [item, depth] = stack.back();
    stack.pop_back();
    if (!item->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const nlohmann::json& child : *item) stack.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// A payload file with `text` in it: a file in memory, written anew for each input.
std::string payloadFile(const std::string& text) {
  static const int fd = memfd_create("push-payload", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0) return {};
  if (!text.empty() && pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return {};
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceApplicationLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzzsupport::text(data, size);
  std::string problem;
  const std::optional<nlohmann::json> value = push::parseBoundedJSON(text, push::kMaxMessageBytes, push::kMaxNesting, problem);
  fuzzsupport::check(value.has_value() == problem.empty(), "a refusal without a reason, or a reason with a value");
  if (value) {
    fuzzsupport::check(text.size() <= push::kMaxMessageBytes, "a payload past the size limit was read");
    fuzzsupport::check(depthOf(*value) <= push::kMaxNesting, "a payload past the nesting limit was read");
    platform::valueSummary(*value);
    platform::jsonText(*value);
  }
  std::string objectProblem;
  const std::optional<nlohmann::json> object =
      push::parseBoundedJSONObject(text, push::kMaxMessageBytes, push::kMaxNesting, objectProblem);
  fuzzsupport::check(object.has_value() == (value.has_value() && value->is_object()),
                     "an object payload is read differently from any other value");
  const std::string file = payloadFile(text);
  if (!file.empty()) {
    const std::optional<nlohmann::json> fromFile = push::readPushPayloadFile(file);
    fuzzsupport::check(fromFile == object, "a payload file is read differently from the same text");
  }
  return 0;
}
