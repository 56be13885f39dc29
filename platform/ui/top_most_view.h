#pragma once

// Where something shown over the application belongs: the view of the top-most presented screen of
// the key window, so that a screen presented over the web application does not hide it. Main thread
// only.

#include <memory>

namespace platform {

class View;

// The view of the key window's top-most presented view controller, the root's view when nothing is
// presented, the window itself without a root; nullptr without a key window.
std::shared_ptr<View> topMostPresentedView();

}  // namespace platform
