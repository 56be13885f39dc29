#include "tests/e2e/app_environment.h"

#include "app/plugin_classes.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/settings.h"
#include "platform/gtk/gtk_face.h"
#include "platform/share/share_library.h"
#include "tools/devserver/dev_data.h"
#include "tools/devserver/dev_server_thread.h"

namespace e2e {
namespace {

nlohmann::json loadedData;
std::string loadedServerURL;

}  // namespace

AppEnvironment::AppEnvironment(std::filesystem::path root) : root_(std::move(root)) {}
AppEnvironment::~AppEnvironment() = default;

void AppEnvironment::SetUp() {
  platform::AppDirectories::setRoot(root_);

  std::string error;
  std::optional<nlohmann::json> data = devserver::loadDevData(HYBRIDAPP_TEST_DEV_DATA, error);
  ASSERT_TRUE(data) << error;
  loadedData = *data;
  server_ = devserver::DevServerThread::start(loadedData, 0, error);
  ASSERT_TRUE(server_) << error;
  loadedServerURL = server_->baseURL();

  platform::Bundle::setMainBundlePath(HYBRIDAPP_TEST_BUNDLE);
  platform::Settings::shared().load();
  platform::Settings::shared().setOverride(platform::kSettingAppServerURL, loadedServerURL);

  ASSERT_TRUE(platform::gtk::installFace(nullptr, nullptr)) << "no display: run under xvfb-run";
  app::registerPluginClasses();
  share::ShareLibrary::installOpenURLHook();
}

void AppEnvironment::TearDown() { server_.reset(); }

const nlohmann::json& AppEnvironment::devData() { return loadedData; }
std::string AppEnvironment::serverURL() { return loadedServerURL; }

}  // namespace e2e
