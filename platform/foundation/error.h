#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// An error as loading and request calls report it.
struct Error {
  std::string domain;
  long code = 0;
  std::string localizedDescription;
  nlohmann::json userInfo;  // null when there is none
};

inline constexpr const char* kURLErrorDomain = "URLErrorDomain";
inline constexpr long kURLErrorCancelled = -999;
inline constexpr long kURLErrorTimedOut = -1001;
inline constexpr long kURLErrorCannotFindHost = -1003;
inline constexpr long kURLErrorCannotConnectToHost = -1004;
inline constexpr long kURLErrorNetworkConnectionLost = -1005;
inline constexpr long kURLErrorUnsupportedURL = -1002;
inline constexpr long kURLErrorDataLengthExceedsMaximum = -1103;
inline constexpr long kURLErrorUnknown = -1;

// "Error Domain=<domain> Code=<code> \"<description>\"": the text form the log shows.
std::string textOf(const Error& error);

}  // namespace platform
