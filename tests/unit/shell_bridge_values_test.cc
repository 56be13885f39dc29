/*
 * Checks the value types that carry bridge calls between page and shell. It covers how a
 * BridgeCommand reads its arguments and validates a raw entry, how BridgeResult encodes each
 * message kind and its status numbers, and how scriptLiteral turns any text into a JSON literal
 * that cannot break out of a script. Every test builds values directly, with no shell or engine,
 * so only the value code runs.
 */
#include <gtest/gtest.h>

#include "platform/shell/bridge_command.h"
#include "platform/shell/bridge_result.h"
#include "platform/shell/script_literal.h"

using namespace shell;
using nlohmann::json;

TEST(ShellBridgeCommand, ArgumentWithDefaultReplacesMissingNullAndWrongKind) {
  // Seven arguments at indices 0 to 6, one of each JSON kind plus an empty string. The three
  // trailing strings fill the command's other fields, which this test does not read.
  const BridgeCommand command(json::parse(R"(["text", null, 3, true, [1], {"a":1}, ""])"), "Svc1", "Svc", "act");
  struct Case {
    std::size_t index;
    json fallback;
    ArgumentKind kind;
    json expected;
  };
  // Each row reads an index with a fallback and a required kind. The fallback replaces the stored
  // value when that value is null, past the end or of another kind, while ArgumentKind::None takes
  // any non-null value. For example, index 2 holds 3: asked as Number it gives 3, asked as String
  // it gives "d". A bool asked as Number also falls back, so index 3 gives 0.
  const std::vector<Case> cases = {
      {0, "d", ArgumentKind::None, "text"},
      {0, "d", ArgumentKind::String, "text"},
      {0, 7, ArgumentKind::Number, 7},
      {1, "d", ArgumentKind::None, "d"},          // JavaScript null
      {1, "d", ArgumentKind::String, "d"},
      {2, 0, ArgumentKind::Number, 3},
      {2, "d", ArgumentKind::String, "d"},
      {3, false, ArgumentKind::Bool, true},
      {3, 0, ArgumentKind::Number, 0},
      {4, json::array(), ArgumentKind::Array, json::array({1})},
      {4, json::object(), ArgumentKind::Object, json::object()},
      {5, json::object(), ArgumentKind::Object, json::parse(R"({"a":1})")},
      {5, json::array(), ArgumentKind::Array, json::array()},
      {6, "d", ArgumentKind::String, ""},          // an empty text is a text, not a missing one
      {7, "d", ArgumentKind::None, "d"},           // past the end
      {700, nullptr, ArgumentKind::None, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command.argumentAtIndex(c.index, c.fallback, c.kind), c.expected) << "index " << c.index;
  }
  // With no fallback or kind, a null argument and an index past the end both read as null.
  EXPECT_TRUE(command.argumentAtIndex(1).is_null());
  EXPECT_TRUE(command.argumentAtIndex(99).is_null());
}

TEST(ShellBridgeCommand, ReadsOnlyWellFormedEntries) {
  // A well-formed entry is callback id, class name, method name and argument array, and the
  // arguments are kept exactly as given, null included.
  auto good = BridgeCommand::fromJSON(json::parse(R"(["Svc3", "Svc", "act", [1, null]])"));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->callbackId(), "Svc3");
  EXPECT_EQ(good->className(), "Svc");
  EXPECT_EQ(good->methodName(), "act");
  EXPECT_EQ(good->arguments(), json::parse("[1, null]"));

  // A null callback id is accepted and mapped to kInvalidCallbackId.
  auto noCallbacks = BridgeCommand::fromJSON(json::parse(R"([null, "Svc", "act", []])"));
  ASSERT_TRUE(noCallbacks);
  EXPECT_EQ(noCallbacks->callbackId(), kInvalidCallbackId);

  // Every case must be refused with a problem text: not an array, three or five entries, a
  // non-text id or class, an empty class name, a null method, or arguments given as an object.
  for (const char* bad : {R"("text")", R"({})", R"([])", R"(["id", "Svc", "act"])", R"([1, "Svc", "act", []])",
                          R"(["id", 2, "act", []])", R"(["id", "", "act", []])", R"(["id", "Svc", null, []])",
                          R"(["id", "Svc", "act", {}])", R"(["id", "Svc", "act", [], 5])"}) {
    std::string problem;
    EXPECT_FALSE(BridgeCommand::fromJSON(json::parse(bad), &problem)) << bad;
    EXPECT_FALSE(problem.empty()) << bad;
  }
}

TEST(ShellBridgeResult, MessagesKeepTheirKindAndStatusCodesAreStable) {
  // These numbers are pinned because the page receives the status as a plain integer in the
  // callback script, as the delegate tests check with Error arriving as 9.
  EXPECT_EQ(static_cast<int>(CommandStatus::NoResult), 0);
  EXPECT_EQ(static_cast<int>(CommandStatus::ClassNotFoundException), 2);
  EXPECT_EQ(static_cast<int>(CommandStatus::InvalidAction), 7);
  EXPECT_EQ(static_cast<int>(CommandStatus::JsonException), 8);
  EXPECT_EQ(static_cast<int>(CommandStatus::Error), 9);

  // A result with no message encodes its arguments as JSON null and reports MessageKind::None.
  auto none = BridgeResult::resultWithStatus(CommandStatus::NoResult);
  EXPECT_EQ(none.argumentsAsJSON(), "null");
  EXPECT_EQ(none.messageKind(), MessageKind::None);

  // Text messages are encoded as JSON strings, so the embedded quote comes out escaped with a
  // backslash.
  auto text = BridgeResult::resultWithStatusMessageAsString(CommandStatus::Ok, "a\"b");
  EXPECT_EQ(text.argumentsAsJSON(), R"("a\"b")");
  EXPECT_EQ(BridgeResult::resultWithStatusMessageAsInt(CommandStatus::Ok, -3).argumentsAsJSON(), "-3");
  EXPECT_EQ(BridgeResult::resultWithStatusMessageAsDouble(CommandStatus::Ok, 1.5).argumentsAsJSON(), "1.5");
  EXPECT_EQ(BridgeResult::resultWithStatusMessageAsArray(CommandStatus::Ok, json::parse("[1,\"x\"]")).argumentsAsJSON(),
            R"([1,"x"])");
  // A dictionary that is not one still reaches the page as a dictionary, an array as an array.
  EXPECT_EQ(BridgeResult::resultWithStatusMessageAsDictionary(CommandStatus::Ok, 5).argumentsAsJSON(), "{}");
  // A scalar given as an array is wrapped, so "x" becomes ["x"].
  EXPECT_EQ(BridgeResult::resultWithStatusMessageAsArray(CommandStatus::Ok, "x").argumentsAsJSON(), R"(["x"])");

  // keepCallback starts false. toJSON writes the status as its integer (Ok is 1 here), the
  // message, and the flag once it is set.
  auto listener = BridgeResult::resultWithStatusMessageAsDictionary(CommandStatus::Ok, {{"type", "loadstop"}});
  EXPECT_FALSE(listener.keepCallback());
  listener.setKeepCallback(true);
  EXPECT_EQ(listener.toJSON(), json::parse(R"({"status":1,"message":{"type":"loadstop"},"keepCallback":true})"));
}

TEST(ShellScriptLiteral, PageDataCannotLeaveItsLiteral) {
  // The text mixes both quote kinds, a backslash, a closing script tag, the two Unicode separators
  // JavaScript treats as line ends, and a non-ASCII letter.
  const std::string hostile = "a\"b'c\\d</script><script>alert(1)</script>\u2028\u2029\u00e4";
  const std::string literal = scriptLiteral(hostile);
  EXPECT_EQ(literal.find("</"), std::string::npos);
  EXPECT_EQ(literal.find("\u2028"), std::string::npos);
  EXPECT_EQ(literal.find("\u2029"), std::string::npos);
  // Every byte of the literal must be ASCII, so non-ASCII characters are written as escapes.
  // Parsing the literal back must give the original text, so escaping loses nothing.
  for (unsigned char c : literal) EXPECT_LT(c, 0x80);
  EXPECT_EQ(json::parse(literal), hostile);

  // Text that is not UTF-8 is repaired, not thrown at the caller.
  EXPECT_NO_THROW(scriptLiteral(std::string("bad \xFF\xFE")));
  // After the invalid byte is repaired, the literal still parses as a JSON string.
  EXPECT_TRUE(json::parse(scriptLiteral(std::string("bad \xFF"))).is_string());
}
