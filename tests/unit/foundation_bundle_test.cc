/*
 * Tests the bundle's reading of resources. They cover Info.plist turned into JSON, reading a file
 * under a size limit, strings tables and how the locale picks one, and how image names are mapped
 * to files that must lie inside the bundle directory. Each test writes its files into its own
 * temporary directory and opens a Bundle on it, so no test depends on another's files.
 */
#include <gtest/gtest.h>

#include "foundation_test_support.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_contents.h"
#include "platform/foundation/localized_strings.h"
#include "platform/foundation/log.h"

using namespace platform;
using foundation_test::ScopedEnvironment;
using foundation_test::TempDirectory;

namespace {

// Holds one value of every property-list type. It includes an escaped ampersand, an integer beyond
// the signed 32-bit range, a negative integer, a real, both booleans, a mixed array, a date and a
// data blob.
constexpr const char* kInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>CFBundleDisplayName</key><string>Demo &amp; Co</string>
  <key>PushMeta</key>
  <dict>
    <key>AccessID</key><integer>2200000000</integer>
    <key>AccessKey</key><string>KEY</string>
  </dict>
  <key>Negative</key><integer>-5</integer>
  <key>Ratio</key><real>0.5</real>
  <key>On</key><true/>
  <key>Off</key><false/>
  <key>List</key><array><string>a</string><integer>1</integer></array>
  <key>When</key><date>2001-01-02T00:00:00Z</date>
  <key>Blob</key><data>aGVsbG8=</data>
</dict>
</plist>
)";

}  // namespace

// 2200000000 is larger than 2147483647, so it must come back as an unsigned JSON number. The date
// and the data blob are kept as their literal text, not converted.
TEST(Bundle, InfoDictionaryReadsThePropertyListAsJSON) {
  TempDirectory dir;
  dir.write("Info.plist", kInfoPlist);
  Bundle bundle(dir.path());
  const nlohmann::json& info = bundle.infoDictionary();
  EXPECT_EQ(info["CFBundleDisplayName"], "Demo & Co");
  EXPECT_EQ(info["PushMeta"]["AccessID"], 2200000000U);
  EXPECT_TRUE(info["PushMeta"]["AccessID"].is_number_unsigned());
  EXPECT_EQ(info["PushMeta"]["AccessKey"], "KEY");
  EXPECT_EQ(info["Negative"], -5);
  EXPECT_EQ(info["Ratio"], 0.5);
  EXPECT_EQ(info["On"], true);
  EXPECT_EQ(info["Off"], false);
  EXPECT_EQ(info["List"], nlohmann::json::parse(R"(["a", 1])"));
  EXPECT_EQ(info["When"], "2001-01-02T00:00:00Z");
  EXPECT_EQ(info["Blob"], "aGVsbG8=");
}

// A missing Info.plist gives an empty object without logging anything. A malformed one also gives
// an empty object, but logs exactly one line.
TEST(Bundle, InfoDictionaryIsEmptyWhenMissingOrUnreadable) {
  TempDirectory dir;
  EXPECT_EQ(Bundle(dir.path()).infoDictionary(), nlohmann::json::object());

  dir.write("Info.plist", "<plist><dict><key>broken");
  LogCapture capture;
  EXPECT_EQ(Bundle(dir.path()).infoDictionary(), nlohmann::json::object());
  EXPECT_EQ(capture.lines().size(), 1U);
}

// The limit is inclusive: a 10-byte file is read with a limit of 10 and refused with a limit of 9.
// A missing file also returns nullopt, but leaves the problem text empty.
TEST(FileContents, AFileLargerThanTheLimitIsNotRead) {
  TempDirectory dir;
  const auto file = dir.write("ten.txt", "0123456789");
  std::string problem;
  EXPECT_EQ(readFileContents(file, 10, &problem), "0123456789");
  EXPECT_EQ(readFileContents(file, 9, &problem), std::nullopt);
  EXPECT_EQ(problem, "the file is larger than the limit of 9 bytes");
  problem.clear();
  EXPECT_EQ(readFileContents(dir.path() / "missing.txt", 10, &problem), std::nullopt);
  EXPECT_EQ(problem, "");
}

TEST(Bundle, PathForResourceFindsExistingFilesOnly) {
  TempDirectory dir;
  const auto config = dir.write("config.xml", "<widget/>");
  const auto page = dir.write("www/index.html", "<html/>");
  Bundle bundle(dir.path());
  EXPECT_EQ(bundle.pathForResource("config", "xml"), config);
  EXPECT_EQ(bundle.pathForResource("index", "html", "www"), page);
  EXPECT_FALSE(bundle.pathForResource("missing", "xml"));
}

TEST(StringsTable, ReadsEntriesCommentsAndEscapes) {
  const auto table = parseStringsTable(
      "\xEF\xBB\xBF/* comment */\n"
      "\"plain\" = \"value\";\n"
      "// line comment\n"
      "\"quote\\\"d\" = \"a\\\\b\\nc\";\n"
      "\"unicode\" = \"\\u6B63\\uD83D\\uDE00\";\n"
      "bare_key = \"bare\";\n"
      "\"same\";\n");
  EXPECT_EQ(table.error, "");
  const std::map<std::string, std::string> expected = {
      {"plain", "value"},
      {"quote\"d", "a\\b\nc"},
      {"unicode", "\xE6\xAD\xA3\xF0\x9F\x98\x80"},
      {"bare_key", "bare"},
      {"same", "same"},
  };
  EXPECT_EQ(table.entries, expected);
}

// Parsing stops at the first error but keeps the entries read before it. In the first case "a" is
// read, "b" lacks its ';', and "c" is never reached, so one entry remains.
TEST(StringsTable, KeepsWhatWasReadBeforeAnError) {
  struct Case {
    std::string text;
    std::size_t entries;
  };
  const std::vector<Case> cases = {
      {"\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", 1},  // missing ';'
      {"\"a\" = \"1\";\n\"b\" = \"unterminated", 1},
      {"\"a\" = \"1\"; /* never closed", 1},
      {"= \"x\";", 0},
  };
  for (const Case& c : cases) {
    const auto table = parseStringsTable(c.text);
    EXPECT_NE(table.error, "") << c.text;
    EXPECT_EQ(table.entries.size(), c.entries) << c.text;
  }
}

// The 18 bytes are a little-endian byte order mark followed by eight UTF-16 code units, which are
// read as the same text as the UTF-8 form "k" = "v";.
TEST(StringsTable, ReadsUTF16WithAByteOrderMark) {
  const std::string utf16le("\xFF\xFE\"\0k\0\"\0=\0\"\0v\0\"\0;\0", 18);
  const auto table = parseStringsTable(utf16le);
  EXPECT_EQ(table.error, "");
  EXPECT_EQ(table.entries, (std::map<std::string, std::string>{{"k", "v"}}));
}

// zh_CN and zh_TW get a script form first. The encoding and any @modifier are dropped, and a
// region gives both the underscore and the hyphen form, then the bare language. "en" and "Base"
// always close the list, en_US does not repeat "en", and C, POSIX or an empty locale give only
// those two.
TEST(Localization, CandidatesFollowTheLocale) {
  struct Case {
    std::string locale;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"zh_CN.UTF-8", {"zh-Hans", "zh_CN", "zh-CN", "zh", "en", "Base"}},
      {"zh_TW.UTF-8", {"zh-Hant", "zh_TW", "zh-TW", "zh", "en", "Base"}},
      {"fr_FR.UTF-8@euro", {"fr_FR", "fr-FR", "fr", "en", "Base"}},
      {"en_US.UTF-8", {"en_US", "en-US", "en", "Base"}},
      {"de", {"de", "en", "Base"}},
      {"C.UTF-8", {"en", "Base"}},
      {"POSIX", {"en", "Base"}},
      {"", {"en", "Base"}},
  };
  for (const Case& c : cases) EXPECT_EQ(localizationCandidates(c.locale), c.expected) << c.locale;
}

// The English value of "Loading..." equals its key, so the French cases cannot tell the English
// table apart from falling back to the key.
TEST(Bundle, LocalizedStringUsesTheLanguageThenEnglishThenTheKey) {
  TempDirectory dir;
  dir.write("en.lproj/Localizable.strings", "\"Loading...\" = \"Loading...\";\n\"Load Error\" = \"Load Error\";\n");
  dir.write("zh-Hans.lproj/Localizable.strings", "\"Loading...\" = \"\xE6\xAD\xA3\xE5\x9C\xA8\xE5\x8A\xA0\xE8\xBD\xBD...\";\n");
  struct Case {
    std::string lang, key, expected;
  };
  const std::vector<Case> cases = {
      {"zh_CN.UTF-8", "Loading...", "\xE6\xAD\xA3\xE5\x9C\xA8\xE5\x8A\xA0\xE8\xBD\xBD..."},
      {"zh_CN.UTF-8", "Load Error", "Load Error"},  // missing in the chosen table: the key itself
      {"fr_FR.UTF-8", "Loading...", "Loading..."},
      {"fr_FR.UTF-8", "Not There", "Not There"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment lang("LANG", c.lang);
    Bundle bundle(dir.path());  // each bundle reads its table once
    EXPECT_EQ(bundle.localizedString(c.key), c.expected) << c.lang << " " << c.key;
  }
  ScopedEnvironment lang("LANG", "en_US.UTF-8");
  // A bundle over a directory that does not exist has no tables at all and still answers with the
  // key.
  EXPECT_EQ(Bundle(dir.path() / "nothing").localizedString("Loading..."), "Loading...");
}

// A name without an extension means .png, and an @2x file is used when the plain file is missing,
// for JPEG too. Extensions keep their case as written. Separators, "..", absolute paths,
// backslashes and the empty name are all refused. Links are followed only when they stay inside
// the bundle, and a directory named like an image is not returned.
TEST(Bundle, ImagePathStaysInsideTheBundle) {
  TempDirectory outside;
  const auto secret = outside.write("secret.png", "png");
  TempDirectory dir;
  const auto share6 = dir.write("share_6.png", "png");
  const auto retina = dir.write("only@2x.png", "png");
  const auto photo = dir.write("photo.jpg", "jpg");
  const auto upper = dir.write("PHOTO.JPEG", "jpeg");
  const auto anim = dir.write("anim.gif", "gif");
  const auto retinaJpeg = dir.write("sharp@2x.jpeg", "jpeg");
  dir.write("plain.txt", "txt");
  std::filesystem::create_directories(dir.path() / "folder.png");
  std::filesystem::create_symlink(secret, dir.path() / "escape.png");
  std::filesystem::create_symlink(share6, dir.path() / "alias.png");
  Bundle bundle(dir.path());

  struct Case {
    std::string name;
    std::optional<std::filesystem::path> expected;
  };
  const std::vector<Case> cases = {
      {"share_6", share6},
      {"share_6.png", share6},
      {"only", retina},
      {"only.png", retina},
      {"photo.jpg", photo},
      {"PHOTO.JPEG", upper},
      {"anim.gif", anim},
      {"sharp.jpeg", retinaJpeg},
      {"photo", std::nullopt},      // no extension means a PNG
      {"plain.txt", std::nullopt},  // not an image extension: plain.txt.png is looked for
      {".png", std::nullopt},       // an extension alone names no file
      {"../photo.jpg", std::nullopt},
      {"a/photo.gif", std::nullopt},
      {"alias", dir.path() / "alias.png"},  // a link that stays inside is fine
      {"../x", std::nullopt},
      {"a/b", std::nullopt},
      {"..", std::nullopt},
      {"a\\b", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"", std::nullopt},
      {"escape", std::nullopt},
      {"folder", std::nullopt},
      {"missing", std::nullopt},
  };
  // For "alias" the expected path is the link's own path inside the bundle, not the share_6.png it
  // points to.
  for (const Case& c : cases) EXPECT_EQ(bundle.imagePath(c.name), c.expected) << c.name;
}
