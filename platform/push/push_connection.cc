/*
 * Keeps one WebSocket to the push service open on the main loop, tries again after a doubling
 * delay when it fails, and feeds each text message through a bounded queue to the message handler.
 * PushConnection only forwards to a shared State. open() stops any earlier attempt, stores the
 * address and calls connect(), whose asynchronous handshake ends in onConnected, which either
 * attaches the signal handlers or schedules retryLater. Each libsoup callback carries a Ticket
 * that names the State weakly, together with the generation it was made for; stop() raises the
 * generation, so late callbacks from an earlier open() find current() empty and do nothing.
 * received() queues messages, and handleWaiting() drains them in time slices through handle(),
 * which parses each one and resets the backoff.
 */
#include "platform/push/push_connection.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include <libsoup/soup.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/push/bounded_json.h"
#include "platform/push/push_protocol.h"
#include "platform/push/push_settings.h"

namespace push {
namespace {

constexpr const char* kLogConnected = "push: connected to the push service at %@";
constexpr const char* kLogUnreachable = "push: cannot connect to the push service at %@ (%@); trying again in %ld ms";
constexpr const char* kLogClosed = "push: the connection to the push service at %@ closed (code %ld); trying again in %ld ms";
constexpr const char* kLogBadAddress = "push: the push service address %@ is not a URL; no connection is made";
constexpr const char* kLogIgnoredMessage = "push: a message from the push service was ignored: %@";
constexpr const char* kLogMessage = "push: message from the push service: %@";
constexpr const char* kNotText = "not a text message";
constexpr const char* kLogDropped =
    "push: messages from the push service arrive faster than they can be handled; more than %ld bytes wait, so "
    "later ones are dropped until they have been handled";
// Pings keep the connection alive through anything between the two ends that drops idle connections.
constexpr guint kKeepaliveSeconds = 30;

}  // namespace

// Held by shared_ptr so that tickets and dispatched lambdas can refer to it weakly; a callback
// that fires after the State is gone finds its weak pointer expired and does nothing.
struct PushConnection::State : std::enable_shared_from_this<State> {
  // What a libsoup callback or signal gets: the state it belongs to, and which open() it serves.
  struct Ticket {
    std::weak_ptr<State> state;
    // Compared with State::generation in current(); the two are equal only while no stop() has run
    // since the ticket was made.
    std::uint64_t generation;
  };

  // The backoff begins at delays.first, and retryLater doubles nextDelay from there.
  State(ReconnectDelays d, MessageHandler h) : delays(d), handler(std::move(h)), nextDelay(d.first) {}
  ~State() { stop(); }

  void connect();
  void attach(platform::GObjectPtr<SoupWebsocketConnection> opened);
  void detach();
  void retryLater(const char* format, const platform::LogArg& detail);
  void received(SoupWebsocketDataType type, GBytes* message);
  // Handles the messages that wait, in order, for one slice of the main loop at most, and leaves the
  // rest for a later turn.
  void handleWaiting();
  void handle(const platform::GBytesPtr& message);
  void stop();

  static void onConnected(GObject* source, GAsyncResult* result, gpointer data);
  static void onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data);
  static void onClosed(SoupWebsocketConnection* connection, gpointer data);
  // Destroy notify of a signal closure: frees the Ticket of a handler once that handler is
  // disconnected or its connection is finalised.
  static void freeTicket(gpointer data, GClosure*) { delete static_cast<Ticket*>(data); }
  // The state of a ticket when it still serves the current open().
  static std::shared_ptr<State> current(const Ticket& ticket) {
    auto state = ticket.state.lock();
    // Example: a ticket made at generation 3, after a close() has raised the generation to 4,
    // yields nullptr.
    return state && state->generation == ticket.generation ? state : nullptr;
  }

  ReconnectDelays delays;
  MessageHandler handler;
  // The wait before the next retry. Each retryLater doubles it up to delays.longest; a valid
  // message, a connection that stood long enough, or stop() resets it to delays.first.
  std::chrono::milliseconds nextDelay;
  // Set in attach(); onClosed compares the connection's lifetime with delays.stable.
  std::chrono::steady_clock::time_point connectedAt;
  std::string url;
  // Raised by every stop(); any ticket made before that becomes stale.
  std::uint64_t generation = 0;
  platform::GObjectPtr<SoupSession> session{soup_session_new()};
  // Non-null only while a handshake is in flight; the retry timer relies on this to avoid starting
  // a second one.
  platform::GObjectPtr<GCancellable> cancellable;
  platform::GObjectPtr<SoupWebsocketConnection> connection;
  // Kept so that detach() can disconnect exactly these two handlers.
  gulong messageHandler = 0;
  gulong closedHandler = 0;
  // Messages that arrived and wait to be handled, and their size together.
  std::deque<platform::GBytesPtr> waiting;
  std::size_t waitingBytes = 0;
  // True while a handleWaiting() call is queued on the main queue, so a burst of messages
  // schedules only one.
  bool handlingScheduled = false;
  // Whether messages were dropped since the waiting ones last fitted, so that one line says so.
  bool dropping = false;
};

// Starts the asynchronous handshake to url. An address that libsoup cannot turn into a message is
// logged once and stops here, with no retry and with cancellable left empty.
void PushConnection::State::connect() {
  platform::GObjectPtr<SoupMessage> message(soup_message_new(SOUP_METHOD_GET, url.c_str()));
  if (!message) {
    platform::log(kLogBadAddress, {url});
    return;
  }
  // A fresh cancellable for each attempt lets stop() abort exactly this handshake.
  cancellable.reset(g_cancellable_new());
  // The Ticket passes to onConnected, which takes ownership of it.
  soup_session_websocket_connect_async(session.get(), message.get(), nullptr, nullptr, G_PRIORITY_DEFAULT,
                                       cancellable.get(), &State::onConnected,
                                       new Ticket{weak_from_this(), generation});
}

void PushConnection::State::onConnected(GObject* source, GAsyncResult* result, gpointer data) {
  // Taking ownership first frees the Ticket on every return path.
  const std::unique_ptr<Ticket> ticket(static_cast<Ticket*>(data));
  GError* rawError = nullptr;
  platform::GObjectPtr<SoupWebsocketConnection> opened(
      soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &rawError));
  const platform::GErrorPtr error(rawError);
  platform::logExceptions("the push connection", [&] {
    const auto state = current(*ticket);
    if (!state) return;  // closed or moved meanwhile; an opened connection goes with `opened`
    // Clearing cancellable marks the handshake as over, which allows a later retry timer to
    // connect.
    state->cancellable.reset();
    if (!opened) {
      state->retryLater(kLogUnreachable, error ? error->message : "no reason given");
      return;
    }
    state->attach(std::move(opened));
  });
}

// Each signal gets its own Ticket, freed by freeTicket when its handler goes, so the two tickets
// are never shared.
void PushConnection::State::attach(platform::GObjectPtr<SoupWebsocketConnection> opened) {
  connection = std::move(opened);
  soup_websocket_connection_set_max_incoming_payload_size(connection.get(), kMaxMessageBytes);
  soup_websocket_connection_set_keepalive_interval(connection.get(), kKeepaliveSeconds);
  messageHandler = g_signal_connect_data(connection.get(), "message", G_CALLBACK(&State::onMessage),
                                         new Ticket{weak_from_this(), generation}, &State::freeTicket,
                                         GConnectFlags{});
  closedHandler = g_signal_connect_data(connection.get(), "closed", G_CALLBACK(&State::onClosed),
                                        new Ticket{weak_from_this(), generation}, &State::freeTicket,
                                        GConnectFlags{});
  // The start of the time that onClosed measures against delays.stable.
  connectedAt = std::chrono::steady_clock::now();
  platform::log(kLogConnected, {url});
}

// Disconnects both handlers before it lets go of the connection, so no later signal reaches this
// State; it does nothing when no connection is held.
void PushConnection::State::detach() {
  if (!connection) return;
  g_signal_handler_disconnect(connection.get(), messageHandler);
  g_signal_handler_disconnect(connection.get(), closedHandler);
  messageHandler = closedHandler = 0;
  // Released on a later turn: this may run inside one of the connection's own signals.
  platform::dispatchAsyncMain([released = std::shared_ptr<SoupWebsocketConnection>(
                                   connection.release(), platform::GObjectUnref())] {});
}

// Logs the delay it uses now and doubles the next one, capped at delays.longest. With the defaults
// the waits run 1000, 2000, 4000 … 32000, 60000, 60000 ms.
void PushConnection::State::retryLater(const char* format, const platform::LogArg& detail) {
  const std::chrono::milliseconds delay = nextDelay;
  nextDelay = std::min(nextDelay * 2, delays.longest);
  platform::log(format, {url, detail, static_cast<long>(delay.count())});
  // The ticket is checked when the timer fires: a stop() in between, a connection already held, or
  // a handshake already in flight each cancel this retry.
  platform::dispatchAfterMain(delay, [ticket = Ticket{weak_from_this(), generation}] {
    const auto state = current(ticket);
    if (state && !state->connection && !state->cancellable) state->connect();
  });
}

// Checks only that the State still lives, not its generation; detach() disconnects this handler
// before the connection is dropped.
void PushConnection::State::onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
  platform::logExceptions("a message from the push service", [&] {
    if (const auto state = static_cast<Ticket*>(data)->state.lock()) {
      state->received(static_cast<SoupWebsocketDataType>(type), message);
    }
  });
}

void PushConnection::State::received(SoupWebsocketDataType type, GBytes* message) {
  // Binary frames are ignored, with a log line for each.
  if (type != SOUP_WEBSOCKET_DATA_TEXT) {
    platform::log(kLogIgnoredMessage, {kNotText});
    return;
  }
  // Only queued here: a burst of messages is read and handled in slices, so that the window keeps
  // answering its user, and what waits is bounded.
  const std::size_t size = g_bytes_get_size(message);
  // Example: with 16 MiB less 10 bytes waiting, a 20-byte message is dropped. Only the first drop
  // is logged until the queue has emptied.
  if (waitingBytes + size > kMaxWaitingMessageBytes) {
    if (!dropping) platform::log(kLogDropped, {static_cast<long>(kMaxWaitingMessageBytes)});
    dropping = true;
    return;
  }
  // Takes its own reference so the bytes outlive the signal emission.
  waiting.emplace_back(g_bytes_ref(message));
  waitingBytes += size;
  // One scheduled drain serves every message that arrives before it runs.
  if (handlingScheduled) return;
  handlingScheduled = true;
  // A message that arrived is delivered even when the connection closes before its turn comes.
  platform::dispatchAsyncMain([weak = weak_from_this()] {
    if (const auto state = weak.lock()) state->handleWaiting();
  });
}

void PushConnection::State::handleWaiting() {
  handlingScheduled = false;
  const auto start = std::chrono::steady_clock::now();
  // At least one message is handled on each turn, because the clock has barely moved at the first
  // check. Handling goes on while less than kHandlingSlice has passed, so a slow handler can run
  // past the slice by its own duration.
  while (!waiting.empty() && std::chrono::steady_clock::now() - start < kHandlingSlice) {
    const platform::GBytesPtr message = std::move(waiting.front());
    waiting.pop_front();
    waitingBytes -= g_bytes_get_size(message.get());
    // An exception from one message is logged and does not stop the rest.
    platform::logExceptions("a message from the push service", [&] { handle(message); });
  }
  // Only an emptied queue clears dropping, so the next drop is logged again.
  if (waiting.empty()) {
    dropping = false;
    return;
  }
  // The messages left over get another turn, which lets other main-loop events run in between.
  handlingScheduled = true;
  platform::dispatchAsyncMain([weak = weak_from_this()] {
    if (const auto state = weak.lock()) state->handleWaiting();
  });
}

void PushConnection::State::handle(const platform::GBytesPtr& message) {
  gsize size = 0;
  const char* bytes = static_cast<const char*>(g_bytes_get_data(message.get(), &size));
  std::string problem;
  std::optional<nlohmann::json> userInfo =
      parseBoundedJSONObject(std::string_view(bytes != nullptr ? bytes : "", size), kMaxMessageBytes, kMaxNesting, problem);
  if (!userInfo) {
    platform::log(kLogIgnoredMessage, {problem});
    return;
  }
  debugLog(kLogMessage, {*userInfo});
  // A valid message shows the service works: the next loss of the connection starts the delays anew.
  nextDelay = delays.first;
  // The handler may be empty; valid messages then only reset the backoff.
  if (handler) handler(*userInfo);
}

void PushConnection::State::onClosed(SoupWebsocketConnection* connection, gpointer data) {
  platform::logExceptions("the push connection", [&] {
    const auto state = current(*static_cast<Ticket*>(data));
    // Ignored unless the ticket is current and the closing connection is the one held, so a close
    // after stop() or from an earlier connection changes nothing.
    if (!state || state->connection.get() != connection) return;
    const long code = soup_websocket_connection_get_close_code(connection);
    // Example: with stable at 30000 ms, a connection closed after 45 s starts the retries again at
    // 1000 ms, while one closed after 2 s keeps the doubled delay.
    if (std::chrono::steady_clock::now() - state->connectedAt >= state->delays.stable) {
      state->nextDelay = state->delays.first;
    }
    // Detached before retryLater, so its timer finds no connection and may connect.
    state->detach();
    state->retryLater(kLogClosed, code);
  });
}

void PushConnection::State::stop() {
  // Raising the generation first makes every outstanding ticket stale, including the handshake
  // callback cancelled just below and any pending retry timer.
  ++generation;
  if (cancellable) {
    g_cancellable_cancel(cancellable.get());
    cancellable.reset();
  }
  // Only an open socket is closed with a close frame; one that is already closing or closed is
  // just detached.
  if (connection && soup_websocket_connection_get_state(connection.get()) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_close(connection.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
  }
  detach();
  // An empty url lets a later open() with the former address connect again, because open() skips
  // only an unchanged address.
  url.clear();
  nextDelay = delays.first;
}

PushConnection::PushConnection(ReconnectDelays delays, MessageHandler handler)
    : state_(std::make_shared<State>(delays, std::move(handler))) {}

// Stops before state_ is released. State's destructor calls stop() again, which does no harm
// because each step checks what it holds.
PushConnection::~PushConnection() { state_->stop(); }

void PushConnection::open(const std::string& url) {
  // The same address keeps whatever is in progress: a handshake, a retry wait or a connection,
  // along with its current delay.
  if (url == state_->url) return;
  state_->stop();
  state_->url = url;
  state_->connect();
}

void PushConnection::close() { state_->stop(); }

// False during a handshake, during a retry wait, and while a held connection is closing.
bool PushConnection::isConnected() const {
  return state_->connection &&
         soup_websocket_connection_get_state(state_->connection.get()) == SOUP_WEBSOCKET_STATE_OPEN;
}

const std::string& PushConnection::url() const { return state_->url; }

}  // namespace push
