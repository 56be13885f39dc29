#pragma once

// Reading a whole file that comes from outside the program's own writing (a bundle's settings,
// strings and property lists), with a limit on its size so that a damaged or hostile file cannot
// exhaust memory.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

inline constexpr std::size_t kDefaultMaxFileBytes = 16 * 1024 * 1024;

// The file's bytes; nothing when it cannot be opened (a missing file leaves `problem` empty) or is
// larger than `maxBytes` (`problem` then says so, in one line for the log).
std::optional<std::string> readFileContents(const std::filesystem::path& path, std::size_t maxBytes,
                                            std::string* problem = nullptr);

}  // namespace platform
