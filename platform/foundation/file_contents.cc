#include "platform/foundation/file_contents.h"

#include <algorithm>
#include <fstream>

namespace platform {

std::optional<std::string> readFileContents(const std::filesystem::path& path, std::size_t maxBytes,
                                            std::string* problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Read a piece at a time and stop one byte past the limit: nothing larger is ever held, whatever
  // the file claims to be (a pipe or a file that grows has no size to trust).
  std::string text;
  char piece[64 * 1024];
  while (in && text.size() <= maxBytes) {
    const std::size_t wanted = std::min(sizeof piece, maxBytes + 1 - text.size());
    in.read(piece, static_cast<std::streamsize>(wanted));
    text.append(piece, static_cast<std::size_t>(in.gcount()));
  }
  if (text.size() > maxBytes) {
    if (problem) *problem = "the file is larger than the limit of " + std::to_string(maxBytes) + " bytes";
    return std::nullopt;
  }
  return text;
}

}  // namespace platform
