/*
 * The general pasteboard is one static object that keeps nothing itself: each read and write goes
 * to the current face's backend.
 */
#include "platform/ui/pasteboard.h"

#include "platform/ui/face.h"

namespace platform {

Pasteboard& Pasteboard::general() {
  static Pasteboard pasteboard;
  return pasteboard;
}

std::optional<std::string> Pasteboard::string() const { return Face::current().pasteboard().string(); }

void Pasteboard::setString(const std::string& text) { Face::current().pasteboard().setString(text); }

}  // namespace platform
