/*
 * Checks that descriptionOfData writes bytes as two lowercase hex digits each inside angle
 * brackets, with a blank after every fourth byte and no trailing blank. Empty input gives "<>".
 */
#include <gtest/gtest.h>

#include "platform/foundation/data_description.h"

namespace platform {
namespace {

TEST(DataDescriptionTest, BytesInGroupsOfFour) {
  const struct {
    std::vector<std::uint8_t> data;
    const char* text;
  } cases[] = {
      {{}, "<>"},
      {{0x00}, "<00>"},
      {{0x0a, 0x0b, 0x0c, 0x0d}, "<0a0b0c0d>"},
      {{0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f}, "<0a0b0c0d 0e0f>"},
      {{0xde, 0xad, 0xbe, 0xef, 0xff, 0x00, 0x10, 0x7f, 0x80}, "<deadbeef ff00107f 80>"},
  };
  for (const auto& c : cases) EXPECT_EQ(descriptionOfData(c.data), c.text);

  // A 32-byte device token: eight groups, 64 digits once blanks and brackets are taken out.
  std::vector<std::uint8_t> token(32);
  // i*8 makes the first group 00 08 10 18.
  for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<std::uint8_t>(i * 8);
  const std::string text = descriptionOfData(token);
  // 32 bytes give 64 digits in eight groups, so there are 7 blanks plus 2 brackets: 73 characters.
  EXPECT_EQ(text.size(), 1 + 64 + 7 + 1);
  EXPECT_EQ(text.substr(0, 10), "<00081018 ");
}

}  // namespace
}  // namespace platform
