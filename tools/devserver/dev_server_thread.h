#pragma once

// A development server on a context thread of its own, so that a caller can send it blocking requests
// from its own thread (the unit tests do) or run it beside the application's main loop (the
// in-process end-to-end tests do).

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/context_thread.h"

namespace devserver {

class DevServer;

class DevServerThread {
 public:
  // Starts serving `data` on 127.0.0.1 at `port` (0: any); nullptr with `error` set when it cannot
  // listen. Returns once the server listens.
  static std::unique_ptr<DevServerThread> start(nlohmann::json data, int port, std::string& error);
  // Stops the server on its thread, then the thread.
  ~DevServerThread();
  DevServerThread(const DevServerThread&) = delete;
  DevServerThread& operator=(const DevServerThread&) = delete;

  int port() const { return port_; }
  std::string baseURL() const;

 private:
  DevServerThread() = default;

  platform::ContextThread thread_{"devserver"};
  std::unique_ptr<DevServer> server_;  // made, used and dropped on thread_
  int port_ = 0;
};

}  // namespace devserver
