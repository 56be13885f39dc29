// Info.plist, XML or binary, as the bundle reads it: what comes out nests no deeper than the JSON
// limit, so that everything that copies or writes it later is safe.

#include "fuzz/fuzz_support.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/plist_json.h"
#include "platform/foundation/value_text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceApplicationLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string problem;
  const std::optional<nlohmann::json> value = platform::jsonFromPropertyList(fuzzsupport::text(data, size), &problem);
  if (!value) return 0;
  fuzzsupport::check(!platform::checkJSONDepth(*value), "a property list deeper than the limit");
  platform::valueSummary(*value);
  return 0;
}
