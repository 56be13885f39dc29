#pragma once

// Opens URLs with the desktop's default handlers (GIO), never through a shell.

#include "platform/ui/application.h"

namespace platform::gtk {

class GioURLOpener final : public URLOpener {
 public:
  // True when the desktop has a default handler for the URL's scheme.
  bool canOpenURL(const URL& url) override;
  // Hands the URL to that handler; false when there is none or it failed to start.
  bool openURL(const URL& url) override;
};

}  // namespace platform::gtk
