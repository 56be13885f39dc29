/*
 * Keeps the user-agent lock and the process-wide agent in one function-local static state. Tokens
 * count up from 1, so a holder of 0 means the lock is free. acquireLock grants the lock at once or
 * queues the completion. releaseLock hands the lock straight to the oldest waiter, with no free
 * gap between. setUserAgent stores the agent and pushes it to each attached web view that is still
 * alive.
 */
#include "platform/shell/user_agent_util.h"

#include <deque>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/ui/web_view.h"

namespace shell {
namespace {

constexpr const char* kLogForeignRelease = "UserAgentUtil: token %ld does not hold the lock (holder %ld)";
constexpr const char* kLogRefusedAgent = "UserAgentUtil: setUserAgent refused: token %ld does not hold the lock";

struct LockState {
  long holder = 0;
  // Only grows, so each grant gets a token that no earlier grant had; resetForTesting sets it back
  // to 0.
  long lastToken = 0;
  std::deque<UserAgentUtil::LockCompletion> waiters;
  std::optional<std::string> agent;
  std::vector<std::weak_ptr<platform::WebView>> webViews;
};

LockState& state() {
  static LockState s;
  return s;
}

// Sets the holder before the completion runs, so a completion that calls setUserAgent with its
// token is accepted. For example, after tokens 1 and 2 have been granted, the next grant is 3.
long grantNext(LockState& s, UserAgentUtil::LockCompletion& completion) {
  s.holder = ++s.lastToken;
  const long token = s.holder;
  if (completion) completion(token);
  return token;
}

}  // namespace

std::string UserAgentUtil::originalUserAgent() { return kDefaultUserAgent; }

void UserAgentUtil::acquireLock(LockCompletion completion) {
  LockState& s = state();
  if (s.holder == 0) {
    grantNext(s, completion);
  } else {
    s.waiters.push_back(std::move(completion));
  }
}

void UserAgentUtil::releaseLock(long* lockToken) {
  if (!lockToken || *lockToken == 0) return;
  LockState& s = state();
  if (*lockToken != s.holder) {
    platform::log(kLogForeignRelease, {*lockToken, s.holder});
    return;
  }
  // The field is cleared before the next waiter runs: that waiter may be the same owner asking again,
  // and its new token must not be wiped afterwards.
  *lockToken = 0;
  s.holder = 0;
  if (s.waiters.empty()) return;
  LockCompletion next = std::move(s.waiters.front());
  s.waiters.pop_front();
  grantNext(s, next);
}

void UserAgentUtil::setUserAgent(const std::string& value, long lockToken) {
  LockState& s = state();
  if (lockToken == 0 || lockToken != s.holder) {
    platform::log(kLogRefusedAgent, {lockToken});
    return;
  }
  s.agent = value;
  std::erase_if(s.webViews, [](const std::weak_ptr<platform::WebView>& w) { return w.expired(); });
  // A snapshot: setting an agent may run face code that attaches further web views.
  auto views = s.webViews;
  for (const auto& weak : views) {
    if (auto view = weak.lock()) view->setUserAgent(value);
  }
}

std::optional<std::string> UserAgentUtil::userAgent() { return state().agent; }

void UserAgentUtil::attachWebView(const std::shared_ptr<platform::WebView>& webView) {
  if (!webView) return;
  LockState& s = state();
  std::erase_if(s.webViews, [&](const std::weak_ptr<platform::WebView>& w) {
    // Drops dead entries and any earlier entry for the same view, so attaching a view twice leaves
    // one entry.
    return w.expired() || w.lock() == webView;
  });
  s.webViews.push_back(webView);
  if (s.agent) webView->setUserAgent(*s.agent);
}

long UserAgentUtil::holderToken() { return state().holder; }

void UserAgentUtil::resetForTesting() { state() = LockState{}; }

}  // namespace shell
