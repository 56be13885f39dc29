/*
 * Gives each data directory a lasting device token and answers remote-notification registration
 * with it. deviceToken reads the token file as hexadecimal text; when the file is missing or holds
 * no token, it draws fresh bytes from getrandom and writes them through a temporary file that is
 * renamed into place. Both registration calls go through answerLater, which hands the token, or an
 * error, to the shared Application on a later turn of the main queue.
 */
#include "platform/push/device_token_registrar.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/foundation/app_directories.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"

namespace push {
namespace {

constexpr const char* kLogReplaced = "push: %@ holds no device token; a new one is made";
constexpr const char* kLogNoToken = "push: no device token: %@";
constexpr long kErrorNoToken = 3000;
// A token file is 64 hexadecimal digits and a line end; anything longer is not one.
constexpr std::size_t kLongestTokenFile = 2 * kDeviceTokenBytes + 2;

// Must run straight after the failing call, before anything else can change errno.
std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// At most one byte more than the longest token file is read, so an oversized file is caught
// without reading all of it: the 67-byte buffer, once line ends are trimmed, is still longer than
// 64 digits.
std::optional<std::vector<std::uint8_t>> readToken(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text(kLongestTokenFile + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() != 2 * kDeviceTokenBytes) return std::nullopt;
  std::vector<std::uint8_t> token;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hexDigit(text[i]);
    const int low = hexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Each pair of digits is one byte, high digit first: "a3" gives 10 * 16 + 3 = 163.
    token.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return token;
}

bool randomBytes(std::vector<std::uint8_t>& bytes, std::string& problem) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom can return fewer bytes than asked for or be interrupted, so it is called until
    // every byte is filled.
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      problem = errnoText("getrandom");
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

// Written under a temporary name, then renamed, so that a reader never sees half a token.
bool writeToken(const std::filesystem::path& file, const std::vector<std::uint8_t>& token, std::string& problem) {
  std::string text;
  char digits[3];
  for (std::uint8_t byte : token) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  text += '\n';
  const std::filesystem::path temporary = file.string() + ".tmp";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    problem = errnoText("open");
    return false;
  }
  // A short write counts as a failure; fsync runs before the rename so that the renamed file holds
  // the whole text.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  if (!written) problem = errnoText("write");
  ::close(fd);
  if (written && ::rename(temporary.c_str(), file.c_str()) != 0) {
    problem = errnoText("rename");
    ::unlink(temporary.c_str());
    return false;
  }
  return written;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> DeviceTokenRegistrar::deviceToken(const std::filesystem::path& dataDirectory,
                                                                           std::string& problem) {
  const std::filesystem::path file = dataDirectory / kDeviceTokenFileName;
  std::error_code error;
  // When the check itself fails, exists sets error and returns false, so a new token is made as if
  // the file were missing.
  if (std::filesystem::exists(file, error)) {
    if (auto token = readToken(file)) return token;
    platform::log(kLogReplaced, {file.string()});
  }
  std::vector<std::uint8_t> token(kDeviceTokenBytes);
  // A token is returned only once it is also stored on disk; otherwise problem holds whichever
  // step failed.
  if (!randomBytes(token, problem) || !writeToken(file, token, problem)) return std::nullopt;
  return token;
}

void DeviceTokenRegistrar::registerForRemoteNotifications() { answerLater(); }

void DeviceTokenRegistrar::registerForRemoteNotificationTypes(unsigned /*types*/) { answerLater(); }

void DeviceTokenRegistrar::answerLater() {
  // The lambda captures nothing and calls the static deviceToken, so the registrar does not have
  // to outlive it.
  platform::dispatchAsyncMain([] {
    std::string problem;
    const auto token = deviceToken(platform::AppDirectories::dataDirectory(), problem);
    if (token) {
      platform::Application::shared().deliverDeviceToken(*token);
      return;
    }
    platform::log(kLogNoToken, {problem});
    platform::Application::shared().deliverRegistrationError(
        platform::Error{kRegistrationErrorDomain, kErrorNoToken, "no device token: " + problem, nullptr});
  });
}

}  // namespace push
