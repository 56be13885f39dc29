// Property lists nested or fanned out beyond what libplist survives are refused before it reads them.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation_test_support.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/plist_json.h"
#include "tests/support/deep_json.h"

using nlohmann::json;
using platform::jsonFromPropertyList;

namespace {

std::string xmlList(std::size_t depth) {
  std::string text = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
  for (std::size_t i = 0; i < depth; ++i) text += "<array>";
  for (std::size_t i = 0; i < depth; ++i) text += "</array>";
  return text + "</plist>";
}

void appendBigEndian(std::string& out, std::uint64_t value, std::size_t size) {
  for (std::size_t i = size; i > 0; --i) out += static_cast<char>((value >> (8 * (i - 1))) & 0xFF);
}

// A binary list of arrays only: arrays[i] holds the indexes of the objects array i refers to; object 0
// is the root. References and offsets take four bytes each.
std::string binaryList(const std::vector<std::vector<std::uint32_t>>& arrays) {
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (const auto& refs : arrays) {
    offsets.push_back(out.size());
    if (refs.size() < 15) {
      out += static_cast<char>(0xA0 | refs.size());
    } else {
      out += static_cast<char>(0xAF);
      out += static_cast<char>(0x12);
      appendBigEndian(out, refs.size(), 4);
    }
    for (std::uint32_t ref : refs) appendBigEndian(out, ref, 4);
  }
  const std::uint64_t table = out.size();
  for (std::uint64_t offset : offsets) appendBigEndian(out, offset, 4);
  out += std::string(6, '\0');
  out += static_cast<char>(4);  // offset size
  out += static_cast<char>(4);  // reference size
  appendBigEndian(out, arrays.size(), 8);
  appendBigEndian(out, 0, 8);
  appendBigEndian(out, table, 8);
  return out;
}

// A dictionary of one entry whose key is `key` (a whole object: marker and bytes) and whose value is the
// integer 6. References and offsets take one byte each.
std::string binaryDictionary(const std::string& key) {
  std::string out = "bplist00";
  out += "\xD1\x01\x02";  // object 0 at 8: the dictionary
  out += key;                // object 1 at 11
  const std::size_t value = out.size();
  out += "\x10\x06";  // object 2: the integer 6
  const std::size_t table = out.size();
  out += "\x08\x0B";
  out += static_cast<char>(value);
  out += std::string(6, '\0') + "\x01\x01";
  appendBigEndian(out, 3, 8);
  appendBigEndian(out, 0, 8);
  appendBigEndian(out, table, 8);
  return out;
}

// A chain of `depth` arrays, each holding the next.
std::string binaryChain(std::size_t depth) {
  std::vector<std::vector<std::uint32_t>> arrays(depth);
  for (std::size_t i = 0; i + 1 < depth; ++i) arrays[i] = {static_cast<std::uint32_t>(i + 1)};
  return binaryList(arrays);
}

TEST(PropertyListLimits, ListsWithinTheLimitsAreReadAsBefore) {
  EXPECT_EQ(jsonFromPropertyList(binaryList({{1, 2, 1}, {}, {1}})), json::parse("[[],[[]],[]]"));
  EXPECT_EQ(jsonFromPropertyList(binaryDictionary("\x51k")), json::parse(R"({"k":6})"));
  EXPECT_EQ(jsonFromPropertyList(binaryDictionary(std::string("\x61\x00\xe9", 3))), json::parse(R"({"\u00e9":6})"));
  EXPECT_EQ(jsonFromPropertyList(xmlList(512)), testsupport::deepArray(512));
  EXPECT_EQ(jsonFromPropertyList(binaryChain(512)), testsupport::deepArray(512));
  // Elements that do not nest: an empty array written short, comments, character data.
  EXPECT_EQ(jsonFromPropertyList(R"(<plist><array><array/><!-- <array> --><string><![CDATA[<array>]]></string></array></plist>)"),
            json::parse(R"([[], "<array>"])"));
}

TEST(PropertyListLimits, RefusesWhatLibplistCouldNotSurvive) {
  std::vector<std::vector<std::uint32_t>> fanOut(41);
  for (std::uint32_t i = 0; i < 40; ++i) fanOut[i] = {i + 1, i + 1};
  const struct {
    const char* what;
    std::string data;
    std::string reason;
  } cases[] = {
      {"XML one level too deep", xmlList(513), "it nests deeper than 512 levels"},
      {"XML 200,000 deep", xmlList(200000), "it nests deeper than 512 levels"},
      {"binary one level too deep", binaryChain(513), "it nests deeper than 512 levels"},
      {"binary 200,000 deep", binaryChain(200000), "it nests deeper than 512 levels"},
      {"binary, 2^40 values once expanded", binaryList(fanOut), "it holds more than 1048576 values"},
      {"binary that contains itself", binaryList({{1}, {0}}), "a binary list that contains itself"},
      {"binary with a reference out of range", binaryList({{7}}), "a binary list with a reference out of range"},
      {"binary cut short", binaryChain(3).substr(0, 30), "a binary list whose trailer or offset table is damaged"},
      // libplist reads such a list and then aborts when the key is asked for.
      {"binary with a number for a key", binaryDictionary("\x10\x05"),
       "a binary list with a dictionary key that is not a text"},
      {"binary with a NUL in an ASCII key", binaryDictionary(std::string("\x52k\0", 3)),
       "a binary list with a dictionary key that is not a text"},
      {"binary with a NUL in a UTF-16 key", binaryDictionary(std::string("\x62\0k\0\0", 5)),
       "a binary list with a dictionary key that is not a text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string problem;
    EXPECT_EQ(jsonFromPropertyList(c.data, &problem), std::nullopt);
    EXPECT_EQ(problem, c.reason);
  }
}

TEST(PropertyListLimits, ABundleLogsWhyItsInfoPlistIsRefused) {
  foundation_test::TempDirectory dir;
  dir.write("Info.plist", binaryChain(100000));
  platform::LogCapture log;
  EXPECT_EQ(platform::Bundle(dir.path()).infoDictionary(), json::object());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Bundle: " + (dir.path() / "Info.plist").string() +
                                                   " is refused (it nests deeper than 512 levels); using no "
                                                   "information from it"});
}

}  // namespace
