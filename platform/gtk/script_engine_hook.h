#pragma once

// JavaScriptCore, which carries a page's script values into this process, starts here with the first
// such value and then installs handlers of its own for fatal signals (SIGSEGV, SIGBUS) over whatever
// was installed before. Measured on WebKitGTK 2.50.6: the handlers are in place when the first script
// message reaches its handler; a finished page alone does not start the engine here. Whoever needs its
// own handlers to stay on top (the crash recorder) sets a hook that runs right after that moment.
// Main thread only.

#include <functional>

namespace platform::gtk {

// `hook` runs once, when the first value from a page's script has reached this process; at once when
// that has happened already. A later call replaces a hook that has not run yet.
void setScriptEngineStartedHook(std::function<void()> hook);

// The pages call this with each value they receive from a page's script (a script message, a script's
// result), before they hand it on.
void scriptValueReceived();

}  // namespace platform::gtk
