/*
 * Parses access-origin patterns into entries of scheme, host, subdomain flag and port, then checks
 * URLs against them. The constructor strips each pattern in order: the scheme before "://", the
 * path from the first "/", a port after the last colon outside brackets, then a leading "*" or
 * "*." wildcard. Malformed patterns are logged and skipped. URLIsAllowed returns true at the first
 * entry whose scheme, port and host all fit.
 */
#include "platform/shell/whitelist.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/log.h"

namespace shell {
namespace {

constexpr const char* kLogBadOrigin = "Whitelist: ignoring access origin '%@'";

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool validHostPattern(const std::string& host) {
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '[' || c == ']' || c == ':';
  });
}

int effectivePort(const platform::URL& url) {
  if (url.port() >= 0) return url.port();
  const std::string scheme = url.scheme();
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return -1;
}

}  // namespace

Whitelist::Whitelist(const std::vector<std::string>& origins) {
  for (const std::string& origin : origins) {
    if (origin == "*") {
      allowAll_ = true;
      continue;
    }
    Entry entry;
    std::string rest = origin;
    if (auto sep = rest.find("://"); sep != std::string::npos) {
      entry.scheme = lower(rest.substr(0, sep));
      rest = rest.substr(sep + 3);
      if (entry.scheme == "*") entry.scheme.clear();
    }
    // The path of an origin is not part of the match.
    rest = rest.substr(0, rest.find('/'));
    // A colon that is followed by "]" lies inside a bracketed IPv6 address and is not a port. In
    // "[::1]:8080" the last colon comes after "]" and gives port 8080; in "[::1]" it comes before
    // "]" and is left alone.
    if (auto colon = rest.rfind(':'); colon != std::string::npos && rest.find(']', colon) == std::string::npos) {
      const std::string port = rest.substr(colon + 1);
      rest = rest.substr(0, colon);
      if (port != "*") {
        // Five digits at most keep std::stoi within int range.
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit)) {
          platform::log(kLogBadOrigin, {origin});
          continue;
        }
        entry.port = std::stoi(port);
      }
    }
    rest = lower(rest);
    if (rest == "*") {
      entry.subdomains = true;
      rest.clear();
    } else if (rest.starts_with("*.")) {
      entry.subdomains = true;
      rest = rest.substr(2);
    }
    if ((!rest.empty() && !validHostPattern(rest)) || (rest.empty() && !entry.subdomains)) {
      platform::log(kLogBadOrigin, {origin});
      continue;
    }
    entry.host = rest;
    entries_.push_back(std::move(entry));
  }
}

bool Whitelist::URLIsAllowed(const platform::URL& url) const {
  if (!url.isValid()) return false;
  const std::string scheme = url.scheme();
  if (scheme == "file") return true;
  if (allowAll_) return true;
  const std::string host = lower(url.host());
  for (const Entry& entry : entries_) {
    // An entry without a scheme matches only http and https URLs.
    if (entry.scheme.empty() ? (scheme != "http" && scheme != "https") : scheme != entry.scheme) continue;
    if (entry.port >= 0 && effectivePort(url) != entry.port) continue;
    if (entry.host.empty()) return true;  // "scheme://*"
    if (host == entry.host) return true;
    // The length check and the leading dot make "*.example.com" match "a.example.com" but not
    // "badexample.com" or ".example.com".
    if (entry.subdomains && host.size() > entry.host.size() + 1 && host.ends_with("." + entry.host)) {
      return true;
    }
  }
  return false;
}

}  // namespace shell
