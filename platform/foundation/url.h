#pragma once

// URLs and URL requests.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// An absolute or relative URL reference, kept as text and parsed on demand. An invalid text gives an
// empty URL (isValid() false).
class URL {
 public:
  URL() = default;
  // Parses `text`; nullopt when it is not a URL reference at all (empty, or has spaces/control chars).
  static std::optional<URL> parse(const std::string& text);
  // Resolves `reference` against `base` as a browser resolves a link on a page at `base`.
  static std::optional<URL> resolve(const std::string& reference, const URL& base);
  static URL fileURL(const std::string& absolutePath);

  bool isValid() const { return !text_.empty(); }
  const std::string& absoluteString() const { return text_; }
  std::string scheme() const;  // lower case, "" when relative
  std::string host() const;
  int port() const;            // -1 when none
  std::string path() const;
  std::string query() const;   // without "?", "" when none
  std::string fragment() const;
  bool isFileURL() const { return scheme() == "file"; }
  std::string filePath() const;  // the local path of a file URL, "" otherwise

  bool operator==(const URL& other) const { return text_ == other.text_; }

 private:
  explicit URL(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// A request for a URL. `mainDocumentURL` is the URL of the top-level page the request belongs to;
// `mainFrame` says whether the request navigates the top-level page itself (a frame's navigation is not
// top-level even when it loads the same URL as the page).
// The body a response may have unless a request allows more: the application server's replies are a
// few hundred bytes.
inline constexpr std::size_t kDefaultMaxResponseBytes = 1024 * 1024;

struct URLRequest {
  URL url;
  URL mainDocumentURL;
  bool mainFrame = true;
  // Whether a user's own action (a click, a key, a form sent) started the navigation this request is
  // for, as the engine saw it; a navigation that a script made alone, or that no engine made, has none.
  bool userGesture = false;
  std::string httpMethod = "GET";
  std::chrono::duration<double> timeoutInterval{60.0};
  std::optional<std::string> httpBody;
  // A response whose body (as decoded) grows past this fails the request; it is never held whole.
  std::size_t maxResponseBytes = kDefaultMaxResponseBytes;

  URLRequest() = default;
  explicit URLRequest(URL u) : url(u), mainDocumentURL(std::move(u)) {}
  bool isTopLevel() const { return mainFrame; }
};

}  // namespace platform
