// A bridge service that only the crash test's build of the application has: its one action ends the
// process the hard way, by overflowing the main thread's stack, so that the test can see what a real
// crash after a bridge call leaves behind. It never answers.

#include <cstddef>

#include "platform/shell/bridge_command.h"
#include "platform/shell/bridge_plugin.h"
#include "platform/shell/plugin_registry.h"

namespace e2e {
namespace {

constexpr const char* kClassName = "CrashProbe";
constexpr std::size_t kFrameBytes = 4096;

// Each call keeps a frame of its own on the stack until the stack is gone. The depth comes from the
// page, so the compiler cannot bound the recursion, and the sum keeps each call from being a tail call.
[[gnu::noinline]] std::size_t descend(std::size_t depth) {
  volatile char frame[kFrameBytes];
  frame[0] = static_cast<char>(depth);
  if (depth == 0) return static_cast<std::size_t>(frame[0]);
  return descend(depth - 1) + static_cast<std::size_t>(frame[0]);
}

class CrashProbe : public shell::BridgePlugin {
 public:
  CrashProbe() { registerAction("overflowStack", &CrashProbe::overflowStack); }

  // Argument: how deep to descend (far more than the stack holds).
  void overflowStack(const shell::BridgeCommand& command) {
    const nlohmann::json depth = command.argumentAtIndex(0);
    result_ = descend(depth.is_number_unsigned() ? depth.get<std::size_t>() : 0);
  }

 private:
  std::size_t result_ = 0;
};

// Registered before the application registers its own services: the test's bundle maps the service
// "CrashProbe" to this class.
[[maybe_unused]] const bool registered = [] {
  shell::PluginRegistry::shared().registerClass<CrashProbe>(kClassName);
  return true;
}();

}  // namespace
}  // namespace e2e
