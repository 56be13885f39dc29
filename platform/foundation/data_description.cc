/*
 * Writes bytes as lower-case hex in angle brackets, with a blank before every fourth byte after
 * the first.
 */
#include "platform/foundation/data_description.h"

namespace platform {

std::string descriptionOfData(const std::vector<std::uint8_t>& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "<";
  text.reserve(2 + data.size() * 2 + data.size() / 4);
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Indexes 4, 8, 12 and so on each start a new group.
    if (i > 0 && i % 4 == 0) text += ' ';
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0x0f];
  }
  text += '>';
  return text;
}

}  // namespace platform
