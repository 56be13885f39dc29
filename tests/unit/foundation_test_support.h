#pragma once

// What the foundation tests share: a temporary directory that goes with the test and a scoped
// environment variable (both from tests/support), a loopback HTTP server on its own thread, and a
// one-shot result that a completion on another thread fills in.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <libsoup/soup.h>

#include "platform/foundation/context_thread.h"
#include "tests/support/temp_directory.h"

namespace foundation_test {

using testsupport::ScopedEnvironment;
using testsupport::TempDirectory;

// An HTTP server on 127.0.0.1 at a free port, answering from its own thread and main context.
class LoopbackServer {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;
  struct Reply {
    Reply(unsigned s = 200, std::string b = "", Headers h = {}) : status(s), body(std::move(b)), headers(std::move(h)) {}
    // The request is held until the server stops.
    static Reply never() {
      Reply reply;
      reply.neverAnswer = true;
      return reply;
    }
    unsigned status;
    std::string body;
    Headers headers;
    bool neverAnswer = false;
  };
  struct Seen {
    std::string method;
    std::string path;
    std::string body;
    std::string cookie;  // the Cookie request header, "" when none
  };

  LoopbackServer() {
    thread_.performAndWait([this] { listen(); });
  }

  ~LoopbackServer() {
    thread_.quit([this] { stop(); });
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void route(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(reply);
  }
  // Answers with `reply` every request held so far (Reply::never), and holds no more of them.
  void answerHeld(const Reply& reply) {
    thread_.performAndWait([&] {
      for (SoupServerMessage* held : held_) {
        respond(held, reply);
        soup_server_message_unpause(held);
        g_object_unref(held);
      }
      held_.clear();
    });
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<Seen> requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  int hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const Seen& s : seen_) count += s.path == path ? 1 : 0;
    return count;
  }

 private:
  // On the server's thread.
  void listen() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, &LoopbackServer::handle, this, nullptr);
    GError* error = nullptr;
    if (soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      GSList* uris = soup_server_get_uris(server_);
      if (uris) port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    } else {
      g_error_free(error);
    }
  }

  void stop() {
    soup_server_disconnect(server_);
    for (SoupServerMessage* held : held_) g_object_unref(held);
    g_object_unref(server_);
  }

  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<LoopbackServer*>(data);
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    const char* cookie = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Cookie");
    Reply reply;
    {
      std::lock_guard lock(self->mutex_);
      self->seen_.push_back({soup_server_message_get_method(message), path,
                             std::string(body->data ? body->data : "", static_cast<std::size_t>(body->length)),
                             cookie ? cookie : ""});
      auto it = self->routes_.find(path);
      if (it == self->routes_.end()) {
        reply.status = 404;
      } else {
        reply = it->second;
      }
    }
    if (reply.neverAnswer) {
      soup_server_message_pause(message);
      self->held_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
      return;
    }
    respond(message, reply);
  }

  static void respond(SoupServerMessage* message, const Reply& reply) {
    for (const auto& [name, value] : reply.headers) {
      soup_message_headers_append(soup_server_message_get_response_headers(message), name.c_str(), value.c_str());
    }
    soup_server_message_set_status(message, reply.status, nullptr);
    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
  }

  platform::ContextThread thread_{"loopback"};
  SoupServer* server_ = nullptr;  // server thread only
  unsigned port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Reply> routes_;
  std::vector<Seen> seen_;
  std::vector<SoupServerMessage*> held_;  // server thread only
};

// A value that another thread sets once and the test waits for.
template <typename T>
class Eventually {
 public:
  void set(T value) {
    std::lock_guard lock(mutex_);
    values_.push_back(std::move(value));
    changed_.notify_all();
  }
  std::optional<T> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return !values_.empty(); })) return std::nullopt;
    return values_.front();
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return values_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<T> values_;
};

}  // namespace foundation_test
