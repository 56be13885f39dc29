#pragma once

// The development application server: answers the application's requests from a data file on loopback
// and logs each request it receives on one line, so that a person or a test can see what was sent.
//
//   POST /shareappid    the data file's "credentials"
//   POST /appsharetype  the data file's "sharetypes"
//   POST /report        {"ok":true}: share reports and analytics can point here
//   GET /probe/bridge-frame.html  a page that tries the application's bridge from its own origin: framed
//                       in the application's page, it shows that a frame of another origin is refused
//   /push/...           the push service stand-in (push_service.h)
//   GET /browser/...    pages, a style sheet and a script for the in-app browser (browser_pages.h)
//   other methods on these paths: 405; other paths: 404
//
// Each answer is an endpoint (a method, a path and a handler); a stand-in for another service adds its
// own endpoints with addEndpoint, in a file of its own.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/glib_ptr.h"
#include "tools/devserver/push_service.h"

namespace devserver {

inline constexpr const char* kPathCredentials = "/shareappid";
inline constexpr const char* kPathShareTypes = "/appsharetype";
inline constexpr const char* kPathReport = "/report";
inline constexpr const char* kPathBridgeProbe = "/probe/bridge-frame.html";
inline constexpr const char* kContentTypeJSON = "application/json";
inline constexpr const char* kContentTypeHTML = "text/html; charset=utf-8";

// What an endpoint answers: a status and a body, JSON unless it says otherwise.
struct Answer {
  unsigned status = 200;
  std::string body;
  std::string contentType = kContentTypeJSON;
};

class DevServer {
 public:
  // Runs on the server's thread with the request's body.
  using Handler = std::function<Answer(const std::string& body)>;

  // Serves the application server's endpoints from `data` (the data file's content).
  explicit DevServer(nlohmann::json data);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Listens on 127.0.0.1 at `port` (0: any free port). The server runs on the calling thread's
  // default main context, which must be iterated for requests to be answered.
  bool listen(int port, std::string& error);
  // The port listened on, 0 before listen() succeeded.
  int port() const { return port_; }

  // Answers `method` on `path` with `handler` from then on, in place of an earlier endpoint of both.
  void addEndpoint(const std::string& method, const std::string& path, Handler handler);
  // Serves `body` as a document of `contentType` to GET on `path` from then on.
  void addDocument(const std::string& path, const std::string& contentType, std::string body);

 private:
  static void onRequest(SoupServer* server, SoupServerMessage* message, const char* path,
                        GHashTable* query, gpointer self);
  void answer(SoupServerMessage* message, const std::string& method, const std::string& path);

  std::map<std::pair<std::string, std::string>, Handler> endpoints_;  // by path, then method
  struct Document {
    std::string contentType;
    std::string body;
  };
  std::map<std::string, Document> documents_;  // by path
  platform::GObjectPtr<SoupServer> server_;
  // After the server, so that it goes first and closes its connections while the server is still there.
  PushService push_;
  int port_ = 0;
};

// The log line of one request: method, path, body length, and the body when it is short text.
std::string requestLogLine(const std::string& method, const std::string& path, const char* body,
                           std::size_t length);

}  // namespace devserver
