// The shell's plugin container: one object of each service class, attached before it is initialised,
// and hooks that reach every service even when one of them throws.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/foundation/log.h"
#include "platform/shell/plugin_container.h"
#include "platform/shell/plugin_registry.h"
#include "shell_test_support.h"

using namespace shell;

namespace {

// Throws from every hook; while it initialises, it looks itself up through the container.
class ThrowingPlugin : public BridgePlugin {
 public:
  // Static so that the plugin, which the container builds from its registered class, can reach the
  // fixture's container; SetUp sets it and TearDown clears it so no later test sees a pointer to a
  // destroyed fixture.
  static inline PluginContainer* container = nullptr;
  // Keeps what the lookup from inside pluginInitialize returned, so the test can check that the
  // object is already in the container before its initialisation ends; TearDown resets it because
  // the static outlives each test.
  static inline std::shared_ptr<BridgePlugin> foundWhileInitialising;
  void pluginInitialize() override {
    // Looks itself up under a name that differs from the map key "throwing" only in case; the test
    // expects this to return the object now being initialised rather than build a second one.
    foundWhileInitialising = container->getCommandInstance("Throwing");
    throw std::runtime_error("no network");
  }
  void onReset() override { throw std::runtime_error("reset"); }
  // Throws a value that is not a std::exception, so the logged message has no what() text and
  // reads "an unknown exception" instead.
  void onMemoryWarning() override { throw 42; }
};

class ShellPluginContainer : public testing::Test {
 protected:
  void SetUp() override {
    shelltest::events().clear();
    // The shared registry is global state, so TearDown unregisters both classes again.
    PluginRegistry::shared().registerClass<shelltest::RecordingPlugin>("RecordingPlugin");
    PluginRegistry::shared().registerClass<ThrowingPlugin>("ThrowingPlugin");
    // Two names lead to RecordingPlugin to show they resolve to one object; "missing" names a
    // class never registered, so its lookup yields nullptr.
    container.setPluginsMap({{"early", "RecordingPlugin"},
                             {"alias", "RecordingPlugin"},
                             {"throwing", "ThrowingPlugin"},
                             {"missing", "NotRegistered"}});
    ThrowingPlugin::container = &container;
  }
  void TearDown() override {
    ThrowingPlugin::container = nullptr;
    ThrowingPlugin::foundWhileInitialising.reset();
    PluginRegistry::shared().unregisterClass("RecordingPlugin");
    PluginRegistry::shared().unregisterClass("ThrowingPlugin");
  }

  std::vector<BridgePlugin*> attached;
  // Records each attached plugin and pushes "attach" into the shared event list, so its order
  // against "pluginInitialize" can be checked.
  PluginContainer container{[this](BridgePlugin& plugin) {
    attached.push_back(&plugin);
    shelltest::events().push_back("attach");
  }};
};

TEST_F(ShellPluginContainer, OneObjectOfEachClassAttachedBeforeItIsInitialised) {
  // "EARLY" finds the map key "early", so names are matched without regard to case.
  const auto early = container.getCommandInstance("EARLY");
  ASSERT_TRUE(early);
  EXPECT_EQ(container.getCommandInstance("alias"), early);
  // Only one attach although two names were looked up: the second lookup returns the object
  // already made.
  EXPECT_EQ(attached, std::vector<BridgePlugin*>{early.get()});
  EXPECT_EQ(shelltest::events(), (std::vector<std::string>{"attach", "pluginInitialize"}));

  platform::LogCapture log;
  EXPECT_EQ(container.getCommandInstance("missing"), nullptr);
  EXPECT_EQ(container.getCommandInstance("unmapped"), nullptr);
  // One log line for each failed lookup: one for the unregistered class and one for the name
  // absent from the map.
  EXPECT_EQ(log.lines().size(), 2u);
  // Failed lookups add nothing, so only the single RecordingPlugin object is held.
  EXPECT_EQ(container.pluginObjects().size(), 1u);
}

TEST_F(ShellPluginContainer, AThrowingServiceIsKeptAndTheOthersStillGetTheirHooks) {
  platform::LogCapture log;
  const auto throwing = container.getCommandInstance("Throwing");
  ASSERT_TRUE(throwing) << "a service that fails to initialise is still the one object of its class";
  EXPECT_EQ(ThrowingPlugin::foundWhileInitialising, throwing);
  // The line names the class and the hook and ends with the exception's what() text.
  EXPECT_TRUE(log.contains("ERROR: Plugin class 'ThrowingPlugin' in pluginInitialize failed: no network"));
  const auto early = std::dynamic_pointer_cast<shelltest::RecordingPlugin>(container.getCommandInstance("early"));

  shelltest::events().clear();
  // forEach catches and logs per plugin, so RecordingPlugin still gets each hook while
  // ThrowingPlugin throws; the name passed in is the hook named in the log line.
  container.forEach("onReset", [](BridgePlugin& plugin) { plugin.onReset(); });
  container.forEach("onMemoryWarning", [](BridgePlugin& plugin) { plugin.onMemoryWarning(); });
  EXPECT_EQ(shelltest::events(), (std::vector<std::string>{"onReset", "onMemoryWarning"}));
  EXPECT_TRUE(log.contains("ERROR: Plugin class 'ThrowingPlugin' in onReset failed: reset"));
  EXPECT_TRUE(log.contains("ERROR: Plugin class 'ThrowingPlugin' in onMemoryWarning failed: an unknown exception"));
  // Throwing from hooks does not drop the object: it is still found under its map key.
  EXPECT_EQ(container.getCommandInstance("throwing"), throwing);
}

}  // namespace
