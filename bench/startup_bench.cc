// Start-up: the wall time from spawning a program to the line that says its first page has finished,
// both programs timed to the same moment, with nothing else done on the way:
//
//  - app: the real hybridapp; it logs "first page finished loading" when its start page has finished
//    (the shell's page-did-load notification of its first page).
//  - bare: bench/bare_window, a GTK window with one WebKitWebView loading the same index.html; it prints
//    its line when the load has finished.
//
// A whole-process timing, so no Google Benchmark loop: each run is one process. Each program is timed
// cold (fresh data and cache directories) and warm (a second start on the directories its cold start
// left); one untimed pair of each comes first, so that neither pays for loading its files from disk.
// The summary gives the medians and the application's times as multiples of the bare window's.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/temp_directory.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr auto kRunTimeout = 60s;
constexpr int kDefaultRuns = 5;

// The lines each program writes once its first page has finished (the application's: app/main.cc).
constexpr const char* kAppFinishedLine = "first page finished loading";
constexpr const char* kBareFinishedLine = "bare window: load finished";
// The application quits by itself after this many seconds should the benchmark not end it.
constexpr const char* kAppExitAfterSeconds = "60";
// An address where nothing listens: the credentials request fails at once and stays on this machine.
constexpr const char* kUnusedServer = "http://127.0.0.1:9";

#ifndef HYBRIDAPP_EXECUTABLE
#define HYBRIDAPP_EXECUTABLE "hybridapp"
#endif
#ifndef BARE_WINDOW_EXECUTABLE
#define BARE_WINDOW_EXECUTABLE "bare_window"
#endif
#ifndef HYBRIDAPP_BUNDLE_DIR
#define HYBRIDAPP_BUNDLE_DIR "bundle"
#endif

struct Options {
  std::string app = HYBRIDAPP_EXECUTABLE;
  std::string bare = BARE_WINDOW_EXECUTABLE;
  std::string bundle = HYBRIDAPP_BUNDLE_DIR;
  int runs = kDefaultRuns;
};
Options options;

// Each run's directory (removed with its contents) is named after this.
constexpr const char* kScratchPrefix = "startup-bench";

// Spawns `argv` with standard output and error on a pipe, and returns the seconds until a line
// containing `marker` appeared; nothing when the program ended or the time-out passed first. The
// program is ended (SIGTERM, then SIGKILL) and reaped either way. `home` becomes its XDG data, cache
// and configuration root.
std::optional<double> timeUntilLine(const std::vector<std::string>& args, const std::string& marker,
                                    const std::filesystem::path& home) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("XDG_DATA_HOME=") || entry.starts_with("XDG_CACHE_HOME=") ||
        entry.starts_with("XDG_CONFIG_HOME=")) {
      continue;
    }
    envStrings.push_back(entry);
  }
  envStrings.push_back("XDG_DATA_HOME=" + (home / "data").string());
  envStrings.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
  envStrings.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  std::vector<char*> envp;
  for (std::string& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = args;
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);

  const auto began = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    std::fprintf(stderr, "startup_bench: cannot start %s: %s\n", argv[0], std::strerror(spawned));
    ::close(fds[0]);
    return std::nullopt;
  }

  std::optional<double> seconds;
  std::string pending;
  const auto deadline = began + kRunTimeout;
  while (!seconds) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    pollfd readable{fds[0], POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;  // the program ended
    const auto now = std::chrono::steady_clock::now();
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t newline; !seconds && (newline = pending.find('\n')) != std::string::npos;) {
      if (pending.substr(0, newline).find(marker) != std::string::npos) {
        seconds = std::chrono::duration<double>(now - began).count();
      }
      pending.erase(0, newline + 1);
    }
  }
  if (!seconds) std::fprintf(stderr, "startup_bench: %s never wrote \"%s\"; its last output: %s\n", argv[0],
                             marker.c_str(), pending.c_str());

  ::kill(pid, SIGTERM);
  const auto reapBy = std::chrono::steady_clock::now() + 5s;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > reapBy) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    ::usleep(10000);
  }
  ::close(fds[0]);
  return seconds;
}

// A cold start and a warm one, in seconds.
struct StartTimes {
  double cold = 0;
  double warm = 0;
};

// Starts the same program twice in one scratch directory: first with nothing in it, then on what the
// first start left there.
std::optional<StartTimes> coldThenWarm(const std::vector<std::string>& args, const std::string& marker,
                                       const std::filesystem::path& home) {
  const std::optional<double> cold = timeUntilLine(args, marker, home);
  if (!cold) return std::nullopt;
  const std::optional<double> warm = timeUntilLine(args, marker, home);
  if (!warm) return std::nullopt;
  return StartTimes{*cold, *warm};
}

std::optional<StartTimes> runApp() {
  const testsupport::TempDirectory scratch(kScratchPrefix);
  if (scratch.path().empty()) return std::nullopt;
  return coldThenWarm({options.app, "--bundle", options.bundle, "--data-dir", (scratch.path() / "app").string(),
                       "--server", kUnusedServer, "--exit-after", kAppExitAfterSeconds},
                      kAppFinishedLine, scratch.path());
}

std::optional<StartTimes> runBare() {
  const testsupport::TempDirectory scratch(kScratchPrefix);
  if (scratch.path().empty()) return std::nullopt;
  const std::filesystem::path page = std::filesystem::path(options.bundle) / "www" / "index.html";
  return coldThenWarm({options.bare, page.string()}, kBareFinishedLine, scratch.path());
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Reads "--app PATH", "--bare PATH", "--bundle DIR" and "--runs N" (also as --name=value).
bool parseOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      std::fprintf(stderr, "startup_bench: %s needs a value\n", arg.c_str());
      return false;
    }
    if (arg == "--app") {
      options.app = value;
    } else if (arg == "--bare") {
      options.bare = value;
    } else if (arg == "--bundle") {
      options.bundle = value;
    } else if (arg == "--runs") {
      options.runs = std::atoi(value.c_str());
      if (options.runs <= 0) {
        std::fprintf(stderr, "startup_bench: --runs needs a positive number\n");
        return false;
      }
    } else {
      std::fprintf(stderr, "startup_bench: unknown argument %s\n", arg.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!parseOptions(argc, argv)) return 2;
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    std::fprintf(stderr, "startup_bench: no display (run it under xvfb-run)\n");
    return 1;
  }

  // Brings both programs and their libraries into the page cache before anything is timed.
  if (!runApp() || !runBare()) return 1;

  // The runs alternate, and so does which program goes first in a round, so that a change in the
  // machine's load during the benchmark falls on both alike.
  std::vector<double> appCold, appWarm, bareCold, bareWarm;
  for (int round = 0; round < options.runs; ++round) {
    const bool appFirst = round % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool app = (turn == 0) == appFirst;
      const std::optional<StartTimes> times = app ? runApp() : runBare();
      if (!times) return 1;
      (app ? appCold : bareCold).push_back(times->cold);
      (app ? appWarm : bareWarm).push_back(times->warm);
      std::printf("run %d: %-4s cold %.3f s, warm %.3f s\n", round + 1, app ? "app" : "bare", times->cold, times->warm);
      std::fflush(stdout);
    }
  }

  for (const auto& [name, app, bare] : {std::tuple{"cold", &appCold, &bareCold}, std::tuple{"warm", &appWarm, &bareWarm}}) {
    const double appMedian = median(*app);
    const double bareMedian = median(*bare);
    std::printf("start to first finished page, %s: %.3f s vs bare WebKitGTK %.3f s, ratio %.2f (median of %zu runs)\n",
                name, appMedian, bareMedian, appMedian / bareMedian, app->size());
  }
  return 0;
}
