#pragma once

// Which local files a page may have loaded: only those of the application's bundle. A page that has
// the bridge (a remote one, when the configuration's access list lets it) must not get a file of the
// user's, such as one readable by the user alone, loaded where it can read it back.

#include <filesystem>

#include "platform/foundation/url.h"

namespace platform {

// The URL error of a load refused because the file may not be read (URLErrorDomain).
inline constexpr long kURLErrorNoPermissionsToReadFile = -1102;

// True when `path` (absolute) lies inside `directory` or is that directory. The path's "." and ".."
// are taken out first, as a browser does with a URL's path, then both are resolved on the file system
// (symbolic links followed; a part that does not exist is taken as written), so that neither a ".."
// nor a link inside the directory leads out of it.
bool isPathInside(const std::filesystem::path& path, const std::filesystem::path& directory);

// True when `url` is a file URL that names anything but a file inside the main bundle's directory: a
// path outside it, a path that cannot be read from the URL, or a file on another host. Any other URL
// is no local file: false.
bool isLocalFileOutsideBundle(const URL& url);

}  // namespace platform
