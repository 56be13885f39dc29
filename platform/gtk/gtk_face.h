#pragma once

// Starts the GTK face: GTK, the WebKit engine factory, the view face, the desktop URL opener and the
// clipboard pasteboard.

#include <functional>
#include <string>

namespace platform::gtk {

class GtkViewFace;

// False when GTK cannot start (no display). Installs everything once; later calls only report.
bool installFace(int* argc, char*** argv);
GtkViewFace* face();

// Runs the main loop until quitMainLoop().
void runMainLoop();
void quitMainLoop();

// Writes a PNG of the screen window to `path`, web pages included (they are drawn by WebKit's
// compositor, so each is taken with WebKit's snapshot and laid over the window's image). `done` gets
// whether the file was written; it runs on a later turn of the main loop.
void writeScreenshot(const std::string& path, std::function<void(bool written)> done);

}  // namespace platform::gtk
