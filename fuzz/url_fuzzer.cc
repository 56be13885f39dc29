// URL parsing and resolution: the input's first line is a URL, the second a reference resolved
// against it.

#include "fuzz/fuzz_support.h"
#include "platform/foundation/url.h"

namespace {

void readParts(const platform::URL& url) {
  url.scheme();
  url.host();
  url.port();
  url.path();
  url.query();
  url.fragment();
  url.filePath();
  if (url.isValid()) {
    // A URL's own text parses again.
    fuzzsupport::check(platform::URL::parse(url.absoluteString()).has_value(), "a URL's text does not parse");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceApplicationLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [first, second] = fuzzsupport::splitAtFirstLine(fuzzsupport::text(data, size));
  const std::optional<platform::URL> base = platform::URL::parse(first);
  if (base) readParts(*base);
  if (auto resolved = platform::URL::resolve(second, base.value_or(platform::URL()))) readParts(*resolved);
  readParts(platform::URL::fileURL(first));
  return 0;
}
