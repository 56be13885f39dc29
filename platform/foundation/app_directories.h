#pragma once

// Where the application keeps its data and caches: the XDG directories by default
// ($XDG_DATA_HOME/hybridapp, $XDG_CACHE_HOME/hybridapp), or one directory set at start.

#include <filesystem>

namespace platform {

class AppDirectories {
 public:
  // With a root, data lives in root/data and caches in root/cache.
  static void setRoot(const std::filesystem::path& root);
  static void reset();
  static std::filesystem::path dataDirectory();   // created on first use
  static std::filesystem::path cacheDirectory();  // created on first use
};

}  // namespace platform
