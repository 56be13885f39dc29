/*
 * Builds the one-line log text of an Error from its domain, code and description; userInfo is left
 * out.
 */
#include "platform/foundation/error.h"

namespace platform {

std::string textOf(const Error& error) {
  return "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) + " \"" +
         error.localizedDescription + "\"";
}

}  // namespace platform
