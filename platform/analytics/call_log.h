#pragma once

// A record of the calls made on the analytics client and its configuration, one line a call, in the
// order they were made. The application's start-up order (start first, then the settings) and the
// page-view calls of the page-count service are checked against it; it keeps only what the caller
// passed, bounded, and only the latest lines, so it is cheap enough to keep on in every build.

#include <string>
#include <vector>

namespace analytics {

void appendCallLog(std::string line);
std::vector<std::string> callLogLines();
void clearCallLogLines();

}  // namespace analytics
