#pragma once

// Command delegate and command queue of the application's own: they change nothing of the shell's
// and are the place to adjust the look-ups and the execution of commands. The root view controller
// makes them through MainCommandFactory.

#include "platform/shell/command_delegate_impl.h"
#include "platform/shell/command_queue.h"
#include "platform/shell/web_host_view_controller.h"

namespace app {

class MainCommandDelegate : public shell::CommandDelegateImpl {
 public:
  using shell::CommandDelegateImpl::CommandDelegateImpl;
  std::shared_ptr<shell::BridgePlugin> getCommandInstance(const std::string& serviceName) override;
  std::optional<std::filesystem::path> pathForResource(const std::string& fileName) const override;
};

class MainCommandQueue : public shell::CommandQueue {
 public:
  using shell::CommandQueue::CommandQueue;
  bool execute(const shell::BridgeCommand& command) override;
};

// Makes a MainCommandDelegate and a MainCommandQueue for a shell view controller.
class MainCommandFactory : public shell::WebHostViewController::CommandFactory {
 public:
  std::shared_ptr<shell::CommandDelegateImpl> makeCommandDelegate(
      shell::WebHostViewController& controller) const override;
  std::shared_ptr<shell::CommandQueue> makeCommandQueue(
      std::weak_ptr<shell::CommandDelegate> commandDelegate) const override;
};

}  // namespace app
