#include "platform/ui/geometry.h"

#include <charconv>

namespace platform {
namespace {

// The shortest decimal that reads back as the same number: "0", "20", "0.5", "-12.25".
std::string shortestDecimal(double value) {
  if (value == 0) return "0";  // also turns -0 into "0"
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string textOf(const Rect& rect) {
  return "{{" + shortestDecimal(rect.x) + ", " + shortestDecimal(rect.y) + "}, {" +
         shortestDecimal(rect.width) + ", " + shortestDecimal(rect.height) + "}}";
}

}  // namespace platform
