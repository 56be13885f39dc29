/*
 * Each override forwards straight to the shell's own implementation, so lookups and execution
 * behave as the shell's until one of these bodies changes; the factory hands the controller these
 * subclasses in place of the shell's.
 */
#include "app/main_command_delegate.h"

namespace app {

std::shared_ptr<shell::BridgePlugin> MainCommandDelegate::getCommandInstance(const std::string& serviceName) {
  return shell::CommandDelegateImpl::getCommandInstance(serviceName);
}

std::optional<std::filesystem::path> MainCommandDelegate::pathForResource(const std::string& fileName) const {
  return shell::CommandDelegateImpl::pathForResource(fileName);
}

bool MainCommandQueue::execute(const shell::BridgeCommand& command) {
  return shell::CommandQueue::execute(command);
}

std::shared_ptr<shell::CommandDelegateImpl> MainCommandFactory::makeCommandDelegate(
    shell::WebHostViewController& controller) const {
  // The delegate receives only the controller's address, not shared ownership of it.
  return std::make_shared<MainCommandDelegate>(&controller);
}

std::shared_ptr<shell::CommandQueue> MainCommandFactory::makeCommandQueue(
    std::weak_ptr<shell::CommandDelegate> commandDelegate) const {
  // The queue gets only a weak reference, which does not keep the delegate alive.
  return std::make_shared<MainCommandQueue>(std::move(commandDelegate));
}

}  // namespace app
