/*
 * Resolves the application's data and cache directories, either below a root set at start or below
 * the XDG base directories, and creates or vets them so they belong to the running user. The root
 * sits in a function-local static guarded by its own mutex, and every lookup copies it under that
 * lock. dataDirectory and cacheDirectory only create missing directories and log failures. prepare
 * also checks ownership and write permission, and returns the first refusal as text.
 */
#include "platform/foundation/app_directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/foundation/log.h"

namespace platform {
namespace {

constexpr const char* kAppDirectoryName = "hybridapp";
constexpr const char* kRootDataName = "data";
constexpr const char* kRootCacheName = "cache";
constexpr const char* kCreateFailedFormat = "AppDirectories: %@";
constexpr mode_t kPrivateDirectoryMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

std::mutex& rootMutex() {
  static std::mutex m;
  return m;
}

std::optional<std::filesystem::path>& rootPath() {
  static std::optional<std::filesystem::path> root;
  return root;
}

std::optional<std::filesystem::path> currentRoot() {
  std::lock_guard lock(rootMutex());
  return rootPath();
}

std::filesystem::path home() {
  const char* value = std::getenv("HOME");
  // An unset or empty HOME falls back to the system temporary directory, so the XDG defaults land
  // below it.
  return value && *value ? std::filesystem::path(value) : std::filesystem::temp_directory_path();
}

// An XDG base directory: the variable when it holds an absolute path (XDG's rules say relative
// ones are to be ignored), else the default below the home directory.
std::filesystem::path xdgDirectory(const char* variable, const std::filesystem::path& fallbackBelowHome) {
  const char* value = std::getenv(variable);
  if (value && *value == '/') return value;
  return home() / fallbackBelowHome;
}

std::filesystem::path dataPath() {
  if (auto root = currentRoot()) return *root / kRootDataName;
  return xdgDirectory("XDG_DATA_HOME", ".local/share") / kAppDirectoryName;
}

std::filesystem::path cachePath() {
  if (auto root = currentRoot()) return *root / kRootCacheName;
  return xdgDirectory("XDG_CACHE_HOME", ".cache") / kAppDirectoryName;
}

std::string octal(mode_t mode) {
  char text[8];
  // Only the permission and special bits are printed, as four octal digits; a group- and
  // world-writable directory shows as 0777 or 0775.
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Makes `directory` and each missing directory on the way with mode 0700 (mkdir applies the umask,
// which can only narrow it).
std::optional<std::string> createPrivate(const std::filesystem::path& directory) {
  std::filesystem::path path;
  // Iterating the path yields its components, so /a/b is made as /, /a, /a/b in turn. EEXIST for
  // parts already there is not an error, and the first other failure stops the walk with errno's
  // text.
  for (const std::filesystem::path& part : directory) {
    path /= part;
    if (::mkdir(path.c_str(), kPrivateDirectoryMode) != 0 && errno != EEXIST) {
      return "cannot create " + path.string() + ": " + std::strerror(errno);
    }
  }
  return std::nullopt;
}

// Checks an existing directory of the application and narrows it to 0700.
std::optional<std::string> checkOwnDirectory(const std::filesystem::path& directory, const char* what) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0) {
    return std::string("the ") + what + " " + directory.string() + " cannot be read: " + std::strerror(errno);
  }
  const std::string own = "start with --data-dir set to a directory of your own";
  if (!S_ISDIR(status.st_mode)) {
    return std::string("the ") + what + " " + directory.string() + " is not a directory; " + own;
  }
  // Ownership is compared with the effective user id, the user whose files the process creates.
  if (status.st_uid != ::geteuid()) {
    return std::string("the ") + what + " " + directory.string() + " is owned by another user (uid " +
           std::to_string(status.st_uid) + "); " + own;
  }
  // Write access for group or others is refused, not removed; the message tells the user how to
  // remove it.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::string("the ") + what + " " + directory.string() + " can be written by other users (mode " +
           octal(status.st_mode) + "); remove their write permission (chmod go-w " + directory.string() +
           ") or " + own;
  }
  // At this point only read or search bits for group and others can remain, and they are cleared;
  // chmod's result is not checked.
  if ((status.st_mode & 077) != 0) ::chmod(directory.c_str(), kPrivateDirectoryMode);
  return std::nullopt;
}

std::optional<std::string> preparePrivate(const std::filesystem::path& directory, const char* what) {
  // Creation comes first, so the check sees an existing directory; a directory that cannot be made
  // is reported without being checked.
  if (auto problem = createPrivate(directory)) return problem;
  return checkOwnDirectory(directory, what);
}

std::filesystem::path created(std::filesystem::path directory) {
  // A failure to create is only logged and the path is returned anyway, so the error shows up only
  // when the caller uses the directory.
  if (auto problem = createPrivate(directory)) log(kCreateFailedFormat, {*problem});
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

std::filesystem::path AppDirectories::dataDirectory() { return created(dataPath()); }

std::filesystem::path AppDirectories::cacheDirectory() { return created(cachePath()); }

std::optional<std::string> AppDirectories::prepare() {
  // Whoever can write the root can replace the directories inside it.
  if (auto root = currentRoot()) {
    if (auto problem = preparePrivate(*root, "data directory")) return problem;
  }
  // The data directory is checked before the cache, and the first refusal is returned without
  // looking at the rest.
  if (auto problem = preparePrivate(dataPath(), "data directory")) return problem;
  return preparePrivate(cachePath(), "cache directory");
}

// chmod's result is ignored, so a missing file or a failed change leaves nothing to report.
void AppDirectories::makePrivate(const std::filesystem::path& file) {
  ::chmod(file.c_str(), kPrivateFileMode);
}

}  // namespace platform
