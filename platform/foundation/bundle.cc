/*
 * Locates the application bundle's files and reads its Info.plist, localised strings and images.
 * The main bundle is one heap object held in a function-local static behind a mutex: main()
 * creates it on first use from HYBRIDAPP_BUNDLE or ./bundle, and setMainBundlePath assigns a fresh
 * Bundle into that same object. Each Bundle reads Info.plist and its strings table on first use
 * and caches them in mutable members, even when the read fails. Image lookups resolve symbolic
 * links and accept only regular files inside the resources directory.
 */
#include "platform/foundation/bundle.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/foundation/file_contents.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/log.h"
#include "platform/foundation/plist_json.h"

namespace platform {
namespace {

constexpr const char* kBundleEnvironment = "HYBRIDAPP_BUNDLE";
constexpr const char* kDefaultBundleDirectory = "bundle";
constexpr const char* kInfoPlistName = "Info.plist";
constexpr const char* kStringsFileName = "Localizable.strings";
constexpr const char* kLocalizationSuffix = ".lproj";
constexpr const char* kImageType = ".png";
// Names that end in one of these (in any case) name the image file as it is.
constexpr std::array<std::string_view, 4> kImageExtensions = {".png", ".jpg", ".jpeg", ".gif"};
constexpr const char* kDoubleScaleSuffix = "@2x";
constexpr const char* kBadInfoFormat = "Bundle: %@ is not a property list; using no information from it";
constexpr const char* kRefusedInfoFormat = "Bundle: %@ is refused (%@); using no information from it";
constexpr const char* kBadStringsFormat = "Bundle: %@ stops at %@; later entries are not used";
constexpr const char* kFileNotReadFormat = "Bundle: %@ is not read: %@";

std::mutex& mainMutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<Bundle>& mainBundle() {
  static std::unique_ptr<Bundle> bundle;
  return bundle;
}

std::filesystem::path defaultMainBundlePath() {
  if (const char* path = std::getenv(kBundleEnvironment); path && *path) {
    // A relative value is made absolute against the current directory at this call, so a later
    // change of directory does not move the bundle.
    return std::filesystem::absolute(path);
  }
  return std::filesystem::current_path() / kDefaultBundleDirectory;
}

// A bundle file, or nothing when it is missing or too large (which is logged).
std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::string problem;
  std::optional<std::string> text = readFileContents(path, kDefaultMaxFileBytes, &problem);
  if (!problem.empty()) log(kFileNotReadFormat, {path.string(), problem});
  return text;
}

}  // namespace

bool isRegularFileInside(const std::filesystem::path& file, const std::filesystem::path& directory) {
  std::error_code error;
  // canonical fails for a path that does not exist; the error_code overloads turn each failure
  // into false instead of an exception.
  const auto real = std::filesystem::canonical(file, error);
  if (error || !std::filesystem::is_regular_file(real, error)) return false;
  const auto root = std::filesystem::canonical(directory, error);
  if (error) return false;
  // Inside means the resolved file's path starts with every component of the resolved directory.
  auto fileIt = real.begin();
  for (auto rootIt = root.begin(); rootIt != root.end(); ++rootIt, ++fileIt) {
    if (fileIt == real.end() || *fileIt != *rootIt) return false;
  }
  // The file needs at least one component beyond the directory, and components are compared whole:
  // with root /b, the file /b/x.png passes, while /bx/x.png fails at bx even though its text
  // begins with /b.
  return fileIt != real.end();
}

Bundle& Bundle::main() {
  std::lock_guard lock(mainMutex());
  // The bundle is created under the lock, so concurrent first callers share one object.
  if (!mainBundle()) mainBundle() = std::make_unique<Bundle>(defaultMainBundlePath());
  return *mainBundle();
}

// The assigned Bundle has empty caches, so Info.plist and the strings are read again from the new
// directory on their next use.
void Bundle::setMainBundlePath(const std::filesystem::path& path) {
  std::lock_guard lock(mainMutex());
  const auto absolute = std::filesystem::absolute(path);
  // Callers may hold the reference main() gave them, so the one main bundle object takes the new path.
  if (mainBundle()) {
    *mainBundle() = Bundle(absolute);
  } else {
    mainBundle() = std::make_unique<Bundle>(absolute);
  }
}

Bundle::Bundle(std::filesystem::path resourcePath) : resourcePath_(std::move(resourcePath)) {}

std::optional<std::filesystem::path> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                             const std::string& directory) const {
  if (name.empty()) return std::nullopt;
  // With an empty type the name is used alone; for example name index, type html and directory www
  // give resourcePath/www/index.html. Only existence is tested, so a directory of that name also
  // matches.
  const std::string fileName = type.empty() ? name : name + "." + type;
  const std::filesystem::path path = resourcePath_ / directory / fileName;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  return path;
}

const nlohmann::json& Bundle::infoDictionary() const {
  if (info_) return *info_;
  // The empty object is cached before the read, so a missing or refused file is not read again on
  // later calls.
  info_ = nlohmann::json::object();
  const std::filesystem::path path = resourcePath_ / kInfoPlistName;
  const std::optional<std::string> data = readFile(path);
  if (!data) return *info_;
  std::string problem;
  std::optional<nlohmann::json> parsed = jsonFromPropertyList(*data, &problem);
  // A plist that parses but whose top level is not a dictionary is also refused, and is logged by
  // one of the two messages below.
  if (parsed && parsed->is_object()) {
    info_ = std::move(*parsed);
  } else if (!problem.empty()) {
    log(kRefusedInfoFormat, {path.string(), problem});
  } else {
    log(kBadInfoFormat, {path.string()});
  }
  return *info_;
}

std::string Bundle::localizedString(const std::string& key) const {
  if (!strings_) {
    strings_ = nlohmann::json::object();
    const char* locale = std::getenv("LANG");
    // The first candidate whose strings file can be read wins, and its entries are not merged with
    // those of any other language.
    for (const std::string& localization : localizationCandidates(locale ? locale : "")) {
      const auto path = resourcePath_ / (localization + kLocalizationSuffix) / kStringsFileName;
      const std::optional<std::string> text = readFile(path);
      if (!text) continue;
      StringsTable table = parseStringsTable(*text);
      // A parse error is logged, but the entries read before it are still used.
      if (!table.error.empty()) log(kBadStringsFormat, {path.string(), table.error});
      for (auto& [k, v] : table.entries) (*strings_)[k] = std::move(v);
      break;
    }
  }
  auto it = strings_->find(key);
  // A key missing from the table, or from a table that failed to load, comes back as the key
  // itself.
  return it != strings_->end() ? it->get<std::string>() : key;
}

std::optional<std::filesystem::path> Bundle::imagePath(const std::string& name) const {
  // An image name is a plain file name: anything that could climb out of the bundle finds nothing.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
    return std::nullopt;
  }
  std::string extension = std::filesystem::path(name).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool named = extension.size() < name.size() &&
                     std::find(kImageExtensions.begin(), kImageExtensions.end(), extension) != kImageExtensions.end();
  // A name without a known extension is a PNG's; either way the double-scale picture stands in.
  const std::string type = named ? name.substr(name.size() - extension.size()) : kImageType;
  const std::string stem = named ? name.substr(0, name.size() - extension.size()) : name;
  for (const std::string& fileName : {stem + type, stem + kDoubleScaleSuffix + type}) {
    const std::filesystem::path path = resourcePath_ / fileName;
    // The single-scale file comes first, and a candidate that is a symbolic link pointing out of
    // the resources directory is passed over.
    if (isRegularFileInside(path, resourcePath_)) return path;
  }
  return std::nullopt;
}

}  // namespace platform
