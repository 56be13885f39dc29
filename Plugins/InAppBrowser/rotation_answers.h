#pragma once

// The browser screen and its navigation controller answer the rotation questions alike: as their
// orientation delegate answers, or, without one, turning freely but supporting portrait only.

#include <memory>

#include "platform/shell/screen_orientation_delegate.h"

namespace inappbrowser {

bool shouldAutorotateAnswer(const std::shared_ptr<shell::ScreenOrientationDelegate>& delegate);
unsigned supportedInterfaceOrientationsAnswer(const std::shared_ptr<shell::ScreenOrientationDelegate>& delegate);
bool shouldAutorotateToInterfaceOrientationAnswer(const std::shared_ptr<shell::ScreenOrientationDelegate>& delegate,
                                                  platform::InterfaceOrientation orientation);

}  // namespace inappbrowser
