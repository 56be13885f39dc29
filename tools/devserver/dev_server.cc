/*
 * Serves the development endpoints over libsoup. The constructor registers answers taken from the
 * data file, a fixed report answer, the browser documents and the bridge probe page; listen()
 * binds to loopback and routes every path to onRequest, which hands the request to answer().
 * answer() logs the request, then serves a registered document for GET, else the endpoint keyed by
 * path and method, else a 405 listing the path's methods in Allow, else a 404. An endpoint that
 * fails to return an answer gets a 500.
 */
#include "tools/devserver/dev_server.h"

#include <cstdio>
#include <optional>

#include "platform/foundation/log.h"
#include "platform/foundation/value_text.h"
#include "tools/devserver/browser_pages.h"
#include "tools/devserver/dev_data.h"

namespace devserver {
namespace {

constexpr const char* kMethodPost = "POST";
constexpr const char* kMethodGet = "GET";
constexpr const char* kReportAnswer = R"({"ok":true})";
constexpr const char* kLogRequest = "devserver: %s %s %ld bytes";
constexpr const char* kLogMissingMember = "devserver: the data file has no \"%s\" to answer %s";
// Bodies up to this length are shown in the request's log line.
constexpr std::size_t kShownBodyLength = 512;

// The page posts two calls to the bridge's message handler, one bare and one with a made-up secret, and
// tells the page that framed it how many it could post and what came back for them.
constexpr const char* kBridgeProbePage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>bridge probe</title></head><body>
<script>
var replies = [];
try {
  var handler = window.webkit.messageHandlers.bridge;
  replies.push(handler.postMessage([['ProbeDevice1', 'Device', 'getDeviceInfo', []]]));
  replies.push(handler.postMessage({ token: '00000000000000000000000000000000',
                                     calls: [['ProbeDevice2', 'Device', 'getDeviceInfo', []]] }));
} catch (e) {
}
Promise.all(replies.map(function (r) { return Promise.resolve(r).catch(function (e) { return String(e); }); }))
  .then(function (values) {
    window.parent.postMessage({ probe: 'bridge-frame', posted: replies.length, replies: values }, '*');
  });
</script></body></html>
)";

// SOUP_MEMORY_COPY copies the body, so the string may go away once this returns; the content type
// defaults to JSON.
void respond(SoupServerMessage* message, unsigned status, const std::string& body,
             const std::string& contentType = kContentTypeJSON) {
  soup_server_message_set_status(message, status, nullptr);
  soup_server_message_set_response(message, contentType.c_str(), SOUP_MEMORY_COPY, body.data(),
                                   body.size());
}

// Built through nlohmann::json, so quotes or backslashes in the text are escaped in the body.
std::string errorBody(const char* text) { return nlohmann::json{{"error", text}}.dump(); }

}  // namespace

std::string requestLogLine(const std::string& method, const std::string& path, const char* body,
                           std::size_t length) {
  // The line always has method, path and length; the body follows only when it is non-empty, at
  // most 512 bytes and valid UTF-8. Example: a 4-byte body a, newline, b, c logs as "... 4 bytes:
  // a\nbc", using a literal backslash and n.
  auto line = platform::formatLog(kLogRequest, {method, path, static_cast<long>(length)});
  if (length == 0 || length > kShownBodyLength || !g_utf8_validate(body, static_cast<gssize>(length), nullptr)) {
    return line;
  }
  // The body is shown escaped so that the request stays on one line whatever it holds.
  line += ": ";
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    // Backslashes are doubled first, so an escaped newline can be told apart from a body that
    // already holds a backslash followed by n.
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      line += escaped;
    } else {
      line += static_cast<char>(c);
    }
  }
  return line;
}

// The data is moved once into a shared const document captured by each member handler, so copies
// of the handlers share it rather than copying the JSON.
DevServer::DevServer(nlohmann::json data) {
  // The members of the data file answer the application's two requests; a missing one is a 404, so
  // that a test can serve a server without it.
  auto member = [data = std::make_shared<const nlohmann::json>(std::move(data))](const char* name,
                                                                               const char* path) {
    // The request body is ignored; name and path point to string constants, so capturing the
    // pointers is enough.
    return [data, name, path](const std::string&) -> Answer {
      const auto value = data->find(name);
      if (value == data->end()) {
        platform::log(kLogMissingMember, {name, path});
        return {SOUP_STATUS_NOT_FOUND, errorBody("not in the data file")};
      }
      // The member's value is answered whatever its JSON type, since the data file's members are
      // not checked.
      return {SOUP_STATUS_OK, platform::jsonText(*value)};
    };
  };
  addEndpoint(kMethodPost, kPathCredentials, member(kDataCredentials, kPathCredentials));
  addEndpoint(kMethodPost, kPathShareTypes, member(kDataShareTypes, kPathShareTypes));
  addEndpoint(kMethodPost, kPathReport, [](const std::string&) { return Answer{SOUP_STATUS_OK, kReportAnswer}; });
  // Documents are checked before endpoints in answer(), so the order of registration here does not
  // decide which one is served.
  addBrowserPages(*this);
  addEndpoint(kMethodGet, kPathBridgeProbe,
              [](const std::string&) { return Answer{SOUP_STATUS_OK, kBridgeProbePage, kContentTypeHTML}; });
}

void DevServer::addEndpoint(const std::string& method, const std::string& path, Handler handler) {
  // Keyed by path, then method, so adding the same pair again replaces the handler, and all
  // methods of one path sit next to each other for the 405 scan.
  endpoints_[{path, method}] = std::move(handler);
}

void DevServer::addDocument(const std::string& path, const std::string& contentType, std::string body) {
  // Keyed by path alone; answer() serves a document only to GET.
  documents_[path] = {contentType, std::move(body)};
}

DevServer::~DevServer() {
  // Closes the listeners and open connections first, so that no request reaches this object once it
  // is gone.
  if (server_) soup_server_disconnect(server_.get());
}

bool DevServer::listen(int port, std::string& error) {
  // A new server replaces any earlier one held in server_.
  server_.reset(soup_server_new(nullptr, nullptr));
  // A null path routes every request here; this object is the user data, which is why the
  // destructor disconnects the server before the object goes.
  soup_server_add_handler(server_.get(), nullptr, &DevServer::onRequest, this, nullptr);
  push_.attach(server_.get());
  GError* listenError = nullptr;
  if (!soup_server_listen_local(server_.get(), static_cast<guint>(port), SOUP_SERVER_LISTEN_IPV4_ONLY,
                                &listenError)) {
    // The message is copied into error before g_clear_error frees the GError.
    error = listenError != nullptr ? listenError->message : "cannot listen";
    g_clear_error(&listenError);
    // Dropping the server on failure keeps port_ at 0 and leaves the destructor nothing to
    // disconnect.
    server_.reset();
    return false;
  }
  // The port actually bound is read back from the first URI, which matters when 0 was asked for;
  // the list and its URIs belong to the caller, hence the free.
  GSList* uris = soup_server_get_uris(server_.get());
  port_ = uris != nullptr ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return true;
}

void DevServer::onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                          gpointer self) {
  const char* method = soup_server_message_get_method(message);
  // A null method or path becomes empty, which matches no endpoint and ends in a 404.
  static_cast<DevServer*>(self)->answer(message, method != nullptr ? method : "",
                                        path != nullptr ? path : "");
}

void DevServer::answer(SoupServerMessage* message, const std::string& method,
                       const std::string& path) {
  SoupMessageBody* request = soup_server_message_get_request_body(message);
  // The request body's chunks are joined into one buffer; its data may be null for an empty body,
  // so the text is copied before the buffer is released.
  GBytes* body = soup_message_body_flatten(request);
  gsize length = 0;
  const char* bodyData = static_cast<const char*>(g_bytes_get_data(body, &length));
  platform::logLine(requestLogLine(method, path, bodyData, length));
  const std::string bodyText(bodyData != nullptr ? bodyData : "", length);
  g_bytes_unref(body);

  // A document answers only GET; another method on a document path finds no endpoint and no
  // methods to list, so it gets a 404 rather than a 405.
  if (const auto document = documents_.find(path); document != documents_.end() && method == kMethodGet) {
    respond(message, SOUP_STATUS_OK, document->second.body, document->second.contentType.c_str());
    return;
  }
  const auto found = endpoints_.find({path, method});
  if (found != endpoints_.end()) {
    std::optional<Answer> reply;
    // reply is set only when the handler returns, so a handler that throws leaves it empty and the
    // client gets a 500.
    platform::logExceptions("devserver: " + method + " " + path, [&] { reply = found->second(bodyText); });
    if (!reply) reply = Answer{SOUP_STATUS_INTERNAL_SERVER_ERROR, errorBody("the endpoint failed")};
    respond(message, reply->status, reply->body, reply->contentType);
    return;
  }
  // The path is served, but for other methods.
  std::string allowed;
  // An empty method sorts before every other, so lower_bound finds this path's first endpoint; the
  // scan stops at the next path. Example: GET on /report finds only POST and answers 405 with
  // "Allow: POST".
  for (auto it = endpoints_.lower_bound({path, ""}); it != endpoints_.end() && it->first.first == path; ++it) {
    allowed += (allowed.empty() ? "" : ", ") + it->first.second;
  }
  if (allowed.empty()) {
    respond(message, SOUP_STATUS_NOT_FOUND, errorBody("no such path"));
    return;
  }
  // Replacing keeps a single Allow header even if one was already set.
  soup_message_headers_replace(soup_server_message_get_response_headers(message), "Allow", allowed.c_str());
  respond(message, SOUP_STATUS_METHOD_NOT_ALLOWED, errorBody("not answered for this method"));
}

}  // namespace devserver
