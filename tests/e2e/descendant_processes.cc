#include "tests/e2e/descendant_processes.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

namespace e2e {
namespace {

// How often the ended children are looked for while some still run.
constexpr auto kReapInterval = std::chrono::milliseconds(10);
// The helpers end as soon as they see their parent gone; this only bounds a helper that hangs.
constexpr auto kDescendantsTimeout = std::chrono::seconds(20);

}  // namespace

bool adoptOrphanedDescendants() { return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

bool awaitDescendants(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const pid_t ended = waitpid(-1, nullptr, WNOHANG);
    if (ended > 0) continue;
    if (ended < 0 && errno == ECHILD) return true;
    if (ended < 0 && errno == EINTR) continue;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Nothing to be told about ending processes that are not our children: look again shortly.
    std::this_thread::sleep_for(kReapInterval);
  }
}

int runThenRemove(const std::filesystem::path& root, const std::function<int()>& tests) {
  if (!adoptOrphanedDescendants()) std::perror("cannot adopt the tests' helper processes");
  const pid_t supervisor = getpid();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) {
    // Ends with the supervisor, so a killed test leaves nothing running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != supervisor) _exit(1);
    const int code = tests();
    std::fflush(nullptr);
    _exit(code);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!awaitDescendants(kDescendantsTimeout)) std::fputs("helper processes of the tests are still running\n", stderr);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "the tests ended by signal %d\n", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return 1;
}

}  // namespace e2e
