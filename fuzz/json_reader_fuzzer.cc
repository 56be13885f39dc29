// The bounded JSON reader against the library's own reader: whatever it reads, the library reads the
// same; whatever it refuses as not JSON, the library refuses too; and what it returns is as shallow as
// its limit, and writes out (whole and as a summary) as the library does.

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/value_text.h"

using fuzzsupport::check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceApplicationLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzzsupport::text(data, size);
  for (const platform::JSONLimits limits : {platform::JSONLimits{}, platform::JSONLimits{size, 8}}) {
    const platform::JSONReadResult read = platform::readJSON(text, limits);
    const nlohmann::json library = nlohmann::json::parse(text, nullptr, false);
    if (read.ok()) {
      check(!library.is_discarded() && library == read.value, "the reader and the library differ");
      check(!platform::checkJSONDepth(read.value, limits.maxDepth), "a value deeper than the limit");
      check(platform::jsonText(read.value) == read.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
            "the value is written out differently");
      check(platform::valueSummary(read.value).size() <= platform::kSummaryLength + 40, "an unbounded summary");
    } else {
      check(!read.error.empty() && read.value.is_null(), "a refusal without a reason");
      if (read.failure == platform::JSONReadFailure::NotJSON) {
        check(library.is_discarded(), "refused as not JSON what the library reads");
      }
    }
  }
  return 0;
}
