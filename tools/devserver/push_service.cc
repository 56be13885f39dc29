/*
 * Serves an in-memory push service on a libsoup server. attach installs three handlers: a header
 * check that refuses bodies without a length or larger than push::kMaxMessageBytes, a request
 * handler that routes paths below kPathPushService to device changes, sending and listing, and a
 * WebSocket handler for device connections. Registered devices live in devices_ keyed by token,
 * and open connections live in the connections_ multimap, which holds one reference each and drops
 * its entry when a connection closes. send numbers each message from nextMessageId_, stamps it
 * with serviceId_, and either writes it to the device's open connections or queues it in the
 * device's waiting deque, which connected flushes when that token connects.
 */
#include "tools/devserver/push_service.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value_text.h"
#include "platform/push/bounded_json.h"
#include "platform/push/push_protocol.h"

namespace devserver {
namespace {

using nlohmann::json;

constexpr const char* kContentTypeJSON = "application/json";
constexpr const char* kMethodPost = "POST";
constexpr const char* kMethodGet = "GET";
constexpr const char* kKeyNotification = "notification";
constexpr const char* kKeyDevices = "devices";
constexpr const char* kKeyTags = "tags";
constexpr const char* kKeyConnected = "connected";
constexpr const char* kKeyDelivered = "delivered";
constexpr const char* kKeyWaiting = "waiting";
constexpr const char* kKeyCount = "count";

constexpr const char* kLogRefused = "push service: refused %@ %@: %@";
constexpr const char* kLogStarted = "push service: started as %@";
constexpr const char* kBodyWithoutLength = "the body has no length";
constexpr const char* kLogRegistered = "push service: registered device %@ (access id %ld, account %@)";
constexpr const char* kLogUnregistered = "push service: unregistered device %@";
constexpr const char* kLogTagSet = "push service: device %@ has tag %@";
constexpr const char* kLogTagDeleted = "push service: device %@ no longer has tag %@";
constexpr const char* kLogReported = "push service: device %@ reports message %ld as %@";
constexpr const char* kLogConnected = "push service: device %@ connected";
constexpr const char* kLogDisconnected = "push service: device %@ disconnected";
constexpr const char* kLogRefusedConnection = "push service: refused a connection without a valid token";
constexpr const char* kLogSent = "push service: message %ld for %@ %@: %ld devices, delivered to %ld, waiting for %ld";
constexpr const char* kLogDropped = "push service: device %@ had too many waiting messages; the oldest was dropped";

// Texts a device, an account or a tag may be.
constexpr std::size_t kLongestToken = 128;
constexpr std::size_t kLongestName = 256;

// The start of a token, enough to tell devices apart in the log.
std::string shortToken(const std::string& token) { return token.size() > 8 ? token.substr(0, 8) + "..." : token; }

// Accepts only a non-empty JSON string of at most kLongestToken hexadecimal digits, in either
// case: "0aF9" passes, while "xyz", a number or a 129-digit text fail.
bool isToken(const json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  return !text.empty() && text.size() <= kLongestToken &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Any non-empty string of at most kLongestName bytes is a name; its characters are not checked.
bool isName(const json& value) {
  return value.is_string() && !value.get_ref<const std::string&>().empty() &&
         value.get_ref<const std::string&>().size() <= kLongestName;
}

json errorBody(const std::string& text) { return {{push::kKeyError, text}}; }
json okBody() { return {{push::kKeyOk, true}}; }

// The body is copied into the message (SOUP_MEMORY_COPY) because `text` is destroyed when this
// returns.
void respond(SoupServerMessage* message, unsigned status, const json& body) {
  const std::string text = platform::jsonText(body);
  soup_server_message_set_status(message, status, nullptr);
  soup_server_message_set_response(message, kContentTypeJSON, SOUP_MEMORY_COPY, text.data(), text.size());
}

// Returns the token query parameter, or an empty string when there is no URI, no query or no such
// parameter; the empty result is later refused by isToken.
std::string tokenOfQuery(SoupServerMessage* message) {
  GUri* uri = soup_server_message_get_uri(message);
  const char* query = uri != nullptr ? g_uri_get_query(uri) : nullptr;
  if (query == nullptr) return {};
  GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (params == nullptr) return {};
  const auto* token = static_cast<const char*>(g_hash_table_lookup(params, push::kQueryToken));
  std::string result = token != nullptr ? token : "";
  g_hash_table_unref(params);
  return result;
}

}  // namespace

// Handlers are disconnected before each stream is closed, so a "closed" signal raised by the close
// cannot reach onClosed and change connections_ while it is being iterated.
PushService::~PushService() {
  for (auto& [token, connection] : connections_) {
    g_signal_handlers_disconnect_by_data(connection, this);
    // The stream closed at once, without a closing handshake: to the client the service is gone.
    g_io_stream_close(soup_websocket_connection_get_io_stream(connection), nullptr, nullptr);
    g_object_unref(connection);
  }
}

// A random UUID for each PushService object, so message numbers from an earlier start, which also
// begin at 1, can be told apart by their service id.
std::string PushService::newServiceId() {
  const platform::GCharPtr id(g_uuid_string_random());
  return id.get();
}

void PushService::attach(SoupServer* server) {
  // The early handler runs once the headers are read and before the body is; the normal handler
  // runs once the whole body has arrived.
  soup_server_add_early_handler(server, kPathPushService, &PushService::onHeaders, this, nullptr);
  soup_server_add_handler(server, kPathPushService, &PushService::onRequest, this, nullptr);
  platform::log(kLogStarted, {serviceId_});
  // The WebSocket endpoint is the service prefix followed by push::kPathConnect.
  const std::string connect = std::string(kPathPushService) + push::kPathConnect;
  soup_server_add_websocket_handler(server, connect.c_str(), nullptr, nullptr, &PushService::onConnection, this,
                                    nullptr);
}

void PushService::onHeaders(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer) {
  // A status set here answers the request before its body is read, so an oversized body never fills
  // the service's memory.
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
  std::string refusal;
  unsigned status = SOUP_STATUS_NONE;
  if (encoding == SOUP_ENCODING_CHUNKED || encoding == SOUP_ENCODING_EOF) {
    refusal = kBodyWithoutLength;
    status = SOUP_STATUS_LENGTH_REQUIRED;
  } else if (encoding == SOUP_ENCODING_CONTENT_LENGTH &&
             soup_message_headers_get_content_length(headers) > static_cast<goffset>(push::kMaxMessageBytes)) {
    refusal = "the body is larger than " + std::to_string(push::kMaxMessageBytes) + " bytes";
    status = SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE;
  }
  // A body with a Content-Length within the limit, or a request with no body encoding at all, is
  // let through untouched.
  if (status == SOUP_STATUS_NONE) return;
  const char* method = soup_server_message_get_method(message);
  platform::log(kLogRefused, {method != nullptr ? method : "", path != nullptr ? path : "", refusal});
  respond(message, status, errorBody(refusal));
}

void PushService::onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
  const char* method = soup_server_message_get_method(message);
  GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message));
  gsize length = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(body, &length));
  // The reply stays this 500 default unless answer returns normally.
  Reply reply{SOUP_STATUS_INTERNAL_SERVER_ERROR, errorBody("internal error")};
  platform::logExceptions("push service", [&] {
    reply = static_cast<PushService*>(self)->answer(method != nullptr ? method : "", path != nullptr ? path : "",
                                                     std::string_view(data != nullptr ? data : "", length));
  });
  g_bytes_unref(body);
  // Every refusal is logged with the error text of its body; when the body has no error key, the
  // logged value is a null JSON value.
  if (reply.status >= 400) {
    platform::log(kLogRefused, {method != nullptr ? method : "", path != nullptr ? path : "",
                                platform::textOf(reply.body.value(push::kKeyError, json()))});
  }
  respond(message, reply.status, reply.body);
}

PushService::Reply PushService::answer(const std::string& method, const std::string& path, std::string_view body) {
  // The handler is registered under kPathPushService, so the prefix is cut off: "/push/send"
  // becomes "/send", and "/push" alone becomes "", which is not a known path and gets 404.
  const std::string below = path.substr(std::string_view(kPathPushService).size());
  if (below == kPathPushDevices) {
    if (method != kMethodGet) return {SOUP_STATUS_METHOD_NOT_ALLOWED, errorBody("only GET is answered here")};
    return listDevices();
  }
  // The path is checked before the method, so an unknown path gets 404 whatever its method.
  const bool known = below == push::kPathRegister || below == push::kPathUnregister || below == push::kPathSetTag ||
                     below == push::kPathDeleteTag || below == push::kPathAcknowledge || below == kPathPushSend;
  if (!known) return {SOUP_STATUS_NOT_FOUND, errorBody("no such path")};
  if (method != kMethodPost) return {SOUP_STATUS_METHOD_NOT_ALLOWED, errorBody("only POST is answered here")};
  std::string problem;
  const std::optional<json> request =
      push::parseBoundedJSONObject(body, push::kMaxMessageBytes, push::kMaxNesting, problem);
  if (!request) return {SOUP_STATUS_BAD_REQUEST, errorBody("the body is " + problem)};
  if (below == kPathPushSend) return send(*request);
  return changeDevice(below, *request);
}

PushService::Reply PushService::changeDevice(const std::string& path, const json& request) {
  const json accessId = request.value(push::kKeyAccessId, json());
  const json accessKey = request.value(push::kKeyAccessKey, json());
  // The id is checked as a signed 64-bit integer of at least 1 before it is read as unsigned at
  // registration, so negative ids never become huge unsigned values.
  if (!accessId.is_number_integer() || accessId.get<std::int64_t>() < 1 || !isName(accessKey)) {
    return {SOUP_STATUS_UNAUTHORIZED, errorBody("an access id from 1 and an access key are needed")};
  }
  const json tokenValue = request.value(push::kKeyToken, json());
  if (!isToken(tokenValue)) return {SOUP_STATUS_BAD_REQUEST, errorBody("the token is not hexadecimal text")};
  const std::string token = tokenValue.get<std::string>();

  // Registering an existing token updates it in place: the access id is replaced, the account
  // changes only when a string is given, and tags and waiting messages are kept.
  if (path == push::kPathRegister) {
    const json account = request.value(push::kKeyAccount, json());
    if (!account.is_null() && !isName(account)) return {SOUP_STATUS_BAD_REQUEST, errorBody("the account is not a name")};
    Device& device = devices_[token];
    device.accessId = accessId.get<std::uint64_t>();
    if (account.is_string()) device.account = account.get<std::string>();
    platform::log(kLogRegistered, {shortToken(token), static_cast<long>(device.accessId),
                                   device.account.empty() ? json() : json(device.account)});
    return {SOUP_STATUS_OK, okBody()};
  }
  const auto device = devices_.find(token);
  if (device == devices_.end()) return {SOUP_STATUS_NOT_FOUND, errorBody("no such device")};
  // Erasing the device drops its waiting messages and tags; any open connections of the token stay
  // in connections_.
  if (path == push::kPathUnregister) {
    devices_.erase(device);
    platform::log(kLogUnregistered, {shortToken(token)});
    return {SOUP_STATUS_OK, okBody()};
  }
  if (path == push::kPathAcknowledge) {
    const json id = request.value(push::kKeyMessageId, json());
    const json action = request.value(push::kKeyAction, json());
    if (!id.is_number_integer() || (action != push::kActionReceived && action != push::kActionOpened)) {
      return {SOUP_STATUS_BAD_REQUEST, errorBody("a message id and an action (received or opened) are needed")};
    }
    // A report is only accepted when its service id equals serviceId_; a report of a message from
    // an earlier start of the service gets 409.
    if (request.value(push::kKeyServiceId, json()) != serviceId_) {
      return {SOUP_STATUS_CONFLICT, errorBody("the message is not one of this start of the service")};
    }
    platform::log(kLogReported, {shortToken(token), static_cast<long>(id.get<std::int64_t>()), action});
    return {SOUP_STATUS_OK, okBody()};
  }
  const json tag = request.value(push::kKeyTag, json());
  if (!isName(tag)) return {SOUP_STATUS_BAD_REQUEST, errorBody("the tag is not a name")};
  // Only set-tag and delete-tag reach here, so the else branch deletes. Setting a tag twice or
  // deleting one the device lacks still answers OK.
  if (path == push::kPathSetTag) {
    device->second.tags.insert(tag.get<std::string>());
    platform::log(kLogTagSet, {shortToken(token), tag});
  } else {
    device->second.tags.erase(tag.get<std::string>());
    platform::log(kLogTagDeleted, {shortToken(token), tag});
  }
  return {SOUP_STATUS_OK, okBody()};
}

PushService::Reply PushService::send(const json& request) {
  // A key counts as present even when its value is null, so {"token": null, "tag": "x"} is refused
  // as naming two targets.
  const char* targets[] = {push::kKeyToken, push::kKeyAccount, push::kKeyTag};
  const char* kind = nullptr;
  for (const char* target : targets) {
    if (!request.contains(target)) continue;
    if (kind != nullptr) return {SOUP_STATUS_BAD_REQUEST, errorBody("name one of token, account and tag")};
    kind = target;
  }
  if (kind == nullptr) return {SOUP_STATUS_BAD_REQUEST, errorBody("name one of token, account and tag")};
  const json target = request.at(kind);
  if (kind == std::string_view(push::kKeyToken) ? !isToken(target) : !isName(target)) {
    return {SOUP_STATUS_BAD_REQUEST, errorBody(std::string("the ") + kind + " is not valid")};
  }
  json notification = request.value(kKeyNotification, json());
  if (!notification.is_object()) return {SOUP_STATUS_BAD_REQUEST, errorBody("the notification is not a JSON object")};

  const std::string name = target.get<std::string>();
  std::vector<std::string> tokens;
  if (kind == std::string_view(push::kKeyToken)) {
    // A token target needs no registration: a device that is only connected still receives, while
    // account and tag targets match registered devices alone.
    if (devices_.contains(name) || connections_.contains(name)) tokens.push_back(name);
  } else {
    for (const auto& [token, device] : devices_) {
      const bool matches = kind == std::string_view(push::kKeyAccount) ? device.account == name : device.tags.contains(name);
      if (matches) tokens.push_back(token);
    }
  }
  if (tokens.empty()) return {SOUP_STATUS_NOT_FOUND, errorBody(std::string("no device for this ") + kind)};

  // With count 3 and nextMessageId_ at 5, the copies get ids 5, 6 and 7, the reply's msgid is 5,
  // and the next send starts at 8.
  const json count = request.value(kKeyCount, json(1));
  if (!count.is_number_integer() || count.get<long long>() < 1 || count.get<long long>() > kMaxCopies) {
    return {SOUP_STATUS_BAD_REQUEST, errorBody("the count is not a number from 1 to " + std::to_string(kMaxCopies))};
  }
  const long long first = nextMessageId_;
  long delivered = 0;
  long waiting = 0;
  for (long long copy = 0; copy < count.get<long long>(); ++copy) {
    const long long id = nextMessageId_++;
    // The service entry is overwritten for each copy, so each queued or sent text carries its own
    // message id.
    notification[push::kServiceEntry] = {{push::kKeyServiceId, serviceId_}, {push::kKeyMessageId, id}};
    const std::string text = platform::jsonText(notification);
    // The counts are reset for each copy, so the reply reports the delivered and waiting counts of
    // the last copy only.
    delivered = 0;
    waiting = 0;
    for (const std::string& token : tokens) {
      if (deliver(token, text)) {
        ++delivered;
        continue;
      }
      const auto device = devices_.find(token);
      // A token that is connected but has no open connection and is not registered is counted
      // neither as delivered nor as waiting.
      if (device == devices_.end()) continue;
      device->second.waiting.push_back(text);
      // The queue is capped after the push: the 33rd waiting message makes the size 33, and the
      // oldest is popped back to kMaxWaitingMessages.
      if (device->second.waiting.size() > kMaxWaitingMessages) {
        device->second.waiting.pop_front();
        platform::log(kLogDropped, {shortToken(token)});
      }
      ++waiting;
    }
    platform::log(kLogSent, {static_cast<long>(id), kind, target, static_cast<long>(tokens.size()), delivered, waiting});
  }
  json reply = okBody();
  reply[push::kKeyMessageId] = first;
  reply[kKeyDevices] = tokens.size();
  reply[kKeyDelivered] = delivered;
  reply[kKeyWaiting] = waiting;
  return {SOUP_STATUS_OK, reply};
}

// Lists only registered devices. "connected" is true when the token has any entry in connections_,
// whatever that connection's state, and an empty account is shown as null.
PushService::Reply PushService::listDevices() const {
  json devices = json::array();
  for (const auto& [token, device] : devices_) {
    devices.push_back({{push::kKeyToken, token},
                       {push::kKeyAccount, device.account.empty() ? json() : json(device.account)},
                       {kKeyTags, device.tags},
                       {kKeyConnected, connections_.contains(token)}});
  }
  json reply = okBody();
  reply[kKeyDevices] = std::move(devices);
  return {SOUP_STATUS_OK, reply};
}

bool PushService::deliver(const std::string& token, const std::string& text) {
  bool sent = false;
  // One token may hold several connections; each one that is open gets the text, and those in any
  // other state are skipped.
  const auto [first, last] = connections_.equal_range(token);
  for (auto it = first; it != last; ++it) {
    if (soup_websocket_connection_get_state(it->second) != SOUP_WEBSOCKET_STATE_OPEN) continue;
    soup_websocket_connection_send_text(it->second, text.c_str());
    sent = true;
  }
  return sent;
}

void PushService::onConnection(SoupServer*, SoupServerMessage* message, const char*,
                               SoupWebsocketConnection* connection, gpointer self) {
  platform::logExceptions("push service", [&] {
    const std::string token = tokenOfQuery(message);
    // The token is wrapped in a JSON string to reuse isToken; a refused connection is closed and
    // never stored, so no handler or reference is kept for it.
    if (!isToken(json(token))) {
      platform::log(kLogRefusedConnection);
      soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "a valid token is needed");
      return;
    }
    static_cast<PushService*>(self)->connected(token, connection);
  });
}

void PushService::connected(const std::string& token, SoupWebsocketConnection* connection) {
  // The stored entry takes its own reference, which onClosed or the destructor later releases.
  connections_.emplace(token, SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection)));
  g_signal_connect(connection, "closed", G_CALLBACK(&PushService::onClosed), this);
  platform::log(kLogConnected, {shortToken(token)});
  const auto device = devices_.find(token);
  if (device == devices_.end()) return;
  // Waiting messages go to this new connection oldest first. The deque is cleared after the move
  // so the device's queue is left empty and usable for later sends.
  std::deque<std::string> waiting = std::move(device->second.waiting);
  device->second.waiting.clear();
  for (const std::string& text : waiting) soup_websocket_connection_send_text(connection, text.c_str());
}

void PushService::onClosed(SoupWebsocketConnection* connection, gpointer data) {
  auto* self = static_cast<PushService*>(data);
  // The search is by connection pointer, because the token is not passed with the signal.
  const auto entry = std::find_if(self->connections_.begin(), self->connections_.end(),
                                  [connection](const auto& open) { return open.second == connection; });
  if (entry == self->connections_.end()) return;
  platform::log(kLogDisconnected, {shortToken(entry->first)});
  // After this disconnect and the erase, a second "closed" for the same connection finds no entry
  // and returns early.
  g_signal_handlers_disconnect_by_data(connection, self);
  self->connections_.erase(entry);
  // Released on a later turn: this runs inside the connection's own signal.
  GSource* release = g_idle_source_new();
  // The idle callback does nothing; the destroy notify g_object_unref drops the reference that
  // connections_ held once the source runs and is removed.
  g_source_set_callback(release, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, connection,
                        g_object_unref);
  g_source_attach(release, g_main_context_get_thread_default());
  g_source_unref(release);
}

}  // namespace devserver
