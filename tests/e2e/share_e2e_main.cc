// The entry of the tests on the desktop (sharing, the demo page): like the other application tests,
// plus a temporary user: XDG_DATA_HOME and XDG_CONFIG_HOME point into the test's temporary directory
// before GLib reads them, so that the development share client and the application's desktop entry are installed for
// that user alone, and each test process runs on a session bus of its own (dbus-run-session).

#include <glib.h>
#include <gtest/gtest.h>

#include "tests/e2e/app_environment.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return e2e::runApplicationTests("share-e2e-XXXXXX", [](const std::filesystem::path& root) {
    for (const char* name : {"app", "data", "config"}) std::filesystem::create_directory(root / name);
    g_setenv("XDG_DATA_HOME", (root / "data").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", (root / "config").c_str(), TRUE);
    return root / "app";
  });
}
