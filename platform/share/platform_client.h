#pragma once

// The platforms' client applications as this desktop offers them: each takes a share through a URL of
// its platform's share scheme (share_url_format.h), opened with the application's URL opener, so that
// whatever application handles the scheme receives it. Main thread only, like the opener.

#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/share/share_params.h"

namespace share {

class PlatformClient {
 public:
  // A handler for the platform's share scheme exists. QZone and QQ friends share QQ's client.
  static bool isInstalled(int platform);
  // A share to the platform can go out now: its family is registered and linked, the family's
  // configuration holds the identifier its answers come back under, and its client is installed.
  static bool isUsable(int platform);
  // Hands `content` to the platform's client application under the share identifier `shareId`;
  // nullopt when it went out, else the error that says why not.
  static std::optional<platform::Error> share(int platform, const ShareContent& content, const std::string& shareId);
};

}  // namespace share
