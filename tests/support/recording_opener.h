#pragma once

// Stands in for the desktop in tests: opens nothing, says every URL can be opened, and remembers what
// it was asked to open. ScopedURLOpener puts an opener in place of the installed face's own.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/url.h"
#include "platform/ui/application.h"
#include "platform/ui/face.h"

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

// While it lives, the installed face opens URLs with `opener` and does everything else as before.
class ScopedURLOpener {
 public:
  explicit ScopedURLOpener(std::shared_ptr<platform::URLOpener> opener)
      : installed_(std::make_shared<OpenerFace>(std::move(opener))) {}

 private:
  class OpenerFace final : public platform::ForwardingFace {
   public:
    explicit OpenerFace(std::shared_ptr<platform::URLOpener> opener) : opener_(std::move(opener)) {}
    platform::URLOpener& urlOpener() override { return *opener_; }

   private:
    std::shared_ptr<platform::URLOpener> opener_;
  };

  platform::ScopedFace installed_;
};

}  // namespace testsupport
