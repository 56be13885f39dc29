#pragma once

// The device's system version, compared as version texts are: runs of digits by their numeric value,
// other characters one by one ("8.4" is after "7.0", "10.0" after "9.3").

#include <string_view>

namespace inappbrowser {

// Negative, zero or positive as `left` orders before, with or after `right`.
int compareVersionsNumerically(std::string_view left, std::string_view right);

// Whether the device's system version is not lower than `version`.
bool systemVersionIsAtLeast(std::string_view version);

}  // namespace inappbrowser
