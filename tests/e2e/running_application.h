#pragma once

// The application as its process entry runs it (a DesktopApplication over a GApplication of the
// application_id setting, registered on the session bus), with the GTK face the test environment
// installed: for tests of what a later start hands over to the running instance.

#include <functional>
#include <string>
#include <vector>

#include "app/desktop_application.h"
#include "platform/ui/web_view.h"

namespace e2e {

// Runs the application until `whileRunning` has returned, which gets it and its main web view once
// the start page has finished; then quits it and lets the application model go. Returns the run's
// exit status.
int runDesktopApplication(const std::function<void(app::DesktopApplication&, platform::WebView&)>& whileRunning);

// Starts the built application again with the demo bundle, `arguments` and the application id `id`,
// as a later start the desktop makes, and expects it to end at once with status 0 (it hands over).
void runLaterStart(const std::vector<std::string>& arguments, const std::string& id);

}  // namespace e2e
