/*
 * Checks config.xml parsing and the Whitelist used for access origins. parseConfig turns XML text
 * into a config holding the start page, service names lower-cased and mapped to their package, the
 * services to load at startup, preferences looked up without regard to case, and the access
 * origins. Text that does not parse, or a file that cannot be read, gives no config and logs one
 * line.
 */
#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/shell/config_file.h"
#include "platform/shell/whitelist.h"

using namespace shell;

namespace {

TEST(ShellConfigFile, ReadsStartPageServicesPreferencesAndAccess) {
  auto config = parseConfig(R"(<?xml version="1.0"?>
<widget>
  <content src="app/start.html"/>
  <access origin="https://example.com"/>
  <access origin="*.example.org"/>
  <preference name="Orientation" value="portrait"/>
  <feature name="InAppBrowser">
    <param name="package" value="InAppBrowser"/>
    <param name="onload" value="true"/>
  </feature>
  <feature name="Share"><param name="linux-package" value="Shareplugin"/><param name="onload" value="false"/></feature>
  <feature name="NoClass"><param name="onload" value="true"/></feature>
  <!-- comments are fine -->
</widget>)");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->startPage, "app/start.html");
  // Feature names become lower-cased keys, and the value comes from the package or linux-package
  // param. NoClass has neither, so it is left out.
  EXPECT_EQ(config->pluginsMap, (std::map<std::string, std::string>{{"inappbrowser", "InAppBrowser"},
                                                                   {"share", "Shareplugin"}}));
  // Only features with onload true and a package are listed; NoClass has onload true but no
  // package, and Share has onload false.
  EXPECT_EQ(config->startupPluginNames, (std::vector<std::string>{"InAppBrowser"}));
  // Preferences are found whatever the case, so Orientation answers to ORIENTATION.
  EXPECT_EQ(config->setting("ORIENTATION"), "portrait");
  EXPECT_FALSE(config->setting("Missing"));
  EXPECT_EQ(config->whitelistHosts, (std::vector<std::string>{"https://example.com", "*.example.org"}));

  auto empty = parseConfig("<widget/>");
  ASSERT_TRUE(empty);
  // With no content element, the start page defaults to index.html.
  EXPECT_EQ(empty->startPage, "index.html");

  platform::LogCapture capture;
  // An unclosed element and a missing file each fail and log one line, two lines in all.
  EXPECT_FALSE(parseConfig("<widget><content src='x'></widget>"));
  EXPECT_FALSE(readConfigFile("/nonexistent/config.xml"));
  EXPECT_EQ(capture.lines().size(), 2u);
}

TEST(ShellConfigFile, FlagsReadTrueAndNumbers) {
  auto config = parseConfig(R"(<widget><preference name="a" value="TRUE"/><preference name="b" value="1"/>
    <preference name="c" value="false"/><preference name="d" value="0"/><preference name="e" value="maybe"/></widget>)");
  ASSERT_TRUE(config);
  // TRUE in any case and 1 read as true. false, 0 and any other text read as false, so "maybe"
  // with default true gives false. Only an absent preference returns the default.
  EXPECT_TRUE(config->boolSetting("A", false));
  EXPECT_TRUE(config->boolSetting("b", false));
  EXPECT_FALSE(config->boolSetting("c", true));
  EXPECT_FALSE(config->boolSetting("d", true));
  EXPECT_FALSE(config->boolSetting("e", true));
  EXPECT_TRUE(config->boolSetting("unset", true));
}

TEST(ShellWhitelist, MatchesSchemeHostSubdomainsAndPort) {
  const Whitelist list({"http://exact.test", "*.wild.test", "https://*.secure.test", "ports.test:8080", "bad:port:x"});
  // As the rows show: a bare *.host entry matches the host and subdomains of any depth over http
  // and https, but not ftp. A scheme in the entry allows only that scheme, and a port must match
  // exactly. Hosts compare without regard to case, a host merely starting with a listed name does
  // not match, and file URLs pass whatever the list holds.
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://exact.test/any/path?q", true},
      {"http://EXACT.test/", true},
      {"https://exact.test/", false},   // another scheme
      {"http://sub.exact.test/", false},  // no wildcard
      {"http://wild.test/", true},
      {"https://a.b.wild.test/", true},
      {"ftp://a.wild.test/", false},
      {"http://notwild.test/", false},
      {"http://wild.test.evil.test/", false},
      {"https://x.secure.test/", true},
      {"http://x.secure.test/", false},
      {"http://ports.test:8080/", true},
      {"http://ports.test/", false},
      {"file:///etc/hosts", true},     // the application's own files
      {"mailto:a@exact.test", false},
  };
  for (const auto& c : cases) EXPECT_EQ(list.URLIsAllowed(*platform::URL::parse(c.url)), c.allowed) << c.url;

  // A lone * allows any web URL and an empty list allows none, while a default-constructed URL is
  // refused even by *.
  EXPECT_TRUE(Whitelist({"*"}).URLIsAllowed(*platform::URL::parse("https://anything.test/")));
  EXPECT_FALSE(Whitelist().URLIsAllowed(*platform::URL::parse("https://anything.test/")));
  EXPECT_FALSE(Whitelist({"*"}).URLIsAllowed(platform::URL()));
}

}  // namespace
