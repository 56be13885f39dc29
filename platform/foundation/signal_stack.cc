#include "platform/foundation/signal_stack.h"

#include <signal.h>

#include <cstddef>
#include <memory>

namespace platform {
namespace {

// Room for a handler that formats a line and calls a few functions, with a margin for the sanitizers'
// larger frames.
constexpr std::size_t kAlternateStackSize = 64 * 1024;

// The stack a thread gave itself; when the thread ends, the stack is taken out of use before it goes.
class AlternateStack {
 public:
  AlternateStack() : memory_(new char[kAlternateStackSize]) {
    stack_t stack{};
    stack.ss_sp = memory_.get();
    stack.ss_size = kAlternateStackSize;
    installed_ = sigaltstack(&stack, nullptr) == 0;
  }
  ~AlternateStack() {
    if (!installed_) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || current.ss_sp != memory_.get()) return;
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
  }
  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;

 private:
  std::unique_ptr<char[]> memory_;
  bool installed_ = false;
};

}  // namespace

void ensureAlternateSignalStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  thread_local std::unique_ptr<AlternateStack> stack;
  stack = std::make_unique<AlternateStack>();
}

}  // namespace platform
