#pragma once

// The application's settings: one JSON file in the bundle ("settings.json"); each key can be
// overridden from the environment as HYBRIDAPP_<KEY IN UPPER CASE>, and from the command line.

#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

class Settings {
 public:
  static Settings& shared();

  // Reads settings.json of the main bundle (again); unknown keys are kept, a bad file logs and is empty.
  void load();
  // Order: an override set in code, then the environment, then the file, then `fallback`.
  std::string string(const std::string& key, const std::string& fallback = "") const;
  double number(const std::string& key, double fallback) const;
  void setOverride(const std::string& key, const std::string& value);
  void clearOverrides();

  // What is wrong with the settings that must lie in a range (the screen's size), as one line that
  // says which setting, its value and what to do; nothing when every one is unset or in range. The
  // application refuses to start with such a setting rather than open a window nothing can fill.
  std::optional<std::string> outOfRange() const;

 private:
  std::optional<std::string> lookup(const std::string& key) const;
  // The URL session's thread reads settings too.
  mutable std::mutex mutex_;
  nlohmann::json file_ = nlohmann::json::object();
  nlohmann::json overrides_ = nlohmann::json::object();
};

// Setting keys, with their defaults in the bundle's settings.json.
inline constexpr const char* kSettingAnalyticsAppKey = "analytics_app_key";
inline constexpr const char* kSettingAnalyticsReportURL = "analytics_report_url";
inline constexpr const char* kSettingShareAppKey = "share_app_key";
inline constexpr const char* kSettingWeiboRedirectURL = "weibo_redirect_url";
inline constexpr const char* kSettingAppServerURL = "app_server_url";
inline constexpr const char* kSettingSystemVersion = "system_version";
inline constexpr const char* kSettingScreenWidth = "screen_width";
inline constexpr const char* kSettingScreenHeight = "screen_height";
inline constexpr const char* kSettingApplicationId = "application_id";

// The screen's width and height, in points, lie in this range: room for the browser's toolbar and the
// share sheet, and no larger than a window GTK and WebKit can allocate.
inline constexpr double kMinScreenPoints = 100;
inline constexpr double kMaxScreenPoints = 8192;

}  // namespace platform
