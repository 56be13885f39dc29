/*
 * Holds the one process-wide PushSettings, created on first use by thread-safe static
 * initialisation.
 */
#include "platform/push/push_settings.h"

namespace push {

PushSettings& PushSettings::shared() {
  static PushSettings settings;
  return settings;
}

}  // namespace push
