/*
 * Builds the process-wide state for in-process application tests. SetUp points the data directory
 * at the given root, loads the development data, starts the server, points the bundle's settings
 * at it, installs the GTK face and registers services. The data and URL are kept in file statics
 * so the static accessors can serve them. runApplicationTests makes the temporary root, lets the
 * caller prepare it, then runs every test with this environment and removes the root.
 */
#include "tests/e2e/app_environment.h"

#include <glib.h>

#include <cstdio>

#include "app/plugin_classes.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/settings.h"
#include "platform/gtk/gtk_face.h"
#include "platform/share/share_library.h"
#include "tests/e2e/descendant_processes.h"
#include "tools/devserver/dev_data.h"
#include "tools/devserver/dev_server_thread.h"

namespace e2e {
namespace {

// Filled by SetUp; until then devData() and serverURL() return empty values.
nlohmann::json loadedData;
std::string loadedServerURL;

}  // namespace

AppEnvironment::AppEnvironment(std::filesystem::path root) : root_(std::move(root)) {}
AppEnvironment::~AppEnvironment() = default;

void AppEnvironment::SetUp() {
  platform::AppDirectories::setRoot(root_);

  std::string error;
  std::optional<nlohmann::json> data = devserver::loadDevData(HYBRIDAPP_TEST_DEV_DATA, error);
  // A failed ASSERT returns from SetUp, so later steps, the face among them, never run.
  ASSERT_TRUE(data) << error;
  loadedData = *data;
  server_ = devserver::DevServerThread::start(loadedData, 0, error);
  ASSERT_TRUE(server_) << error;
  loadedServerURL = server_->baseURL();

  platform::Bundle::setMainBundlePath(HYBRIDAPP_TEST_BUNDLE);
  platform::Settings::shared().load();
  // The server's URL is only known once it has started, so it goes in after the settings load.
  platform::Settings::shared().setOverride(platform::kSettingAppServerURL, loadedServerURL);

  ASSERT_TRUE(platform::gtk::installFace(nullptr, nullptr)) << "no display: run under xvfb-run";
  app::registerPluginClasses();
  share::ShareLibrary::installOpenURLHook();
}

void AppEnvironment::TearDown() { server_.reset(); }

const nlohmann::json& AppEnvironment::devData() { return loadedData; }
std::string AppEnvironment::serverURL() { return loadedServerURL; }

int runApplicationTests(const char* pattern,
                        const std::function<std::filesystem::path(const std::filesystem::path& root)>& prepare) {
  gchar* dir = g_dir_make_tmp(pattern, nullptr);
  if (!dir) {
    std::fputs("cannot make a temporary directory\n", stderr);
    return 1;
  }
  const std::filesystem::path root = dir;
  // The path holds its own copy, so GLib's string is freed here.
  g_free(dir);
  return runThenRemove(root, [&root, &prepare] {
    const std::filesystem::path appRoot = prepare(root);
    platform::adoptMainThread();
    // Google Test takes ownership of the environment and deletes it.
    testing::AddGlobalTestEnvironment(new AppEnvironment(appRoot));
    return RUN_ALL_TESTS();
  });
}

}  // namespace e2e
