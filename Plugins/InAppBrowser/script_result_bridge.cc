#include "Plugins/InAppBrowser/script_result_bridge.h"

#include <glib.h>

#include "platform/shell/script_literal.h"

namespace inappbrowser {
namespace {

// A report's JSON may come from any page; nesting deeper than this is refused before anything
// recursive (the answer's serialisation) meets it.
constexpr int kMaxReportDepth = 512;

enum class Pass { CallbackId, Source };

// Copies `wrapper`, putting `value` where "%@" stands and writing "%%" as "%". In the callback-id pass
// the value's own "%" signs are doubled, so that the source pass reads them as plain "%" again.
std::string fill(std::string_view wrapper, std::string_view value, Pass pass) {
  std::string out;
  out.reserve(wrapper.size() + value.size());
  for (std::size_t i = 0; i < wrapper.size(); ++i) {
    const char c = wrapper[i];
    if (c == '%' && i + 1 < wrapper.size()) {
      const char next = wrapper[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (next == '@') {
        for (const char v : value) {
          out += v;
          if (pass == Pass::CallbackId && v == '%') out += '%';
        }
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// The path with its percent escapes decoded; nothing when an escape is malformed.
std::optional<std::string> decodedPath(const platform::URL& url) {
  const std::string path = url.path();
  if (path.empty()) return std::string();
  GBytes* bytes = g_uri_unescape_bytes(path.c_str(), static_cast<gssize>(path.size()), nullptr, nullptr);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string decoded(data ? data : "", size);
  g_bytes_unref(bytes);
  return decoded;
}

}  // namespace

std::string fillCallbackId(std::string_view wrapper, std::string_view callbackId) {
  return fill(wrapper, callbackId, Pass::CallbackId);
}

std::string fillSource(std::string_view wrapper, std::string_view encodedSource) {
  return fill(wrapper, encodedSource, Pass::Source);
}

std::optional<std::string> encodeSource(const nlohmann::json& source) {
  const std::string array = shell::scriptLiteral(nlohmann::json::array({source}));
  if (array.size() <= 2) return std::nullopt;
  return array.substr(1, array.size() - 2);
}

shell::BridgeResult resultOfReport(const platform::URL& url) {
  using shell::BridgeResult;
  using shell::CommandStatus;
  const std::optional<std::string> path = decodedPath(url);
  if (!path) return BridgeResult::resultWithStatus(CommandStatus::JsonException);
  // A load report has no path, and a lone "/" holds nothing either.
  if (path->size() < 2) return BridgeResult::resultWithStatusMessageAsArray(CommandStatus::Ok, nlohmann::json::array());

  bool tooDeep = false;
  const auto limitDepth = [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth > kMaxReportDepth) tooDeep = true;
    return !tooDeep;
  };
  const nlohmann::json parsed = nlohmann::json::parse(path->begin() + 1, path->end(), limitDepth, false);
  if (tooDeep || !parsed.is_array()) return BridgeResult::resultWithStatus(CommandStatus::JsonException);
  return BridgeResult::resultWithStatusMessageAsArray(CommandStatus::Ok, parsed);
}

}  // namespace inappbrowser
