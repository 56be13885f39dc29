#pragma once

// Values from a page or a caller go into log lines cut to a bounded summary.

#include <string>
#include <string_view>

namespace inappbrowser {

// `text` itself when short, else its first characters followed by "..." (the log writes it as one line).
std::string logSummary(std::string_view text);

}  // namespace inappbrowser
