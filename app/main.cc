// The process entry: a GtkApplication that reads the command line, installs the GTK face when it
// starts, launches the application delegate and runs until it is quit, or hands a later start's URLs
// to the instance already running.

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtk/gtk.h>

#include "app/app_delegate.h"
#include "app/desktop_application.h"
#include "platform/analytics/crash_recorder.h"
#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/gtk/gtk_face.h"
#include "platform/gtk/script_engine_hook.h"
#include "platform/push/device_token_registrar.h"
#include "platform/ui/web_view.h"
#include "platform/shell/notifications.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/application.h"

#ifndef HYBRIDAPP_DEFAULT_BUNDLE
#define HYBRIDAPP_DEFAULT_BUNDLE "bundle"
#endif

namespace {

// The line the application logs once its start page has finished: the moment the application is on
// screen for a person, which the start-up benchmark times.
constexpr const char* kLogFirstPage = "first page finished loading";
constexpr const char* kLogScreenshotWritten = "screenshot written to %@";
constexpr const char* kLogScreenshotFailed = "could not write the screenshot to %@";

// The page may hold the screenshot back while it brings something up (the demo page opens the in-app
// browser for an opened URL): while this is true in the page, the screenshot waits.
constexpr const char* kScreenshotPendingScript = "window.screenshotPending === true";
constexpr auto kScreenshotPollInterval = std::chrono::milliseconds(50);
// The longest the page can hold the screenshot back.
constexpr int kScreenshotMaxPolls = 200;

// Runs `then` once, when the start page has finished (the root view has painted its web view black),
// with the web view that shows it.
void afterFirstPage(std::function<void(std::weak_ptr<platform::WebView>)> then) {
  auto firstPage = std::make_shared<platform::Observation>();
  *firstPage = platform::NotificationCenter::defaultCenter().observe(
      shell::kPageDidLoadNotification, [firstPage, then = std::move(then)](const platform::Notification& notification) {
        firstPage->reset();  // the first page only
        std::weak_ptr<platform::WebView> view;
        if (const auto* shown = notification.objectAs<std::shared_ptr<platform::WebView>>()) view = *shown;
        then(view);
      });
}

void writeScreenshotWhenPageIsReady(std::weak_ptr<platform::WebView> weakView, std::string path, int pollsLeft) {
  const auto view = weakView.lock();
  const auto write = [path] {
    platform::gtk::writeScreenshot(path, [path](bool ok) {
      platform::log(ok ? kLogScreenshotWritten : kLogScreenshotFailed, {path});
    });
  };
  if (!view || pollsLeft <= 0) {
    write();
    return;
  }
  view->evaluateScript(kScreenshotPendingScript, [weakView, path, pollsLeft, write](std::optional<std::string> held) {
    if (held != "true") {
      write();
      return;
    }
    platform::dispatchAfterMain(kScreenshotPollInterval, [weakView, path, pollsLeft] {
      writeScreenshotWhenPageIsReady(weakView, path, pollsLeft - 1);
    });
  });
}

// Once the start page has finished, `delay` has passed and the page holds it back no longer, writes
// the window to `path`.
void writeScreenshotAfterFirstPage(std::string path, std::chrono::milliseconds delay) {
  afterFirstPage([path, delay](std::weak_ptr<platform::WebView> view) {
    platform::dispatchAfterMain(delay, [view, path] { writeScreenshotWhenPageIsReady(view, path, kScreenshotMaxPolls); });
  });
}

gboolean quitOnClose(GtkWidget*, GdkEvent*, gpointer application) {
  g_application_quit(G_APPLICATION(application));
  return TRUE;  // the window stays until the view model that shows in it goes
}

// The face's windows belong to the application: they keep it running, the desktop knows them as its
// windows, and closing one quits the application.
void adoptWindows(GtkApplication* application) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL || gtk_window_get_application(window)) continue;
    gtk_application_add_window(application, window);
    g_signal_connect(window, "delete-event", G_CALLBACK(quitOnClose), application);
  }
  g_list_free(toplevels);
}

}  // namespace

int main(int argc, char** argv) {
  // Everything the application and its web engine's processes write (cookies, caches, the analytics
  // store) is the user's alone.
  ::umask(077);
  platform::adoptMainThread();
  platform::GObjectPtr<GtkApplication> gtkApplication(gtk_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS));
  app::DesktopApplication::Hooks hooks;
  // GTK has started by now: a GtkApplication starts it before its own "startup" handlers run.
  hooks.installFace = [] {
    if (!platform::gtk::installFace(nullptr, nullptr)) return false;
    // The web engine's JavaScript engine installs its own handlers of fatal signals when it starts in
    // this process, over the crash recorder's: the recorder goes back on top of them and passes each
    // signal on to them.
    platform::gtk::setScriptEngineStartedHook([] { analytics::CrashRecorder::reinstallHandlers(); });
    // Registration for remote notifications answers with this data directory's device token.
    platform::Application::shared().setRemoteNotificationRegistrar(std::make_shared<push::DeviceTokenRegistrar>());
    return true;
  };
  hooks.didLaunch = [](app::DesktopApplication& application) {
    adoptWindows(GTK_APPLICATION(application.gApplication()));
    afterFirstPage([](std::weak_ptr<platform::WebView>) { platform::log(kLogFirstPage); });
    if (application.options().screenshot) {
      const double delaySeconds = application.options().screenshotDelaySeconds.value_or(0);
      writeScreenshotAfterFirstPage(*application.options().screenshot,
                                    std::chrono::milliseconds(std::lround(delaySeconds * 1000)));
    }
  };
  hooks.present = [application = gtkApplication.get()] {
    if (GtkWindow* window = gtk_application_get_active_window(application)) gtk_window_present(window);
  };
  app::DesktopApplication application(G_APPLICATION(gtkApplication.get()), HYBRIDAPP_DEFAULT_BUNDLE,
                                      std::move(hooks));
  return application.run(argc, argv);
}
