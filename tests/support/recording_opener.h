#pragma once

// Stands in for the desktop in tests: opens nothing, says every URL can be opened, and remembers what
// it was asked to open.

#include <string>
#include <vector>

#include "platform/foundation/url.h"
#include "platform/ui/application.h"

namespace testsupport {

class RecordingOpener : public platform::URLOpener {
 public:
  bool canOpenURL(const platform::URL&) override { return true; }
  bool openURL(const platform::URL& url) override {
    opened.push_back(url.absoluteString());
    return true;
  }
  std::vector<std::string> opened;
};

}  // namespace testsupport
