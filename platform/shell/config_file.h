#pragma once

// The shell's configuration file, config.xml in the bundle:
//
//   <widget>
//     <content src="index.html"/>                     the start page, below www/ (query and fragment
//                                                     allowed), or an absolute URL
//     <access origin="*"/>                            one whitelist entry each (see whitelist.h)
//     <preference name="Orientation" value="default"/>  names compare without case
//     <feature name="InAppBrowser">                   a bridge service as the page names it
//       <param name="package" value="InAppBrowser"/>  the class registered in the PluginRegistry
//       <param name="onload" value="true"/>           make it when the shell starts, not on first use
//     </feature>
//   </widget>
//
// The root element's name is not checked. A param whose name ends in "-package" is read as "package",
// so files written with a platform prefix keep working.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct ShellConfig {
  std::string startPage = "index.html";
  // Service name in lower case -> class name. The page's service names compare without case.
  std::map<std::string, std::string> pluginsMap;
  // Service names (as written) whose objects are made at start, in the file's order.
  std::vector<std::string> startupPluginNames;
  // Preference name in lower case -> value.
  std::map<std::string, std::string> settings;
  std::vector<std::string> whitelistHosts;

  // The preference as a flag: "true" (any case) or a non-zero number; `fallback` when it is not set.
  bool boolSetting(const std::string& name, bool fallback) const;
  std::optional<std::string> setting(const std::string& name) const;
};

// Reads `path`; nothing (and a log line) when the file is missing or is not well-formed XML.
std::optional<ShellConfig> readConfigFile(const std::filesystem::path& path);
// Reads the text of a config file.
std::optional<ShellConfig> parseConfig(const std::string& xml);

std::string lowercased(std::string text);

}  // namespace shell
