#pragma once

// What a platform family is configured with: the identifiers and keys the platform issued to the
// application, kept as texts by name.

#include <map>
#include <optional>
#include <string>

namespace share {

// Names of the values that the setup operations store.
inline constexpr const char* kConfigAppId = "app_id";
inline constexpr const char* kConfigAppKey = "app_key";
inline constexpr const char* kConfigAppSecret = "app_secret";
inline constexpr const char* kConfigRedirectUri = "redirect_uri";
inline constexpr const char* kConfigAuthType = "auth_type";

class FamilyConfiguration {
 public:
  void set(const std::string& key, std::string value) { values_[key] = std::move(value); }

  std::optional<std::string> value(const std::string& key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }

  bool contains(const std::string& key) const { return values_.count(key) != 0; }
  bool empty() const { return values_.empty(); }
  const std::map<std::string, std::string>& values() const { return values_; }

  bool operator==(const FamilyConfiguration&) const = default;

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace share
