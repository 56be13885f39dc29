#pragma once

// Where the application keeps its data and caches: the XDG directories by default
// ($XDG_DATA_HOME/hybridapp, $XDG_CACHE_HOME/hybridapp), or one directory set at start.
//
// They hold cookies, tokens and the user's analytics, so they belong to the user alone: each is made
// with mode 0700 (so is any directory on the way that has to be made), an existing one of the user's
// is narrowed to 0700, and the application's files in them are 0600. A directory that another user
// owns or can write is refused: whoever can write it can read or replace what the application keeps
// there.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class AppDirectories {
 public:
  // With a root, data lives in root/data and caches in root/cache.
  static void setRoot(const std::filesystem::path& root);
  static void reset();
  static std::filesystem::path dataDirectory();   // created on first use
  static std::filesystem::path cacheDirectory();  // created on first use

  // Makes the directories (and the root, when set) that are missing and checks those that exist.
  // Nothing when all are fit for use; otherwise one line that says which is refused, why, and what to
  // do. The application does not start on a refused directory.
  static std::optional<std::string> prepare();

  // Gives a file the application keeps mode 0600; nothing when it does not exist.
  static void makePrivate(const std::filesystem::path& file);
};

}  // namespace platform
