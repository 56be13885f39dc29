// devserver --port N --data FILE.json [--port-file PATH]
//
// The development application server on loopback. Port 0 takes any free port; the port chosen is
// printed and, with --port-file, written to a file so that a script can find the server.

#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "tools/devserver/dev_data.h"
#include "tools/devserver/dev_server_thread.h"

namespace {

constexpr const char* kUsage = "usage: devserver --port N (0 = any) --data FILE.json [--port-file PATH]\n";
constexpr const char* kListening = "listening on http://127.0.0.1:%d\n";

struct Options {
  int port = -1;
  std::string dataPath;
  std::string portFile;
};

std::optional<int> parsePort(const char* text) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const char* value = argv[++i];
    if (name == "--port") {
      auto port = parsePort(value);
      if (!port) return std::nullopt;
      options.port = *port;
    } else if (name == "--data") {
      options.dataPath = value;
    } else if (name == "--port-file") {
      options.portFile = value;
    } else {
      return std::nullopt;
    }
  }
  if (options.port < 0 || options.dataPath.empty()) return std::nullopt;
  return options;
}

// Written to a temporary name and renamed, so that a reader polling for the file never sees it half
// written.
bool writePortFile(const std::string& path, int port) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << port << "\n";
    if (!file.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

gboolean quitLoop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parseOptions(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
  auto data = devserver::loadDevData(options->dataPath, error);
  if (!data) {
    std::fprintf(stderr, "devserver: %s\n", error.c_str());
    return 1;
  }

  // The server answers on its own thread; this one only waits for the signal to stop.
  std::unique_ptr<devserver::DevServerThread> server =
      devserver::DevServerThread::start(std::move(*data), options->port, error);
  if (!server) {
    std::fprintf(stderr, "devserver: cannot listen on port %d: %s\n", options->port, error.c_str());
    return 1;
  }
  std::printf(kListening, server->port());
  std::fflush(stdout);
  if (!options->portFile.empty() && !writePortFile(options->portFile, server->port())) {
    std::fprintf(stderr, "devserver: cannot write the port file %s: %s\n", options->portFile.c_str(),
                 std::strerror(errno));
    return 1;
  }

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  guint interrupt = g_unix_signal_add(SIGINT, quitLoop, loop);
  guint terminate = g_unix_signal_add(SIGTERM, quitLoop, loop);
  g_main_loop_run(loop);
  g_source_remove(interrupt);
  g_source_remove(terminate);
  g_main_loop_unref(loop);
  return 0;
}
