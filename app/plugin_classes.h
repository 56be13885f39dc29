#pragma once

namespace app {

// Registers the application's bridge-service classes with the shell, under the class names that the
// configuration file maps service names to.
void registerPluginClasses();

}  // namespace app
