#pragma once

// The development server's data file: a JSON object whose members are the answers of its endpoints.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace devserver {

// Member names of the data file.
inline constexpr const char* kDataCredentials = "credentials";
inline constexpr const char* kDataShareTypes = "sharetypes";

// Reads the data file; nullopt with `error` set when it cannot be read or its top level is not an
// object. The members are not checked further, so that a file can also serve odd answers to test the
// application's handling of them.
std::optional<nlohmann::json> loadDevData(const std::string& path, std::string& error);

}  // namespace devserver
