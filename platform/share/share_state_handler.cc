/*
 * Calls the caller's share-state handler with exceptions kept inside, and builds errors in the
 * library's own domain.
 */
#include "platform/share/share_state_handler.h"

#include "platform/foundation/log.h"

namespace share {

void reportShareState(const ShareStateChangedHandler& handler, ShareResponseState state, int platformType,
                      const std::optional<ShareContent>& contentEntity, const std::optional<platform::Error>& error) {
  if (!handler) return;
  // Every state but Begin ends the share, so Success, Failure and Cancel pass end as true.
  const bool end = state != Begin;
  platform::logExceptions("a share-state handler", [&] {
    // userData is always a default, null JSON value.
    handler(state, platformType, nlohmann::json(), contentEntity, error, end);
  });
}

platform::Error shareError(long code, const std::string& description) {
  platform::Error error;
  error.domain = kShareErrorDomain;
  error.code = code;
  error.localizedDescription = description;
  return error;
}

}  // namespace share
