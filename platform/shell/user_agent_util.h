#pragma once

// The user agent the application's web views send, and a first-in-first-out lock that orders changes
// of it: the shell's web view holds the lock until its start page has loaded, and the in-app browser
// holds it while it is open. A holder is known by a non-zero token. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class WebView;
}

namespace shell {

// The web views' own agent, before the shell changes anything.
inline constexpr const char* kDefaultUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) HybridApp";

class UserAgentUtil {
 public:
  using LockCompletion = std::function<void(long lockToken)>;

  static std::string originalUserAgent();

  // Grants the lock with a new non-zero token: at once, before returning, when it is free; otherwise
  // when every earlier request has had it and released it.
  static void acquireLock(LockCompletion completion);
  // Releases the lock when `*lockToken` is the holder's token, sets the field to 0 and grants the lock
  // to the first waiter (whose completion runs before this returns). A field of 0 does nothing; a
  // token that does not hold the lock is logged and left alone.
  static void releaseLock(long* lockToken);
  // Sets the agent that every attached web view sends from now on; refused without the holder's token.
  static void setUserAgent(const std::string& value, long lockToken);

  // The agent last set, or nothing while none has been.
  static std::optional<std::string> userAgent();
  // Makes `webView` follow the process-wide agent (the current one at once, when set). Held weakly.
  static void attachWebView(const std::shared_ptr<platform::WebView>& webView);

  // The token that holds the lock, 0 when it is free.
  static long holderToken();
  // Forgets the holder, the waiters, the agent and the attached web views (tests start clean).
  static void resetForTesting();
};

}  // namespace shell
