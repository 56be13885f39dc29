#pragma once

// The application on the desktop, through GApplication (a GtkApplication in the real application):
// one instance per application id on the session bus, the command line through GApplication's option
// entries, and "open": a later start with URLs hands them to the running instance and ends, and the
// running one delivers them as opened URLs. A notification payload (--push FILE) goes the same way
// as the application's "push" action: the running instance delivers it as a received remote
// notification; a start that runs itself takes it as the notification it was launched from. The
// desktop opens one of the application's notifications through its "open-notification" action, with
// the notification's identity. Without a session bus each start runs on its own.
//
// hybridapp [--bundle DIR] [--data-dir DIR] [--server URL] [--screenshot FILE] [--screenshot-delay SECONDS]
//           [--exit-after SECONDS] [--push FILE] [URL…]

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/glib_ptr.h"

namespace app {

class AppDelegate;
class MemoryWarningRelay;

// The options of one start, as its command line gave them.
struct StartOptions {
  std::optional<std::string> bundle;
  std::optional<std::string> dataDir;
  std::optional<std::string> server;
  std::optional<std::string> screenshot;
  std::optional<double> exitAfterSeconds;
  // How long after the start page the screenshot waits, so that what the page opens then shows on it.
  std::optional<double> screenshotDelaySeconds;
  std::optional<std::string> push;
  // The notification in the --push file, once read.
  std::optional<nlohmann::json> pushPayload;
};

class DesktopApplication {
 public:
  // What the face adds to the start of the running instance.
  struct Hooks {
    // Runs once in the running instance, before anything is shown (GTK has started by then in a
    // GtkApplication). False when the face cannot start; the start then ends with status 1.
    std::function<bool()> installFace;
    // Runs once the application has launched.
    std::function<void(DesktopApplication&)> didLaunch;
    // A later start without a URL: bring the application to the front.
    std::function<void()> present;
  };

  // Drives `application` (its own reference is taken), which must not run yet. `defaultBundle` is
  // the bundle without --bundle.
  DesktopApplication(GApplication* application, std::string defaultBundle, Hooks hooks);
  ~DesktopApplication();
  DesktopApplication(const DesktopApplication&) = delete;
  DesktopApplication& operator=(const DesktopApplication&) = delete;

  // Reads the command line, then either runs the application until it quits or hands the start over
  // to the running instance. Returns the process's exit status.
  int run(int argc, char** argv);
  void quit();

  GApplication* gApplication() const { return application_.get(); }
  const StartOptions& options() const { return options_; }
  // The launched delegate; nullptr before the launch and in a start that handed over.
  const std::shared_ptr<AppDelegate>& delegate() const { return delegate_; }

 private:
  static gint onHandleLocalOptions(GApplication* application, GVariantDict* options, gpointer self);
  static void onStartup(GApplication* application, gpointer self);
  static void onActivate(GApplication* application, gpointer self);
  static void onOpen(GApplication* application, GFile** files, gint count, const gchar* hint, gpointer self);
  static void onPushAction(GSimpleAction* action, GVariant* parameter, gpointer self);
  static void onOpenNotificationAction(GSimpleAction* action, GVariant* parameter, gpointer self);

  int applyOptions(GVariantDict* options);
  // Reads the --push file and, when another instance runs, hands the payload to it: 0 when handed
  // over (this start ends), 1 when the file holds no notification, -1 to go on.
  int handOverPush();
  void deliverHandedOverPush(const std::string& payloadText);
  void launch(const std::vector<std::string>& urls);
  void deliverHandedOverURL(const std::string& url);

  platform::GObjectPtr<GApplication> application_;
  std::string defaultBundle_;
  Hooks hooks_;
  StartOptions options_;
  bool faceInstalled_ = false;
  bool failed_ = false;
  std::shared_ptr<AppDelegate> delegate_;
  std::unique_ptr<MemoryWarningRelay> memoryWarnings_;
  // Work queued for later turns holds it weakly, so that none reaches an application that has gone.
  std::shared_ptr<DesktopApplication*> self_ = std::make_shared<DesktopApplication*>(this);
};

}  // namespace app
