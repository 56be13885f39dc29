#pragma once

// The in-app browser's colours.

#include "platform/ui/geometry.h"

namespace inappbrowser {

// The theme red of the browser's toolbar and of the strip behind the status bar.
inline constexpr platform::Color kThemeRed{1.0, 59.0 / 255.0, 48.0 / 255.0, 1.0};

}  // namespace inappbrowser
