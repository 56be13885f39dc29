/*
 * Reads the whole file as bytes and parses it as JSON without exceptions, turning an unreadable
 * file, a parse failure or a top level that is not an object into nullopt with a message naming
 * the path.
 */
#include "tools/devserver/dev_data.h"

#include <fstream>
#include <sstream>

namespace devserver {

std::optional<nlohmann::json> loadDevData(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read the data file " + path;
    return std::nullopt;
  }
  std::stringstream text;
  text << file.rdbuf();
  auto data = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (data.is_discarded()) {
    error = "the data file " + path + " is not JSON";
    return std::nullopt;
  }
  if (!data.is_object()) {
    error = "the data file " + path + " does not hold a JSON object";
    return std::nullopt;
  }
  return data;
}

}  // namespace devserver
