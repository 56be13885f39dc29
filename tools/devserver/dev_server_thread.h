#pragma once

// A development server on a thread of its own with its own main context, so that a caller can send it
// blocking requests from its own thread (the unit tests do).

#include <memory>
#include <string>
#include <thread>

#include <glib.h>
#include <nlohmann/json.hpp>

namespace devserver {

class DevServerThread {
 public:
  // Starts serving `data` on 127.0.0.1 at `port` (0: any); nullptr with `error` set when it cannot
  // listen. Returns once the server listens.
  static std::unique_ptr<DevServerThread> start(nlohmann::json data, int port, std::string& error);
  // Stops the server and joins its thread.
  ~DevServerThread();
  DevServerThread(const DevServerThread&) = delete;
  DevServerThread& operator=(const DevServerThread&) = delete;

  int port() const { return port_; }
  std::string baseURL() const;

 private:
  DevServerThread();

  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace devserver
