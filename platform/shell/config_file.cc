/*
 * Reads config.xml into a ShellConfig using pugixml. readConfigFile and parseConfig each load a
 * document, refuse one that is not well-formed or has no root element, and pass the root to
 * readDocument. readDocument walks only the root's direct children and ignores elements it does
 * not know. For the start page, a preference or a service name, a later element overwrites an
 * earlier one; access origins and onload services are appended in file order.
 */
#include "platform/shell/config_file.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <pugixml.hpp>

#include "platform/foundation/log.h"

namespace shell {
namespace {

constexpr const char* kLogConfigUnreadable = "ERROR: config.xml at '%@' could not be read: %@";
constexpr const char* kLogFeatureWithoutPackage = "WARNING: feature '%@' in config.xml names no class";

constexpr const char* kElementContent = "content";
constexpr const char* kElementAccess = "access";
constexpr const char* kElementPreference = "preference";
constexpr const char* kElementFeature = "feature";
constexpr const char* kElementParam = "param";
constexpr const char* kParamPackage = "package";
constexpr const char* kParamPackageSuffix = "-package";
constexpr const char* kParamOnload = "onload";

// After lowercasing, "true" and "yes" are true. Otherwise the whole text must parse as a non-zero
// number, so "1" and "0.5" are true, while "0", "1x", "false" and an empty value are false.
bool isTrue(const std::string& value) {
  const std::string v = lowercased(value);
  if (v == "true" || v == "yes") return true;
  char* end = nullptr;
  const double number = std::strtod(v.c_str(), &end);
  return !v.empty() && end && *end == '\0' && number != 0;
}

ShellConfig readDocument(const pugi::xml_node& root) {
  ShellConfig config;
  for (pugi::xml_node node : root.children()) {
    const std::string name = node.name();
    if (name == kElementContent) {
      // An empty or missing src keeps the default "index.html".
      if (const std::string src = node.attribute("src").value(); !src.empty()) config.startPage = src;
    } else if (name == kElementAccess) {
      if (const std::string origin = node.attribute("origin").value(); !origin.empty()) {
        config.whitelistHosts.push_back(origin);
      }
    } else if (name == kElementPreference) {
      const std::string key = node.attribute("name").value();
      if (!key.empty()) config.settings[lowercased(key)] = node.attribute("value").value();
    } else if (name == kElementFeature) {
      const std::string service = node.attribute("name").value();
      if (service.empty()) continue;
      std::string className;
      bool onload = false;
      for (pugi::xml_node param : node.children(kElementParam)) {
        const std::string paramName = param.attribute("name").value();
        const std::string value = param.attribute("value").value();
        // A name like "x-package" counts as "package"; when several are given, the last one wins.
        if (paramName == kParamPackage || paramName.ends_with(kParamPackageSuffix)) {
          className = value;
        } else if (paramName == kParamOnload) {
          onload = isTrue(value);
        }
      }
      // A feature with no class is logged and skipped, even when it is marked onload.
      if (className.empty()) {
        platform::log(kLogFeatureWithoutPackage, {service});
        continue;
      }
      config.pluginsMap[lowercased(service)] = className;
      // The name is kept as written, and a service declared twice with onload is listed twice.
      if (onload) config.startupPluginNames.push_back(service);
    }
  }
  return config;
}

}  // namespace

std::string lowercased(std::string text) {
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool ShellConfig::boolSetting(const std::string& name, bool fallback) const {
  auto value = setting(name);
  return value ? isTrue(*value) : fallback;
}

std::optional<std::string> ShellConfig::setting(const std::string& name) const {
  // The lookup is lowercased like the stored keys, so "orientation" finds a preference written as
  // "Orientation".
  auto it = settings.find(lowercased(name));
  if (it == settings.end()) return std::nullopt;
  return it->second;
}

std::optional<ShellConfig> parseConfig(const std::string& xml) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_string(xml.c_str());
  if (!parsed || !doc.document_element()) {
    platform::log(kLogConfigUnreadable, {"(text)", parsed.description()});
    return std::nullopt;
  }
  return readDocument(doc.document_element());
}

std::optional<ShellConfig> readConfigFile(const std::filesystem::path& path) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_file(path.c_str());
  if (!parsed || !doc.document_element()) {
    platform::log(kLogConfigUnreadable, {path.string(), parsed.description()});
    return std::nullopt;
  }
  return readDocument(doc.document_element());
}

}  // namespace shell
