#pragma once

// Opens URLs with the desktop's default handlers (GIO), never through a shell.

#include <string>

#include "platform/ui/application.h"

namespace platform::gtk {

class GioURLOpener final : public URLOpener {
 public:
  // True when the desktop has a default handler for the URL's scheme.
  bool canOpenURL(const URL& url) override;
  // Hands the URL to that handler; false when there is none or it failed to start.
  bool openURL(const URL& url) override;
  // Makes the application's installed desktop entry (named after the application_id setting) the
  // user's default handler of `scheme`, unless another application handles it already. Without the
  // entry installed (scripts/install-desktop-entry) a log line says so.
  void claimScheme(const std::string& scheme) override;
};

}  // namespace platform::gtk
