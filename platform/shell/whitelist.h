#pragma once

// The URLs the shell lets its web view navigate to, from config.xml's <access origin="…"/> entries.
//
//   "*"                      every URL
//   "http://example.com"     that scheme and host (any port, any path)
//   "https://*.example.com"  that scheme, the host and every subdomain of it
//   "*.example.com"          http and https, the host and every subdomain of it
//   "example.com"            http and https, that host
//   "http://example.com:8080" a port, when given, must match too
//
// file: URLs (the web application's own resources) are always allowed. Hosts compare without case.

#include <string>
#include <vector>

#include "platform/foundation/url.h"

namespace shell {

class Whitelist {
 public:
  Whitelist() = default;
  explicit Whitelist(const std::vector<std::string>& origins);

  bool URLIsAllowed(const platform::URL& url) const;
  bool allowsAll() const { return allowAll_; }

 private:
  struct Entry {
    std::string scheme;  // "" for http and https
    std::string host;    // lower case, without the "*." of a wildcard
    bool subdomains = false;
    int port = -1;
  };
  bool allowAll_ = false;
  std::vector<Entry> entries_;
};

}  // namespace shell
