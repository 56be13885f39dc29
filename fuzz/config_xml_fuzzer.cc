// The shell's configuration file, and the whitelist made from its origins.

#include "fuzz/fuzz_support.h"
#include "platform/foundation/url.h"
#include "platform/shell/config_file.h"
#include "platform/shell/whitelist.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceApplicationLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The raw input is read as configuration text; input that does not parse yields no value and the
  // run ends at the next line.
  const std::optional<shell::ShellConfig> config = shell::parseConfig(fuzzsupport::text(data, size));
  if (!config) return 0;
  config->boolSetting("DisallowOverscroll", false);
  config->setting("OverrideUserAgent");
  const shell::Whitelist whitelist(config->whitelistHosts);
  // Four fixed URLs, one each with https, http with a port, file and a custom scheme, are matched
  // against the whitelist built from the input's hosts.
  for (const char* url : {"https://www.example.com/a", "http://localhost:8080/", "file:///etc/passwd", "myapp://x"}) {
    whitelist.URLIsAllowed(*platform::URL::parse(url));
  }
  if (auto start = platform::URL::parse(config->startPage)) whitelist.URLIsAllowed(*start);
  return 0;
}
