// The process entry: reads the command line, installs the GTK face, creates the application delegate
// and runs the application until it is closed.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/main_view_controller.h"
#include "app/plugin_classes.h"
#include "app/url_handoff.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/gtk/gtk_face.h"
#include "platform/push/device_token_registrar.h"
#include "platform/share/share_library.h"
#include "platform/shell/notifications.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/application.h"

#ifndef HYBRIDAPP_DEFAULT_BUNDLE
#define HYBRIDAPP_DEFAULT_BUNDLE "bundle"
#endif

namespace {

constexpr const char* kLogHandedOverURL = "opened URL handed over by a later start: %@";

// Once the start page has finished (the root view has painted its web view black), writes the window
// to `path`.
void screenshotAfterFirstPage(std::string path) {
  auto firstPage = std::make_shared<platform::Observation>();
  *firstPage = platform::NotificationCenter::defaultCenter().observe(
      shell::kPageDidLoadNotification, [firstPage, path](const platform::Notification&) {
        firstPage->reset();  // the first page only
        platform::gtk::writeScreenshot(path, [path](bool ok) {
          platform::log(ok ? "screenshot written to %@" : "could not write the screenshot to %@", {path});
        });
      });
}

}  // namespace

int main(int argc, char** argv) {
  platform::adoptMainThread();
  const app::CommandLineResult parsed =
      app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::fprintf(stderr, "hybridapp: %s\n%s", parsed.error.c_str(), app::usageText().c_str());
    return 2;
  }
  const app::CommandLine& options = *parsed.options;
  if (options.help) {
    std::fputs(app::usageText().c_str(), stdout);
    return 0;
  }

  platform::Bundle::setMainBundlePath(options.bundle.value_or(HYBRIDAPP_DEFAULT_BUNDLE));
  if (options.dataDir) platform::AppDirectories::setRoot(*options.dataDir);
  platform::Settings::shared().load();
  if (options.server) platform::Settings::shared().setOverride(platform::kSettingAppServerURL, *options.server);

  // A later start with a URL hands it to the application already running and ends.
  const std::filesystem::path dataDirectory = platform::AppDirectories::dataDirectory();
  if (options.openURL && app::URLHandoff::sendToRunningInstance(dataDirectory, *options.openURL)) return 0;

  if (!platform::gtk::installFace(&argc, &argv)) {
    std::fprintf(stderr, "hybridapp: cannot open a display (run it under Xvfb with scripts/run)\n");
    return 1;
  }
  // Registration for remote notifications answers with this data directory's device token.
  platform::Application::shared().setRemoteNotificationRegistrar(std::make_shared<push::DeviceTokenRegistrar>());
  app::registerPluginClasses();
  // The sharing library attaches itself to the delegate's open-URL callback when the delegate is set.
  share::ShareLibrary::installOpenURLHook();

  nlohmann::json launchOptions = nlohmann::json::object();
  if (options.openURL) launchOptions[platform::kLaunchOptionsURLKey] = *options.openURL;

  std::shared_ptr<app::AppDelegate> delegate = app::AppDelegate::create();
  platform::Application::shared().launch(delegate, launchOptions);

  app::URLHandoff handoff;
  handoff.listen(dataDirectory, [](const std::string& url) {
    const std::optional<platform::URL> opened = platform::URL::parse(url);
    if (!opened) {
      platform::log("ignored a handed-over URL that is not one: %@", {url});
      return;
    }
    platform::log(kLogHandedOverURL, {opened->absoluteString()});
    platform::Application::shared().deliverOpenURL(opened, "", nullptr);
  });

  if (options.screenshot) screenshotAfterFirstPage(*options.screenshot);
  if (options.exitAfterSeconds) {
    platform::dispatchAfterMain(std::chrono::milliseconds(static_cast<long>(*options.exitAfterSeconds * 1000)),
                                [] { platform::gtk::quitMainLoop(); });
  }
  platform::gtk::runMainLoop();
  return 0;
}
