#pragma once

// The content of the two shares for each platform: a link share (a web page with a title, a text and
// an image, each platform with a link of its own) and an image share (the image alone; QZone a web
// page whose address is the image's).

#include <optional>
#include <string>

#include "Plugins/Share/share_links.h"
#include "platform/share/share_params.h"

namespace shareplugin {

struct LinkShareContent {
  std::string title;
  std::string text;
  // An image address as the sharing library takes it; for Sina Weibo the name of a bundle image.
  std::string image;
  std::string linkBase;
};

share::ShareParams makeLinkShareParams(const LinkShareContent& content, const ShareLinks& links);
share::ShareParams makeImageShareParams(const std::string& title, const std::string& image);

// The file of the bundle image called `name`, as an absolute path. Only the bundle is searched: a name
// with a path separator or ".." finds nothing.
std::optional<std::string> bundleImageAddress(const std::string& name);

}  // namespace shareplugin
