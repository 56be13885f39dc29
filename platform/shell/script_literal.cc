#include "platform/shell/script_literal.h"

namespace shell {

std::string scriptLiteral(const nlohmann::json& value) {
  const std::string ascii = value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  // "<" occurs in JSON text only inside strings, where "\/" is a valid escape of "/".
  std::string out;
  out.reserve(ascii.size());
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    out += ascii[i];
    if (ascii[i] == '<' && i + 1 < ascii.size() && ascii[i + 1] == '/') out += '\\';
  }
  return out;
}

}  // namespace shell
