#pragma once

// The development stand-in of the push service, served below "/push" by the development server. It
// keeps the registered devices with their accounts and tags in memory, holds the long-lived
// connections (WebSocket) that running applications open to it, and delivers notifications over them,
// to one device, to every device of an account or to every device with a tag. A notification for a
// registered device without a connection waits (up to kMaxWaitingMessages) until it connects. Each
// step is logged on one line. The paths and keys are those of platform/push/push_protocol.h, plus:
//
//   POST /push/send     {"token" | "account" | "tag": <text>, "notification": {...}, "count"?: n}
//                       -> {"ok": true, "msgid": n, "devices": n, "delivered": n, "waiting": n}
//                       "count" (1 by default, at most kMaxCopies) sends that many copies, each a
//                       message of its own numbered from "msgid" on: a flood, to try a client with.
//   GET  /push/devices  -> {"ok": true, "devices": [{"token", "account", "tags", "connected"}]}
//
// Every request but "send" and "devices" must carry the application's access id (a number from 1) and
// access key (a text). Each start of the service has a name of its own (serviceId()), which it puts in
// every notification beside the message's number and which a report must name: numbers start from 1
// again at each start. A request body larger than push::kMaxMessageBytes is refused before it is read.
// The service runs on the server's main context; nothing in it is thread-safe.

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

namespace devserver {

inline constexpr const char* kPathPushService = "/push";
inline constexpr const char* kPathPushSend = "/send";
inline constexpr const char* kPathPushDevices = "/devices";
inline constexpr std::size_t kMaxWaitingMessages = 32;
inline constexpr long long kMaxCopies = 100000;

class PushService {
 public:
  PushService() = default;
  // Closes every connection at once, as a service that goes away would.
  ~PushService();
  PushService(const PushService&) = delete;
  PushService& operator=(const PushService&) = delete;

  // Serves the service below kPathPushService on `server`.
  void attach(SoupServer* server);

  const std::string& serviceId() const { return serviceId_; }

 private:
  struct Device {
    std::uint64_t accessId = 0;
    std::string account;
    std::set<std::string> tags;
    std::deque<std::string> waiting;  // messages for a device without a connection
  };
  struct Reply {
    unsigned status;
    nlohmann::json body;
  };

  static void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
  static void onHeaders(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
  static void onConnection(SoupServer*, SoupServerMessage* message, const char* path,
                           SoupWebsocketConnection* connection, gpointer self);
  static void onClosed(SoupWebsocketConnection* connection, gpointer self);

  Reply answer(const std::string& method, const std::string& path, std::string_view body);
  Reply changeDevice(const std::string& path, const nlohmann::json& request);
  Reply send(const nlohmann::json& request);
  Reply listDevices() const;
  void connected(const std::string& token, SoupWebsocketConnection* connection);
  // Sends `text` to every connection of `token`; false when it has none.
  bool deliver(const std::string& token, const std::string& text);

  std::map<std::string, Device> devices_;
  // The open connections by device token; each holds a reference.
  std::multimap<std::string, SoupWebsocketConnection*> connections_;
  long long nextMessageId_ = 1;
  std::string serviceId_ = newServiceId();

  static std::string newServiceId();
};

}  // namespace devserver
