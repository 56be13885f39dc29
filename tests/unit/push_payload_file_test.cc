// Notification payloads read from files.

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/push/push_payload_file.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;

class PushPayloadFileTest : public PushTest {};

TEST_F(PushPayloadFileTest, OnlyAJSONObjectOfBoundedSizeAndDepthIsAPayload) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    std::string problem;                 // empty: a payload
  };
  const Case cases[] = {
      {"an object", R"({"aps":{"alert":"hi","badge":3},"k":[1,2]})", ""},
      {"no file", std::nullopt, "cannot be read"},
      {"not JSON", "aps: hi", "holds no notification: not JSON"},
      {"an array", "[1,2]", "holds no notification: not a JSON object"},
      {"a text", R"("hi")", "holds no notification: not a JSON object"},
      {"too large", "{\"k\":\"" + std::string(70000, 'x') + "\"}", "holds no notification: larger than 65536 bytes"},
      {"too deep", "{\"k\":" + std::string(40, '[') + std::string(40, ']') + "}", "holds no notification: nested deeper than 32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::TempDirectory dir("payload");
    const auto file = dir.path() / "payload.json";
    if (c.content) dir.write("payload.json", *c.content);
    platform::LogCapture log;
    const auto payload = push::readPushPayloadFile(file);
    EXPECT_EQ(payload.has_value(), c.problem.empty());
    if (c.problem.empty()) {
      EXPECT_EQ(*payload, json::parse(*c.content));
      EXPECT_TRUE(log.lines().empty());
    } else {
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_TRUE(log.lines()[0].starts_with("push: the payload file " + file.string() + " ")) << log.lines()[0];
      EXPECT_TRUE(log.lines()[0].ends_with(c.problem)) << log.lines()[0];
    }
  }
}

}  // namespace
