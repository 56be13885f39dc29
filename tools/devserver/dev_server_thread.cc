#include "tools/devserver/dev_server_thread.h"

#include <future>

#include "tools/devserver/dev_server.h"

namespace devserver {

DevServerThread::DevServerThread()
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {}

std::unique_ptr<DevServerThread> DevServerThread::start(nlohmann::json data, int port,
                                                        std::string& error) {
  std::unique_ptr<DevServerThread> self(new DevServerThread());
  std::promise<std::string> listening;  // the error text, empty once listening
  auto result = listening.get_future();
  self->thread_ = std::thread([raw = self.get(), data = std::move(data), port, &listening]() mutable {
    g_main_context_push_thread_default(raw->context_);
    {
      DevServer server(std::move(data));
      std::string listenError;
      bool ok = server.listen(port, listenError);
      raw->port_ = server.port();
      listening.set_value(ok ? std::string() : listenError);
      if (ok) g_main_loop_run(raw->loop_);
    }
    g_main_context_pop_thread_default(raw->context_);
  });
  error = result.get();
  if (!error.empty()) return nullptr;  // the thread has ended; the destructor joins it
  return self;
}

DevServerThread::~DevServerThread() {
  // An idle source rather than a plain quit: a quit that came before the loop started would be lost.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_, nullptr);
  g_source_attach(quit, context_);
  g_source_unref(quit);
  if (thread_.joinable()) thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

std::string DevServerThread::baseURL() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace devserver
