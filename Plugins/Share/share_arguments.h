#pragma once

// The share actions read their arguments by position as texts.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "platform/shell/bridge_command.h"

namespace shareplugin {

// The first `count` arguments as texts: a text as itself; at a position in `numberPositions` a number
// also counts, as its decimal text. A missing position, a null and a value of another kind read as the
// empty text, and one log line names those positions, so that a page's mistake shows in the log but
// never stops the menu.
std::vector<std::string> readTextArguments(const shell::BridgeCommand& command, const char* action, std::size_t count,
                                           const std::set<std::size_t>& numberPositions = {});

}  // namespace shareplugin
