#pragma once

// The system's text form of a piece of data, as the log and device-token handling see it.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// "<" + the bytes in lower-case hexadecimal, in groups of four bytes separated by single blanks, + ">":
// {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f} gives "<0a0b0c0d 0e0f>", no bytes give "<>".
std::string descriptionOfData(const std::vector<std::uint8_t>& data);

}  // namespace platform
