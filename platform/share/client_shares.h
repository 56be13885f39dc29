#pragma once

// The shares handed to a platform's client application that wait for its answer. An answer names its
// share by the identifier the share URL carried; an answer for no waiting share, or from a family the
// share did not go to, changes nothing. Main thread only.

#include <cstddef>
#include <deque>
#include <string>

#include "platform/share/share_params.h"
#include "platform/share/share_state_handler.h"

namespace share {

class ClientShares {
 public:
  // At most this many shares wait at once; a new one beyond it ends the oldest as cancelled, so that a
  // client application that never answers cannot make the list grow.
  static constexpr std::size_t kMaxWaiting = 16;

  static ClientShares& main();

  // Shares `params` to `platform` through its client application: reports the begin state, hands the
  // platform's content over and waits for the answer; a share that cannot be handed over ends at once
  // as a failure.
  void start(int platform, const ShareParams& params, const ShareStateChangedHandler& handler);
  // An answer URL that `family` recognised as its own: ends the share it names with its state. True
  // when it ended one.
  bool answer(int family, const std::string& url);

  std::size_t waitingCount() const { return waiting_.size(); }
  // Forgets the waiting shares without telling anyone (tests start from none).
  void resetForTesting() { waiting_.clear(); }

 private:
  struct Waiting {
    std::string id;
    int platform = 0;
    ShareContent content;
    ShareStateChangedHandler handler;
  };
  std::deque<Waiting> waiting_;
};

}  // namespace share
