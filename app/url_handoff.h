#pragma once

// Hands a URL from a second start of the application to the one already running, the way desktop
// applications receive links: the running application listens on a socket in its private data
// directory; a later start with a URL sends it there and exits.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace app {

class URLHandoff {
 public:
  using Receiver = std::function<void(const std::string& url)>;

  // The socket of the application whose data lives in `dataDirectory`.
  static std::filesystem::path socketPath(const std::filesystem::path& dataDirectory);

  // Sends `url` to a running application; false when none is listening.
  static bool sendToRunningInstance(const std::filesystem::path& dataDirectory, const std::string& url);

  // Starts listening; each received URL goes to `receiver` on the main thread. False when the socket
  // cannot be made (another instance listens, or the directory is not writable).
  bool listen(const std::filesystem::path& dataDirectory, Receiver receiver);
  URLHandoff();
  ~URLHandoff();
  URLHandoff(const URLHandoff&) = delete;
  URLHandoff& operator=(const URLHandoff&) = delete;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace app
