#pragma once

// A later start of the application, as the desktop makes one: the built application with the demo
// bundle, handing what it was given to the application running under the same id.

#include <string>
#include <vector>

namespace e2e {

// Starts the built application with the demo bundle, `arguments` and the application id `id`, and
// expects it to end at once with status 0 (it hands over).
void runLaterStart(const std::vector<std::string>& arguments, const std::string& id);

}  // namespace e2e
