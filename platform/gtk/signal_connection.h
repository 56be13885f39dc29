#pragma once

// Signal handlers that hold what they call. A handler is a C++ callable owned by its GLib closure: the
// closure frees it (with everything it captured) once it is disconnected and no call of it is running,
// so an object a handler captures by shared pointer stays alive while a call of it runs, even when that
// call disconnects the handler or drops the object's last other owner. A handler never lets an
// exception into GLib: it is logged, and the signal gets the handler's default answer.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include <glib-object.h>

#include "platform/foundation/log.h"

namespace platform::gtk {

// Disconnects its handler when destroyed. Movable, not copyable.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {}
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = std::exchange(other.instance_, nullptr);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (instance_ && id_ && g_signal_handler_is_connected(instance_, id_)) g_signal_handler_disconnect(instance_, id_);
    instance_ = nullptr;
    id_ = 0;
  }
  explicit operator bool() const { return id_ != 0; }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

template <typename Signature>
class SignalHandler;

// A handler of a signal whose C handler takes (instance, args..., user data) and returns R.
template <typename R, typename... Args>
class SignalHandler<R(Args...)> {
 public:
  // Connects `handler` to `signal` of `instance`; the connection ends with the returned object.
  static SignalConnection connect(gpointer instance, const char* signal, std::function<R(Args...)> handler) {
    auto* owned = new SignalHandler{std::string(signal), std::move(handler)};
    const gulong id = g_signal_connect_data(instance, signal, G_CALLBACK(&SignalHandler::call), owned,
                                            &SignalHandler::destroy, GConnectFlags(0));
    return SignalConnection(instance, id);
  }

 private:
  SignalHandler(std::string signal, std::function<R(Args...)> handler)
      : signal_(std::move(signal)), handler_(std::move(handler)) {}

  static R call(gpointer /*instance*/, Args... args, gpointer data) {
    const auto* self = static_cast<const SignalHandler*>(data);
    if constexpr (std::is_void_v<R>) {
      logExceptions(self->signal_, [&] { self->handler_(args...); });
    } else {
      R answer{};
      logExceptions(self->signal_, [&] { answer = self->handler_(args...); });
      return answer;
    }
  }
  static void destroy(gpointer data, GClosure*) { delete static_cast<SignalHandler*>(data); }

  std::string signal_;
  std::function<R(Args...)> handler_;
};

template <typename Signature, typename Handler>
SignalConnection connectSignal(gpointer instance, const char* signal, Handler&& handler) {
  return SignalHandler<Signature>::connect(instance, signal, std::function<Signature>(std::forward<Handler>(handler)));
}

}  // namespace platform::gtk
