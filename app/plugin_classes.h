#pragma once

namespace app {

// Registers the application's bridge-service classes with the shell, under the class names that the
// configuration file maps service names to, and places the hooks that their subsystems add to the
// application delegate. Called once at start, before the delegate is created.
void registerPluginClasses();

}  // namespace app
