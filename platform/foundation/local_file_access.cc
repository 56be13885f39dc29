#include "platform/foundation/local_file_access.h"

#include <system_error>

#include "platform/foundation/bundle.h"
#include "platform/foundation/glib_ptr.h"

namespace platform {
namespace {

constexpr const char* kLocalHost = "localhost";

}  // namespace

bool isPathInside(const std::filesystem::path& path, const std::filesystem::path& directory) {
  if (!path.is_absolute()) return false;
  std::error_code error;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path.lexically_normal(), error).lexically_normal();
  if (error) return false;
  const std::filesystem::path root = std::filesystem::weakly_canonical(directory, error).lexically_normal();
  if (error) return false;
  // Inside means every component of the resolved directory starts the resolved path (a trailing
  // separator gives an empty last component, which matches anything below).
  auto pathIt = real.begin();
  for (auto rootIt = root.begin(); rootIt != root.end(); ++rootIt, ++pathIt) {
    if (rootIt->empty() && std::next(rootIt) == root.end()) break;
    if (pathIt == real.end() || *pathIt != *rootIt) return false;
  }
  return true;
}

bool isLocalFileOutsideBundle(const URL& url) {
  if (!url.isFileURL()) return false;
  const std::string host = url.host();
  if (!host.empty() && host != kLocalHost) return true;
  // The path as the file system sees it: percent escapes decoded (an escaped separator or dot as well,
  // which can only make the check stricter); a NUL or an undecodable escape names no file.
  GCharPtr decoded(g_uri_unescape_string(url.path().c_str(), nullptr));
  if (!decoded) return true;
  return !isPathInside(std::filesystem::path(decoded.get()), Bundle::main().resourcePath());
}

}  // namespace platform
