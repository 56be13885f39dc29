#include "platform/foundation/plist_json.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <glib.h>
#include <plist/plist.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/plist_limits.h"

namespace platform {
namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr std::int64_t kPlistEpochUnixSeconds = 978307200;

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct MallocFree {
  void operator()(void* memory) const { std::free(memory); }  // NOLINT: memory from malloc
};
using MallocPtr = std::unique_ptr<void, MallocFree>;

nlohmann::json toJson(plist_t node, std::size_t depth);

// The limits were checked on the text before libplist read it; the depth is carried here as well so
// that the conversion, which recurses once a level, stops at the same limit whatever the library made.
struct TooDeep {};

nlohmann::json dictionaryToJson(plist_t node, std::size_t depth) {
  nlohmann::json object = nlohmann::json::object();
  plist_dict_iter rawIter = nullptr;
  plist_dict_new_iter(node, &rawIter);
  // libplist allocates the iterator and the keys with malloc; both go however the loop ends.
  const MallocPtr iter(rawIter);
  if (!iter) return object;
  while (true) {
    char* rawKey = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(node, iter.get(), &rawKey, &value);
    const MallocPtr key(rawKey);
    if (!key) break;
    object[rawKey] = toJson(value, depth + 1);
  }
  return object;
}

std::string dateText(plist_t node) {
  int32_t seconds = 0;
  int32_t microseconds = 0;
  plist_get_date_val(node, &seconds, &microseconds);
  GDateTimePtr time(g_date_time_new_from_unix_utc(kPlistEpochUnixSeconds + seconds));
  if (!time) return "";
  GCharPtr text(g_date_time_format(time.get(), "%Y-%m-%dT%H:%M:%SZ"));
  return text ? text.get() : "";
}

nlohmann::json toJson(plist_t node, std::size_t depth) {
  const plist_type type = plist_get_node_type(node);
  if ((type == PLIST_DICT || type == PLIST_ARRAY) && depth >= kDefaultMaxJSONDepth) throw TooDeep{};
  switch (type) {
    case PLIST_DICT:
      return dictionaryToJson(node, depth);
    case PLIST_ARRAY: {
      nlohmann::json array = nlohmann::json::array();
      const uint32_t size = plist_array_get_size(node);
      for (uint32_t i = 0; i < size; ++i) array.push_back(toJson(plist_array_get_item(node, i), depth + 1));
      return array;
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return text ? std::string(text, length) : std::string();
    }
    case PLIST_UINT: {
      // This libplist keeps every integer in 64 bits without saying whether it was negative; a value
      // with the top bit set is read as the negative number it almost always is.
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      if (value > static_cast<uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(value);
      return value;
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return value;
    }
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return value != 0;
    }
    case PLIST_DATE:
      return dateText(node);
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      GCharPtr text(g_base64_encode(reinterpret_cast<const guchar*>(bytes), length));
      return std::string(text ? text.get() : "");
    }
    case PLIST_KEY: {
      char* key = nullptr;
      plist_get_key_val(node, &key);
      std::string text = key ? key : "";
      std::free(key);  // NOLINT
      return text;
    }
    case PLIST_UID:
    case PLIST_NONE:
    default:
      return nullptr;
  }
}

}  // namespace

std::optional<nlohmann::json> jsonFromPropertyList(std::string_view data, std::string* problem) {
  if (data.empty() || data.size() > UINT32_MAX) return std::nullopt;
  if (std::optional<std::string> refused = checkPropertyListLimits(data, kDefaultMaxJSONDepth)) {
    if (problem) *problem = *refused;
    return std::nullopt;
  }
  plist_t root = nullptr;
  plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
  if (!root) return std::nullopt;
  PlistPtr owner(root);
  try {
    return toJson(root, 0);
  } catch (const TooDeep&) {
    if (problem) *problem = "it nests deeper than " + std::to_string(kDefaultMaxJSONDepth) + " levels";
    return std::nullopt;
  }
}

}  // namespace platform
