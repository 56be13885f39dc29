/*
 * Tests the text forms of JSON values that logs use. jsonText must match nlohmann's compact dump
 * with bad UTF-8 replaced; textOf shows a string as itself and null as "(null)"; hiddenSecretText
 * shows only a character count. textSummary and valueSummary keep the first 200 characters, or a
 * given count, without splitting a character and append the full length, and deep values must be
 * written and summarised without recursion.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/value_text.h"
#include "tests/support/deep_json.h"

using nlohmann::json;

namespace {

TEST(ValueText, WritesTheSameCompactTextAsTheLibrary) {
  const json values[] = {
      json::parse(R"({"b":[1,-2,3.25,1e300,true,null,{}],"a":{"x":"y\"\n\u00e9"},"":[[]]})"),
      json::array({std::string("bad \xff utf-8"), 18446744073709551615ULL, -0.0}),
      json("text"),
      json::object(),
  };
  for (const json& value : values) {
    // Indent -1 gives compact output, and error_handler_t::replace writes invalid UTF-8 as a
    // replacement character instead of throwing.
    EXPECT_EQ(platform::jsonText(value), value.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  EXPECT_EQ(platform::textOf(json("as itself")), "as itself");
  EXPECT_EQ(platform::textOf(json()), "(null)");
  EXPECT_EQ(platform::textOf(json::array({1, "a"})), R"([1,"a"])");
}

TEST(ValueText, AHiddenSecretShowsOnlyHowManyCharactersItHas) {
  const std::pair<json, const char*> cases[] = {
      {json("k"), "<hidden, 1 character>"},
      {json("key"), "<hidden, 3 characters>"},
      {json(""), "<hidden, 0 characters>"},
      // Two-, three- and four-byte characters count once each.
      {json("\xc3\xa9\xe5\xaf\x86\xf0\x9f\x94\x91"), "<hidden, 3 characters>"},
      {json(12345), "<hidden, 5 characters>"},
      {json(), "(null)"},
  };
  // A number is counted by its text, so 12345 has 5 characters; null is not hidden but shown as
  // "(null)".
  for (const auto& [secret, shown] : cases) EXPECT_EQ(platform::hiddenSecretText(secret), shown);
}

TEST(ValueText, ASummaryShowsTheBeginningAndTheLength) {
  EXPECT_EQ(platform::textSummary("short"), "short");
  EXPECT_EQ(platform::textSummary(std::string(200, 'a')), std::string(200, 'a'));
  // 200 characters pass whole; at 201 the first 200 are kept and the full count follows.
  EXPECT_EQ(platform::textSummary(std::string(201, 'a')), std::string(200, 'a') + "... (201 characters)");
  // A cut never splits a character: "é" is two bytes, and the 200th byte would be its first half.
  EXPECT_EQ(platform::textSummary(std::string(199, 'a') + "\xc3\xa9zz"), std::string(199, 'a') + "... (203 characters)");

  const std::string tenMegabytes(10 * 1024 * 1024, 'S');
  // A string is summarised as itself, without quotes; inside an array it is summarised as JSON
  // text, where the opening [" takes 2 of the 200 characters and ["…"] adds 4 to the count.
  EXPECT_EQ(platform::valueSummary(json(tenMegabytes)), std::string(200, 'S') + "... (10485760 characters)");
  EXPECT_EQ(platform::valueSummary(json::array({tenMegabytes})),
            "[\"" + std::string(198, 'S') + "... (10485764 characters)");
  EXPECT_EQ(platform::valueSummary(json()), "(null)");
  // The second argument sets the cut: 3 of the 5 characters of [1,2].
  EXPECT_EQ(platform::valueSummary(json::array({1, 2}), 3), "[1,... (5 characters)");
}

TEST(ValueText, DeepValuesAreWrittenWithoutRecursion) {
  const json deep = testsupport::deepArray(100000);
  const std::string summary = platform::valueSummary(deep);
  // The full text is 200000 characters, and the summary keeps its first 200 opening brackets.
  EXPECT_EQ(summary, std::string(200, '[') + "... (200000 characters)");
  EXPECT_EQ(platform::jsonText(deep).size(), 200000u);
  const json wide = {{"k", testsupport::deepArray(100000)}, {"a", {{"b", testsupport::deepArray(3)}}}};
  // Keys come out sorted, so "a" precedes "k"; 200023 is the deep array's 200000 plus the 23 other
  // characters of the object's text.
  EXPECT_EQ(platform::valueSummary(wide, 30), R"({"a":{"b":[[[]]]},"k":[[[[[[[[... (200023 characters))");

  // A JSON value in a log line is always a summary.
  platform::LogCapture log;
  platform::log("value: %@", {deep});
  ASSERT_EQ(log.lines().size(), 1u);
  // The line holds a summary under 250 characters, though the value's text is 200000.
  EXPECT_LT(log.lines()[0].size(), 250u);
}

}  // namespace
