#pragma once

// hybridapp [--bundle DIR] [--data-dir DIR] [--server URL] [--screenshot FILE] [--exit-after SECONDS]
//           [URL]

#include <optional>
#include <string>
#include <vector>

namespace app {

struct CommandLine {
  std::optional<std::string> bundle;
  std::optional<std::string> dataDir;
  std::optional<std::string> server;
  std::optional<std::string> screenshot;
  std::optional<double> exitAfterSeconds;
  std::optional<std::string> openURL;  // a URL the application is asked to open
  bool help = false;
};

struct CommandLineResult {
  std::optional<CommandLine> options;
  std::string error;  // set when options is empty
};

CommandLineResult parseCommandLine(const std::vector<std::string>& arguments);
std::string usageText();

}  // namespace app
