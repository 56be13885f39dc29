#include "platform/ui/screen.h"

#include "platform/foundation/settings.h"

namespace platform {

Screen& Screen::main() {
  static Screen screen;
  return screen;
}

Rect Screen::bounds() const {
  const Settings& settings = Settings::shared();
  // A size outside the settings' range cannot lay anything out (the application refuses to start
  // with one); such a setting is taken as unset.
  auto length = [&](const char* key, double fallback) {
    const double value = settings.number(key, fallback);
    return value >= kMinScreenPoints && value <= kMaxScreenPoints ? value : fallback;
  };
  return {0, 0, length(kSettingScreenWidth, kDefaultScreenWidth), length(kSettingScreenHeight, kDefaultScreenHeight)};
}

}  // namespace platform
