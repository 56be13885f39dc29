#include "platform/foundation/value_text.h"

namespace platform {

std::string textOf(const nlohmann::json& value) {
  if (value.is_null()) return kNullText;
  if (value.is_string()) return value.get<std::string>();
  return jsonText(value);
}

std::string hiddenSecretText(const nlohmann::json& secret) {
  if (secret.is_null()) return kNullText;
  const std::size_t length = secret.is_string() ? secret.get_ref<const std::string&>().size() : textOf(secret).size();
  return "<hidden, " + std::to_string(length) + " characters>";
}

std::string jsonText(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace platform
