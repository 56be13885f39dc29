#include "platform/foundation/app_directories.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/foundation/log.h"

namespace platform {
namespace {

constexpr const char* kAppDirectoryName = "hybridapp";
constexpr const char* kRootDataName = "data";
constexpr const char* kRootCacheName = "cache";
constexpr const char* kCreateFailedFormat = "AppDirectories: cannot create %@: %@";

std::mutex& rootMutex() {
  static std::mutex m;
  return m;
}

std::optional<std::filesystem::path>& rootPath() {
  static std::optional<std::filesystem::path> root;
  return root;
}

std::filesystem::path home() {
  const char* value = std::getenv("HOME");
  return value && *value ? std::filesystem::path(value) : std::filesystem::temp_directory_path();
}

// An XDG base directory: the variable when it holds an absolute path (XDG's rules say relative
// ones are to be ignored), else the default below the home directory.
std::filesystem::path xdgDirectory(const char* variable, const std::filesystem::path& fallbackBelowHome) {
  const char* value = std::getenv(variable);
  if (value && *value == '/') return value;
  return home() / fallbackBelowHome;
}

std::filesystem::path created(std::filesystem::path directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) log(kCreateFailedFormat, {directory.string(), error.message()});
  return directory;
}

}  // namespace

void AppDirectories::setRoot(const std::filesystem::path& root) {
  std::lock_guard lock(rootMutex());
  rootPath() = root;
}

void AppDirectories::reset() {
  std::lock_guard lock(rootMutex());
  rootPath().reset();
}

std::filesystem::path AppDirectories::dataDirectory() {
  std::unique_lock lock(rootMutex());
  std::optional<std::filesystem::path> root = rootPath();
  lock.unlock();
  if (root) return created(*root / kRootDataName);
  return created(xdgDirectory("XDG_DATA_HOME", ".local/share") / kAppDirectoryName);
}

std::filesystem::path AppDirectories::cacheDirectory() {
  std::unique_lock lock(rootMutex());
  std::optional<std::filesystem::path> root = rootPath();
  lock.unlock();
  if (root) return created(*root / kRootCacheName);
  return created(xdgDirectory("XDG_CACHE_HOME", ".cache") / kAppDirectoryName);
}

}  // namespace platform
