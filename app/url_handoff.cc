#include "app/url_handoff.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"

namespace app {
namespace {

constexpr const char* kSocketName = "hybridapp.sock";
// A URL longer than this is not one a link hands over; the rest is dropped with the connection.
constexpr gsize kMaxURLLength = 64 * 1024;

using platform::GObjectPtr;
using platform::GErrorPtr;

// One connection's read of its URL line: chunks are read until a line break, the end of the stream, or
// more than a URL can be, so a sender cannot make the application hold more than that.
struct Reader {
  URLHandoff::Receiver receiver;
  GObjectPtr<GSocketConnection> connection;
  std::string line;

  static constexpr gsize kChunk = 4096;

  void readMore() {
    g_input_stream_read_bytes_async(g_io_stream_get_input_stream(G_IO_STREAM(connection.get())), kChunk,
                                    G_PRIORITY_DEFAULT, nullptr, &Reader::gotBytes, this);
  }

  static void gotBytes(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<Reader*>(data);
    GError* rawError = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &rawError);
    GErrorPtr error(rawError);
    gsize size = 0;
    const auto* chunk = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    self->line.append(chunk ? chunk : "", size);
    if (bytes) g_bytes_unref(bytes);
    const auto end = self->line.find('\n');
    const bool more = !error && size > 0 && end == std::string::npos && self->line.size() <= kMaxURLLength;
    if (more) {
      self->readMore();
      return;
    }
    std::unique_ptr<Reader> done(self);
    if (end != std::string::npos) done->line.resize(end);
    if (!error && !done->line.empty() && done->line.size() <= kMaxURLLength) done->receiver(done->line);
  }
};

}  // namespace

struct URLHandoff::Impl {
  GObjectPtr<GSocketService> service;
  Receiver receiver;
  std::filesystem::path path;
  gulong handler = 0;
};

namespace {

gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  // Read without blocking the main loop; the pending read keeps the connection alive.
  auto* reader = new Reader{static_cast<URLHandoff::Impl*>(data)->receiver,
                            GObjectPtr<GSocketConnection>(G_SOCKET_CONNECTION(g_object_ref(connection))), {}};
  reader->readMore();
  return TRUE;
}

}  // namespace

std::filesystem::path URLHandoff::socketPath(const std::filesystem::path& dataDirectory) {
  return dataDirectory / kSocketName;
}

bool URLHandoff::sendToRunningInstance(const std::filesystem::path& dataDirectory, const std::string& url) {
  const std::string path = socketPath(dataDirectory).string();
  GObjectPtr<GSocketClient> client(g_socket_client_new());
  GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path.c_str()));
  GError* error = nullptr;
  GObjectPtr<GSocketConnection> connection(
      g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, &error));
  if (!connection) {
    g_clear_error(&error);
    return false;
  }
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
  const std::string line = url + "\n";
  gsize written = 0;
  const bool ok = g_output_stream_write_all(out, line.data(), line.size(), &written, nullptr, &error) &&
                  g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, &error);
  if (!ok) {
    platform::log("could not hand the URL to the running application: %@", {error ? error->message : ""});
    g_clear_error(&error);
  }
  return ok;
}

bool URLHandoff::listen(const std::filesystem::path& dataDirectory, Receiver receiver) {
  auto impl = std::make_unique<Impl>();
  impl->receiver = std::move(receiver);
  impl->path = socketPath(dataDirectory);
  std::error_code ignored;
  // A socket file left by an application that did not end cleanly: nobody answers on it.
  if (std::filesystem::exists(impl->path, ignored) && !sendToRunningInstance(dataDirectory, "")) {
    std::filesystem::remove(impl->path, ignored);
  }
  impl->service.reset(g_socket_service_new());
  GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(impl->path.c_str()));
  GError* error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(impl->service.get()), address.get(),
                                     G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr,
                                     &error)) {
    platform::log("cannot receive URLs from later starts: %@", {error->message});
    g_clear_error(&error);
    return false;
  }
  // Only this user may hand URLs to the application.
  std::filesystem::permissions(impl->path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               ignored);
  impl->handler = g_signal_connect(impl->service.get(), "incoming", G_CALLBACK(onIncoming), impl.get());
  g_socket_service_start(impl->service.get());
  impl_ = std::move(impl);
  return true;
}

URLHandoff::URLHandoff() = default;

URLHandoff::~URLHandoff() {
  if (!impl_) return;
  g_signal_handler_disconnect(impl_->service.get(), impl_->handler);
  g_socket_service_stop(impl_->service.get());
  g_socket_listener_close(G_SOCKET_LISTENER(impl_->service.get()));
  std::error_code ignored;
  std::filesystem::remove(impl_->path, ignored);
}

}  // namespace app
