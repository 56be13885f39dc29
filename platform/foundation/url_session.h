#pragma once

// The shared URL session: HTTP requests run by libsoup on the session's own thread, whose completions
// run on that thread (never the main thread) in the order the requests end.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

namespace platform {

struct HTTPURLResponse {
  URL url;
  long statusCode = 0;
  std::map<std::string, std::string> headerFields;  // names in lower case
};

class URLSession {
 public:
  // data: the body (possibly empty) when a response came; response: when one came; error: when the
  // request failed (no connection, time-out, cancelled, bad URL).
  using Completion = std::function<void(std::optional<std::string> data,
                                        std::optional<HTTPURLResponse> response,
                                        std::optional<Error> error)>;

  static URLSession& shared();
  URLSession();
  ~URLSession();  // cancels what is running and joins the callback thread
  URLSession(const URLSession&) = delete;
  URLSession& operator=(const URLSession&) = delete;

  // Starts the request at once. The completion runs exactly once, on the callback thread.
  void dataTask(const URLRequest& request, Completion completion);
  bool isCallbackThread() const;
  // Runs `work` on the callback thread and returns when it has run (at once when called there).
  void performAndWait(const std::function<void()>& work);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// While one exists, every request handed to a URL session is also shown to it, on the calling thread
// and before the session starts it: tests see what the application sent, and in which order with its
// other work.
class URLRequestCapture {
 public:
  explicit URLRequestCapture(std::function<void(const URLRequest& request)> observer);
  ~URLRequestCapture();
  URLRequestCapture(const URLRequestCapture&) = delete;
  URLRequestCapture& operator=(const URLRequestCapture&) = delete;

 private:
  friend class URLSession;
  std::function<void(const URLRequest& request)> observer_;
};

}  // namespace platform
