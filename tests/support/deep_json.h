#pragma once

// A JSON value nested as deeply as a hostile page or server would send it, built without recursion
// (nlohmann's own constructors from initializer lists copy, and copying recurses once a level).

#include <cstddef>

#include <nlohmann/json.hpp>

namespace testsupport {

// `depth` arrays, each the only element of the one around it: "[[[]]]" for 3.
inline nlohmann::json deepArray(std::size_t depth) {
  nlohmann::json root = nlohmann::json::array();
  nlohmann::json* current = &root;
  for (std::size_t i = 1; i < depth; ++i) {
    current->push_back(nlohmann::json::array());
    current = &current->back();
  }
  return root;
}

}  // namespace testsupport
