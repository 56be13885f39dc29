#include "platform/push/push_payload_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/foundation/log.h"
#include "platform/push/bounded_json.h"
#include "platform/push/push_protocol.h"

namespace push {
namespace {

constexpr const char* kLogUnreadable = "push: the payload file %@ cannot be read";
constexpr const char* kLogNotRegular = "push: the payload file %@ cannot be read: it is not a regular file";
constexpr const char* kLogBadPayload = "push: the payload file %@ holds no notification: %@";

// Closes the descriptor when the read ends, whichever way.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<nlohmann::json> readPushPayloadFile(const std::filesystem::path& file) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; the type is checked on
  // the open descriptor, so nothing can swap the file between the test and the read.
  const FileDescriptor in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (in.get() < 0) {
    // A socket cannot be opened at all; it is refused as what it is, like the other kinds.
    struct stat status {};
    const bool other = ::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
    platform::log(other ? kLogNotRegular : kLogUnreadable, {file.string()});
    return std::nullopt;
  }
  struct stat status {};
  if (::fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    platform::log(kLogNotRegular, {file.string()});
    return std::nullopt;
  }
  // One byte more than allowed, so that a larger file is told from one of the largest size.
  std::string text(kMaxMessageBytes + 1, '\0');
  std::size_t length = 0;
  while (length < text.size()) {
    const ssize_t got = ::read(in.get(), text.data() + length, text.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      platform::log(kLogUnreadable, {file.string()});
      return std::nullopt;
    }
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  text.resize(length);
  std::string problem;
  std::optional<nlohmann::json> payload = parseBoundedJSONObject(text, kMaxMessageBytes, kMaxNesting, problem);
  if (!payload) platform::log(kLogBadPayload, {file.string(), problem});
  return payload;
}

}  // namespace push
