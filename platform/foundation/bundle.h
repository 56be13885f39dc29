#pragma once

// The application bundle: its resources directory, Info.plist, localised strings and images.

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

// True when `file` is a regular file whose resolved path (symbolic links followed) lies inside the
// resolved `directory`.
bool isRegularFileInside(const std::filesystem::path& file, const std::filesystem::path& directory);

class Bundle {
 public:
  // The main bundle; its directory is set once at start (the command line's --bundle, or the built one).
  static Bundle& main();
  static void setMainBundlePath(const std::filesystem::path& path);

  explicit Bundle(std::filesystem::path resourcePath);

  const std::filesystem::path& resourcePath() const { return resourcePath_; }
  // The path of "name.type" in the bundle (or in `directory` below it), when the file exists.
  std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& type,
                                                       const std::string& directory = "") const;
  // Info.plist as JSON (dictionaries, arrays, texts, numbers, booleans); an empty object when missing
  // or unreadable. Read once.
  const nlohmann::json& infoDictionary() const;
  // The localised text for `key` from the current language's Localizable.strings, or `key` itself.
  std::string localizedString(const std::string& key) const;
  // The path of image `name`: "share_6" is share_6.png, a name with an image extension (png, jpg, jpeg,
  // gif) is the file of that name; either falls back to its "@2x" picture. Nothing for a name with a
  // path separator or "..", or one that is not a file in the bundle.
  std::optional<std::filesystem::path> imagePath(const std::string& name) const;

 private:
  std::filesystem::path resourcePath_;
  mutable std::optional<nlohmann::json> info_;
  mutable std::optional<nlohmann::json> strings_;
};

}  // namespace platform
