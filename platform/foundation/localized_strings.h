#pragma once

// Localised string tables: the ".strings" text format of a bundle's Localizable.strings, and the
// order in which a bundle's localisations are tried for the user's language.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct StringsTable {
  std::map<std::string, std::string> entries;
  std::string error;  // empty when the whole text was read; else where reading stopped and why
};

// Reads `"key" = "value";` entries with /* */ and // comments and the escapes \" \\ \n \t \r \uXXXX.
// Text in UTF-8 (with or without a byte-order mark) or in UTF-16 with a byte-order mark. Entries read
// before an error are kept.
StringsTable parseStringsTable(std::string_view text);

// The localisation directories (without ".lproj") to try for a POSIX locale name such as
// "zh_CN.UTF-8", best first, always ending with "en" and "Base".
std::vector<std::string> localizationCandidates(const std::string& locale);

}  // namespace platform
