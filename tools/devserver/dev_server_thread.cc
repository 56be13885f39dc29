/*
 * Builds a DevServer on the object's own context thread and blocks until listen() returns there,
 * copying out the port. The destructor drops the server on that same thread before the thread
 * quits, so the server is made and destroyed only on its thread.
 */
#include "tools/devserver/dev_server_thread.h"

#include "tools/devserver/dev_server.h"

namespace devserver {

std::unique_ptr<DevServerThread> DevServerThread::start(nlohmann::json data, int port, std::string& error) {
  std::unique_ptr<DevServerThread> self(new DevServerThread());
  bool listening = false;
  self->thread_.performAndWait([&, raw = self.get()] {
    raw->server_ = std::make_unique<DevServer>(std::move(data));
    listening = raw->server_->listen(port, error);
    raw->port_ = raw->server_->port();
  });
  if (!listening) return nullptr;
  return self;
}

DevServerThread::~DevServerThread() {
  thread_.quit([this] { server_.reset(); });
}

std::string DevServerThread::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace devserver
