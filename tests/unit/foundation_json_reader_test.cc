/*
 * readJSON parses text within a size limit and a nesting limit. It returns a value, or a failure
 * kind with a reason that gives only a byte position, never the text. Good input must match
 * nlohmann::json::parse. Bad input must give the right kind and reason with a null value. The
 * limits are inclusive, and checkJSONDepth measures already-built values of any depth.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/json_reader.h"
#include "tests/support/deep_json.h"

using nlohmann::json;
using platform::JSONLimits;
using platform::JSONReadFailure;
using platform::readJSON;

namespace {

// depth brackets on each side: nestedArrays(2) is "[[1]]", which nests 2 levels.
std::string nestedArrays(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JSONReader, ReadsWhatTheStandardReaderReads) {
  // Includes a duplicate key, where the last value wins as in json::parse, and the largest 64-bit
  // unsigned number.
  for (const char* text : {
           R"([["Rec1","Rec","echo",[1,2.5,-3,true,false,null,"x"]]])",
           R"({"b":{"c":[{}]},"a":"\u00e9\ud83d\ude00","a":"last wins"})",
           " 18446744073709551615 ",
           R"("\"\\\/\b\f\n\r\t")",
           "[]",
       }) {
    SCOPED_TRACE(text);
    const auto read = readJSON(text);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.value, json::parse(text));
  }
}

TEST(JSONReader, RefusesEachKindOfBadTextWithAReasonThatDoesNotRepeatIt) {
  struct Case {
    std::string text;
    JSONLimits limits;
    JSONReadFailure failure;
    std::string reason;
  };
  // The secret is long, so any reason that quoted the text would fail the exact comparison.
  const std::string secret = "SECRET" + std::string(1000, 'x');
  // JSONLimits is {bytes, depth}, with defaults of 512 levels. Positions are 1-based: the opening
  // bracket and quote take 2 bytes and the secret 1006, so the backslash is byte 1009 and the bad
  // q is byte 1010.
  const Case cases[] = {
      {"", {}, JSONReadFailure::NotJSON, "not valid JSON (at byte 1)"},
      {"[1] [2]", {}, JSONReadFailure::NotJSON, "not valid JSON (at byte 5)"},
      {"[\"" + secret + "\\q\"]", {}, JSONReadFailure::NotJSON, "not valid JSON (at byte 1010)"},
      {"{\"a\":1,}", {}, JSONReadFailure::NotJSON, "not valid JSON (at byte 8)"},
      {"[\"\xff\"]", {}, JSONReadFailure::NotJSON, "not valid JSON (at byte 3)"},
      {"[1,2,3]", {6, 512}, JSONReadFailure::TooLarge, "the text is 7 bytes long, more than the limit of 6"},
      {nestedArrays(513), {}, JSONReadFailure::TooDeep, "it nests deeper than 512 levels"},
      {nestedArrays(50000), {}, JSONReadFailure::TooDeep, "it nests deeper than 512 levels"},
      {R"({"a":{"b":[1]}})", {1024, 2}, JSONReadFailure::TooDeep, "it nests deeper than 2 levels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto read = readJSON(c.text, c.limits);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.failure, c.failure);
    EXPECT_EQ(read.error, c.reason);
    EXPECT_TRUE(read.value.is_null());
    // exceededLimit() holds for TooLarge and TooDeep, never for NotJSON.
    EXPECT_EQ(read.exceededLimit(), c.failure != JSONReadFailure::NotJSON);
  }
}

// A value at exactly the limit is accepted: 512 levels, 7 bytes under a 7-byte limit. A depth
// limit of 0 still allows a scalar but refuses an empty array.
TEST(JSONReader, TheLimitsAreInclusive) {
  EXPECT_TRUE(readJSON(nestedArrays(512)).ok());
  EXPECT_TRUE(readJSON(R"({"a":{"b":1}})", {1024, 2}).ok());
  EXPECT_TRUE(readJSON("[1,2,3]", {7, 512}).ok());
  EXPECT_TRUE(readJSON("7", {1024, 0}).ok());
  EXPECT_FALSE(readJSON("[]", {1024, 0}).ok());
}

// Defaults to 512 and returns nullopt or the reason. Deep values come from testsupport rather than
// parsing, since the parser would refuse them first.
TEST(JSONDepth, WalksADeepValueWithoutRecursion) {
  EXPECT_EQ(platform::checkJSONDepth(json(5)), std::nullopt);
  EXPECT_EQ(platform::checkJSONDepth(testsupport::deepArray(512)), std::nullopt);
  EXPECT_EQ(platform::checkJSONDepth(testsupport::deepArray(513)), "it nests deeper than 512 levels");
  EXPECT_EQ(platform::checkJSONDepth(testsupport::deepArray(200000)), "it nests deeper than 512 levels");
  // Depth counts along the deepest path, through objects as well as arrays.
  json wide = {{"a", 1}, {"b", {{"c", json::array({json::array()})}}}};
  EXPECT_EQ(platform::checkJSONDepth(wide, 4), std::nullopt);
  EXPECT_EQ(platform::checkJSONDepth(wide, 3), "it nests deeper than 3 levels");
}

}  // namespace
