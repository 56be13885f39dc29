#pragma once

// How the library tells its caller how a share goes: begin when the user picked a platform, then one of
// success, failure or cancel, which ends the share.

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/foundation/error.h"
#include "platform/share/share_params.h"
#include "platform/share/share_types.h"

namespace share {

// Always called on the main thread. `platformType` is 0 when no platform was chosen (the menu was
// cancelled, or no platform could be used); `contentEntity` is the content that went out; `end` is
// true for the state that ends the share.
using ShareStateChangedHandler =
    std::function<void(ShareResponseState state, int platformType, const nlohmann::json& userData,
                       const std::optional<ShareContent>& contentEntity, const std::optional<platform::Error>& error,
                       bool end)>;

inline constexpr int kNoPlatform = 0;
inline constexpr const char* kShareErrorDomain = "ShareErrorDomain";

// Codes of the library's errors.
enum ShareErrorCode : long {
  kShareErrorNoUsablePlatform = 1,  // no platform is registered with its client application installed
  kShareErrorCannotHandOver = 2,    // the share could not be handed to the client application
  kShareErrorClientFailed = 3,      // the client application answered that the share failed
};

// Calls the handler, keeping an exception it throws inside (it runs from the main loop).
void reportShareState(const ShareStateChangedHandler& handler, ShareResponseState state, int platformType,
                      const std::optional<ShareContent>& contentEntity = std::nullopt,
                      const std::optional<platform::Error>& error = std::nullopt);

// An error of the library's own domain.
platform::Error shareError(long code, const std::string& description);

}  // namespace share
