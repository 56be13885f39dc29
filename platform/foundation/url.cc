/*
 * A URL keeps only its text; each accessor splits that text again with g_uri_split, using flags
 * that keep components encoded and parse leniently. `parse` accepts a text only when it is
 * non-empty, has no blank or control byte and splits. `resolve` cleans a link as a browser would,
 * resolves it against an absolute base with GLib, then passes the result through `parse` again.
 * `fileURL` and `filePath` convert between local paths and file URLs with GLib's filename
 * functions.
 */
#include "platform/foundation/url.h"

#include <algorithm>
#include <cctype>

#include <glib.h>

#include "platform/foundation/glib_ptr.h"

namespace platform {
namespace {

// Components stay as written (percent-encoded), and the small mistakes that browsers forgive are
// forgiven here too.
constexpr GUriFlags kParseFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED);

constexpr const char* kFileScheme = "file";

// Bytes up to 0x20 cover space, tab and line breaks, and 0x7f is DEL. Bytes from 0x80 up, as in
// UTF-8 text, pass.
bool hasBlankOrControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

struct Parts {
  std::string scheme;
  std::string host;
  int port = -1;
  std::string path;
  std::string query;
  std::string fragment;
};

std::optional<Parts> split(const std::string& text) {
  gchar* scheme = nullptr;
  gchar* host = nullptr;
  gint port = -1;
  gchar* path = nullptr;
  gchar* query = nullptr;
  gchar* fragment = nullptr;
  if (!g_uri_split(text.c_str(), kParseFlags, &scheme, nullptr, &host, &port, &path, &query, &fragment,
                   nullptr)) {
    return std::nullopt;
  }
  GCharPtr ownScheme(scheme), ownHost(host), ownPath(path), ownQuery(query), ownFragment(fragment);
  Parts parts;
  if (scheme) {
    parts.scheme = scheme;
    // The scheme is lower-cased, so "FILE" compares equal to kFileScheme.
    std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  if (host) parts.host = host;
  // g_uri_split leaves -1 when no port is written.
  parts.port = port;
  if (path) parts.path = path;
  if (query) parts.query = query;
  if (fragment) parts.fragment = fragment;
  return parts;
}

// A link as a page writes it, cleaned as a browser cleans it before resolving: blanks around it are
// dropped, tabs and line breaks inside it are removed, and inner spaces are percent-encoded.
std::string cleanLink(const std::string& reference) {
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  auto begin = std::find_if_not(reference.begin(), reference.end(), isBlank);
  // The backward search stops at `begin`, so an all-blank reference gives "". " a b\tc " becomes
  // "a%20bc".
  auto end = std::find_if_not(reference.rbegin(), std::string::const_reverse_iterator(begin), isBlank).base();
  std::string out;
  for (auto it = begin; it < end; ++it) {
    if (*it == '\t' || *it == '\n' || *it == '\r') continue;
    if (*it == ' ') {
      out += "%20";
    } else {
      out += *it;
    }
  }
  return out;
}

}  // namespace

std::optional<URL> URL::parse(const std::string& text) {
  if (text.empty() || hasBlankOrControl(text) || !split(text)) return std::nullopt;
  return URL(text);
}

std::optional<URL> URL::resolve(const std::string& reference, const URL& base) {
  const std::string link = cleanLink(reference);
  // Without an absolute base, the cleaned link must stand alone as a URL.
  if (!base.isValid() || base.scheme().empty()) return parse(link);
  // cleanLink leaves other control bytes, such as 0x01, in place; these refuse the link.
  if (hasBlankOrControl(link)) return std::nullopt;
  GError* error = nullptr;
  GCharPtr resolved(g_uri_resolve_relative(base.text_.c_str(), link.c_str(), kParseFlags, &error));
  GErrorPtr ownError(error);
  if (!resolved) return std::nullopt;
  // The resolved text is parsed again, so a resolved URL meets the same rules as a parsed one.
  return parse(resolved.get());
}

URL URL::fileURL(const std::string& absolutePath) {
  // A relative path gives an invalid URL rather than one resolved against the working directory.
  if (absolutePath.empty() || absolutePath.front() != '/') return URL();
  GCharPtr uri(g_filename_to_uri(absolutePath.c_str(), nullptr, nullptr));
  return uri ? URL(uri.get()) : URL();
}

std::string URL::scheme() const {
  auto parts = split(text_);
  return parts ? parts->scheme : "";
}

std::string URL::host() const {
  auto parts = split(text_);
  return parts ? parts->host : "";
}

int URL::port() const {
  auto parts = split(text_);
  return parts ? parts->port : -1;
}

std::string URL::path() const {
  auto parts = split(text_);
  return parts ? parts->path : "";
}

std::string URL::query() const {
  auto parts = split(text_);
  return parts ? parts->query : "";
}

std::string URL::fragment() const {
  auto parts = split(text_);
  return parts ? parts->fragment : "";
}

std::string URL::filePath() const {
  if (scheme() != kFileScheme) return "";
  GCharPtr path(g_filename_from_uri(text_.c_str(), nullptr, nullptr));
  return path ? std::string(path.get()) : "";
}

}  // namespace platform
