#pragma once

// The development application server: answers the application's requests from a data file on loopback
// and logs each request it receives on one line, so that a person or a test can see what was sent.
//
//   POST /shareappid    the data file's "credentials"
//   POST /appsharetype  the data file's "sharetypes"
//   POST /report        {"ok":true}: share reports and analytics can point here
//   /push/...           the push service stand-in (push_service.h)
//   other methods on these paths: 405; other paths: 404

#include <memory>
#include <string>

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/glib_ptr.h"
#include "tools/devserver/push_service.h"

namespace devserver {

inline constexpr const char* kPathCredentials = "/shareappid";
inline constexpr const char* kPathShareTypes = "/appsharetype";
inline constexpr const char* kPathReport = "/report";

class DevServer {
 public:
  explicit DevServer(nlohmann::json data);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Listens on 127.0.0.1 at `port` (0: any free port). The server runs on the calling thread's
  // default main context, which must be iterated for requests to be answered.
  bool listen(int port, std::string& error);
  // The port listened on, 0 before listen() succeeded.
  int port() const { return port_; }

 private:
  static void onRequest(SoupServer* server, SoupServerMessage* message, const char* path,
                        GHashTable* query, gpointer self);
  void answer(SoupServerMessage* message, const std::string& method, const std::string& path);

  nlohmann::json data_;
  platform::GObjectPtr<SoupServer> server_;
  // After the server, so that it goes first and closes its connections while the server is still there.
  PushService push_;
  int port_ = 0;
};

// The log line of one request: method, path, body length, and the body when it is short text.
std::string requestLogLine(const std::string& method, const std::string& path, const char* body,
                           std::size_t length);

}  // namespace devserver
