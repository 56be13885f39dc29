#include "platform/gtk/script_engine_hook.h"

#include <utility>

#include "platform/foundation/log.h"

namespace platform::gtk {
namespace {

std::function<void()>& pendingHook() {
  static std::function<void()> hook;
  return hook;
}

bool engineStarted = false;

void runPendingHook() {
  // Taken out first, so that the hook runs once even if it sets another.
  std::function<void()> hook = std::exchange(pendingHook(), nullptr);
  if (hook) logExceptions("the script engine's start-up hook", hook);
}

}  // namespace

void setScriptEngineStartedHook(std::function<void()> hook) {
  pendingHook() = std::move(hook);
  if (engineStarted) runPendingHook();
}

void scriptValueReceived() {
  if (engineStarted) return;
  engineStarted = true;
  runPendingHook();
}

}  // namespace platform::gtk
