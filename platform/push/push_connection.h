#pragma once

// The long-lived connection that the running application holds open to the push service: a WebSocket
// (libsoup) on the main thread's main context. Each text message is one notification's user
// information, handed to the message handler on a later turn of the main queue. A burst of messages
// is handled in slices of kHandlingSlice, one slice a turn, so that the window keeps answering; at most
// kMaxWaitingMessageBytes of messages wait, and later ones are dropped (with a log line) until the
// waiting ones have been handled. When the service goes
// away, or cannot be reached, the connection is tried again after a delay that doubles up to a
// maximum. The delay starts again from the first one only once a connection has stood for a while or
// delivered a valid message: a service that accepts the handshake and drops the connection at once is
// not asked again every second. Main thread only.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace push {

inline constexpr std::chrono::milliseconds kHandlingSlice{8};
inline constexpr std::size_t kMaxWaitingMessageBytes = 16 * 1024 * 1024;

struct ReconnectDelays {
  std::chrono::milliseconds first{1000};
  std::chrono::milliseconds longest{60000};
  // How long a connection must stand before its closing counts as a new start.
  std::chrono::milliseconds stable{30000};
};

class PushConnection {
 public:
  using MessageHandler = std::function<void(const nlohmann::json& userInfo)>;

  PushConnection(ReconnectDelays delays, MessageHandler handler);
  ~PushConnection();  // closes
  PushConnection(const PushConnection&) = delete;
  PushConnection& operator=(const PushConnection&) = delete;

  // Connects to `url` (http, https, ws or wss) and keeps connecting until close(); a connection to
  // another address is closed first. The same address again changes nothing.
  void open(const std::string& url);
  void close();
  // True while a connection stands.
  bool isConnected() const;
  // The address asked for in open(), empty when closed.
  const std::string& url() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace push
