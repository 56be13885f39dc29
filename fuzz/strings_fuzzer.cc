// Localizable.strings files, in UTF-8 or UTF-16, as the bundle reads them.

#include "fuzz/fuzz_support.h"
#include "platform/foundation/localized_strings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceApplicationLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzzsupport::text(data, size);
  const platform::StringsTable table = platform::parseStringsTable(text);
  // An error must be empty, name a line, or be the UTF-16 refusal; any other text is a finding.
  fuzzsupport::check(table.error.empty() || table.error.starts_with("line ") || table.error == "not valid UTF-16",
                     "an unexplained error");
  // substr stops at the end of a shorter input, so inputs under 64 bytes pass whole.
  platform::localizationCandidates(text.substr(0, 64));
  return 0;
}
