/*
 * Settings come from settings.json in the main bundle, held in `file_`, under values from the
 * environment and under overrides set in code. `lookup` is the one place that orders these
 * sources; `string`, `number` and `outOfRange` all build on it. Every read and write of `file_`
 * and `overrides_` takes `mutex_`, while `load` parses the file outside the lock and swaps the
 * result in. The shared instance is created and loaded on first use and never deleted.
 */
#include "platform/foundation/settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <glib.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/file_contents.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value_text.h"

namespace platform {
namespace {

constexpr const char* kSettingsFileName = "settings.json";
constexpr const char* kEnvironmentPrefix = "HYBRIDAPP_";
constexpr const char* kBadFileFormat = "Settings: %@ is not a JSON object (%@); using no settings from it";
constexpr const char* kOutOfRangeFormat =
    "the setting %@ is \"%@\", not a number of points from %ld to %ld: set %@ (or %@ in settings.json) "
    "within that range, or leave it unset";

// For example "screen_width" gives HYBRIDAPP_SCREEN_WIDTH.
std::string environmentName(const std::string& key) {
  std::string name = kEnvironmentPrefix;
  for (unsigned char c : key) name += static_cast<char>(std::toupper(c));
  return name;
}

}  // namespace

Settings& Settings::shared() {
  static Settings* settings = [] {
    auto* s = new Settings();
    s->load();
    return s;
  }();
  return *settings;
}

void Settings::load() {
  const std::filesystem::path path = Bundle::main().resourcePath() / kSettingsFileName;
  nlohmann::json parsed = nlohmann::json::object();
  std::string problem;
  // When reading gives no text and leaves `problem` empty, nothing is logged and the settings stay
  // an empty object.
  if (std::optional<std::string> text = readFileContents(path, kDefaultMaxFileBytes, &problem)) {
    JSONReadResult read = readJSON(*text);
    if (!read) {
      log(kBadFileFormat, {path.string(), read.error});
    } else if (!read.value.is_object()) {
      log(kBadFileFormat, {path.string(), std::string("not an object")});
    } else {
      parsed = std::move(read.value);
    }
  } else if (!problem.empty()) {
    log(kBadFileFormat, {path.string(), problem});
  }
  // Only the finished object is swapped in under the lock, so a reader sees either the old
  // settings or the new ones whole.
  std::lock_guard lock(mutex_);
  file_ = std::move(parsed);
}

std::optional<std::string> Settings::lookup(const std::string& key) const {
  std::lock_guard lock(mutex_);
  // Overrides are always strings, since setOverride stores only std::string.
  if (auto it = overrides_.find(key); it != overrides_.end()) return it->get<std::string>();
  if (const char* value = std::getenv(environmentName(key).c_str())) return std::string(value);
  // A JSON null counts as unset. A non-string value, such as the number 390, is given as its JSON
  // text, "390".
  if (auto it = file_.find(key); it != file_.end() && !it->is_null()) {
    return it->is_string() ? it->get<std::string>() : jsonText(*it);
  }
  return std::nullopt;
}

std::string Settings::string(const std::string& key, const std::string& fallback) const {
  return lookup(key).value_or(fallback);
}

double Settings::number(const std::string& key, double fallback) const {
  const std::optional<std::string> text = lookup(key);
  // An empty value, like an unset one, gives `fallback` rather than zero.
  if (!text || text->empty()) return fallback;
  char* end = nullptr;
  // GTK sets the user's locale; setting files always write a decimal point.
  const double value = g_ascii_strtod(text->c_str(), &end);
  // A value with anything after the number ("12px") is not a number.
  const bool whole = std::all_of(static_cast<const char*>(end), text->c_str() + text->size(),
                                 [](unsigned char c) { return std::isspace(c); });
  // `end` still at the start means no digits were read, so "abc" and "" give `fallback`. "12 "
  // gives 12.
  return end != text->c_str() && whole ? value : fallback;
}

std::optional<std::string> Settings::outOfRange() const {
  for (const char* key : {kSettingScreenWidth, kSettingScreenHeight}) {
    const std::optional<std::string> text = lookup(key);
    // Unset or empty keys are skipped; only the first key out of range is reported.
    if (!text || text->empty()) continue;
    // NaN and the infinities fail the range test; so does a text that is not wholly a number.
    const double value = number(key, std::nan(""));
    if (value >= kMinScreenPoints && value <= kMaxScreenPoints) continue;
    return formatLog(kOutOfRangeFormat, {key, textSummary(*text, kSummaryLength), static_cast<long>(kMinScreenPoints),
                                         static_cast<long>(kMaxScreenPoints), environmentName(key), key});
  }
  return std::nullopt;
}

void Settings::setOverride(const std::string& key, const std::string& value) {
  std::lock_guard lock(mutex_);
  // A later override of the same key replaces the earlier one.
  overrides_[key] = value;
}

void Settings::clearOverrides() {
  std::lock_guard lock(mutex_);
  overrides_ = nlohmann::json::object();
}

}  // namespace platform
