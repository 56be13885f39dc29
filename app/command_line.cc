/*
 * Turns an argument list into a CommandLine, one argument at a time, and stops at the first bad
 * one. It returns either the filled options or an empty result with a message. Options that take a
 * value consume the argument after them, and only one bare argument is taken as the URL.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace app {
namespace {

// Longer than any session; a larger number would not fit the timer.
constexpr double kMaxExitAfterSeconds = 365.0 * 24 * 3600;

}  // namespace

std::string usageText() {
  return "usage: hybridapp [--bundle DIR] [--data-dir DIR] [--server URL] [--screenshot FILE] "
         "[--exit-after SECONDS] [URL]\n";
}

CommandLineResult parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // Advances i past the consumed value so the loop skips it. It returns false when the option is
    // the last argument.
    auto value = [&](std::optional<std::string>& into) -> bool {
      if (i + 1 >= arguments.size()) return false;
      into = arguments[++i];
      return true;
    };
    // Parsing goes on after help, so a later bad argument still yields an error.
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--bundle") {
      if (!value(options.bundle)) return {std::nullopt, "--bundle needs a directory"};
    } else if (arg == "--data-dir") {
      if (!value(options.dataDir)) return {std::nullopt, "--data-dir needs a directory"};
    } else if (arg == "--server") {
      if (!value(options.server)) return {std::nullopt, "--server needs a URL"};
    } else if (arg == "--screenshot") {
      if (!value(options.screenshot)) return {std::nullopt, "--screenshot needs a file"};
    } else if (arg == "--exit-after") {
      std::optional<std::string> text;
      if (!value(text)) return {std::nullopt, "--exit-after needs a number of seconds"};
      errno = 0;
      char* end = nullptr;
      const double seconds = std::strtod(text->c_str(), &end);
      // The check rejects text with no digits and trailing text. For example, "2s" stops strtod at
      // 's'.
      if (errno != 0 || end == text->c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
          seconds > kMaxExitAfterSeconds) {
        return {std::nullopt, "--exit-after needs a number of seconds, not \"" + *text + "\""};
      }
      options.exitAfterSeconds = seconds;
    } else if (arg.starts_with("-") && arg.size() > 1) {
      return {std::nullopt, "unknown option " + arg};
    } else if (!options.openURL) {
      options.openURL = arg;
    } else {
      return {std::nullopt, "only one URL can be opened"};
    }
  }
  return {options, ""};
}

}  // namespace app
