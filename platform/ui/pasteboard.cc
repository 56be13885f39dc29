#include "platform/ui/pasteboard.h"

namespace platform {

Pasteboard& Pasteboard::general() {
  static Pasteboard* pasteboard = new Pasteboard();  // lives as long as the process
  return *pasteboard;
}

Pasteboard::Pasteboard() : backend_(std::make_shared<MemoryPasteboardBackend>()) {}

void Pasteboard::setBackend(std::shared_ptr<PasteboardBackend> backend) {
  backend_ = backend ? std::move(backend) : std::make_shared<MemoryPasteboardBackend>();
}

}  // namespace platform
