/*
 * Keeps the shares handed to platform client applications until their answer URLs come back. start
 * reports Begin, gets the platform's content, hands it over through PlatformClient under a fresh
 * identifier and appends it to waiting_. answer parses a URL of the share host, finds the waiting
 * entry with the same identifier, platform and family, removes it and reports the answer's state
 * to that entry's handler. The deque stays oldest-first, so start can end the front entry when
 * kMaxWaiting shares already wait.
 */
#include "platform/share/client_shares.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/foundation/url.h"
#include "platform/share/platform_client.h"
#include "platform/share/share_url_format.h"

namespace share {
namespace {

constexpr const char* kLogNoContent = "share: nothing to share to platform %ld: no content was set";
constexpr const char* kLogNotHandedOver = "share: the share to platform %ld failed: %@";
constexpr const char* kLogBadAnswer = "share: answer of family %ld ignored: %@";
constexpr const char* kLogUnknownAnswer =
    "share: answer of family %ld ignored: it names no share waiting for platform %ld of that family";
constexpr const char* kLogTooManyWaiting = "share: the share to platform %ld got no answer and counts as cancelled";
constexpr const char* kNoContent = "no content was set for the platform";
constexpr const char* kClientFailed = "the platform's application reported that the share failed";

}  // namespace

ClientShares& ClientShares::main() {
  static ClientShares instance;
  return instance;
}

void ClientShares::start(int platform, const ShareParams& params, const ShareStateChangedHandler& handler) {
  // Begin is reported before any check, so a handler sees Begin and then Failure even when nothing
  // could be handed over.
  reportShareState(handler, Begin, platform);
  const std::optional<ShareContent> content = params.contentFor(platform);
  if (!content) {
    platform::log(kLogNoContent, {static_cast<long>(platform)});
    reportShareState(handler, Failure, platform, std::nullopt, shareError(kShareErrorCannotHandOver, kNoContent));
    return;
  }
  const std::string id = newShareId();
  if (std::optional<platform::Error> error = PlatformClient::share(platform, *content, id)) {
    platform::log(kLogNotHandedOver, {static_cast<long>(platform), error->localizedDescription});
    reportShareState(handler, Failure, platform, content, error);
    return;
  }
  // The oldest share is ended only after the new one went out: with 16 waiting, a 17th successful
  // hand-over cancels the front entry and the list stays at 16.
  if (waiting_.size() >= kMaxWaiting) {
    Waiting oldest = std::move(waiting_.front());
    waiting_.pop_front();
    platform::log(kLogTooManyWaiting, {static_cast<long>(oldest.platform)});
    reportShareState(oldest.handler, Cancel, oldest.platform, oldest.content);
  }
  waiting_.push_back({id, platform, *content, handler});
}

bool ClientShares::answer(int family, const std::string& url) {
  // Answers to other requests of the platform (sign-in) are not this list's business.
  const std::optional<platform::URL> parsed = platform::URL::parse(url);
  // A URL that does not parse is treated like one of another host: false, with no log line.
  if (!parsed || parsed->host() != kShareURLHost) return false;
  std::string problem;
  const std::optional<ShareAnswerMessage> message = parseAnswerURL(url, &problem);
  if (!message) {
    platform::log(kLogBadAnswer, {static_cast<long>(family), problem});
    return false;
  }
  auto found = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& share) {
    // Matching on platform and family as well as the identifier keeps an answer from one family
    // from ending a share that went to another family under the same identifier.
    return share.id == message->id && share.platform == message->platform && shareFamilyOf(share.platform) == family;
  });
  if (found == waiting_.end()) {
    platform::log(kLogUnknownAnswer, {static_cast<long>(family), static_cast<long>(message->platform)});
    return false;
  }
  // The entry is moved out and erased before its handler runs, so a handler that starts a share or
  // feeds an answer sees the list without it.
  Waiting share = std::move(*found);
  waiting_.erase(found);
  std::optional<platform::Error> error;
  // Only a Failure state carries an error; every other state is reported with none.
  if (message->state == Failure) error = shareError(kShareErrorClientFailed, kClientFailed);
  reportShareState(share.handler, message->state, share.platform, share.content, error);
  return true;
}

}  // namespace share
