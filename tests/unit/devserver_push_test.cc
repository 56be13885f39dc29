// The push service stand-in of the development server: what it accepts and what it refuses.

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;

// Before the table, one device is registered under the valid credentials and a named account.
// Cases such as an unknown token, an empty tag or a stale report are then refused next to a device
// that does exist, and the last check shows that no refusal changed it.
TEST(DevServerPushService, RefusesRequestsItCannotActOnWithAReasonAndALogLine) {
  const StandIn standIn;
  const json credentials = {{"accessid", 7}, {"accesskey", "key"}};
  // Adds the valid access id and key to a case's body, so that each case differs from an accepted
  // request only in the field it names; update overwrites any keys the body already has.
  auto with = [&](json body) {
    body.update(credentials);
    return body;
  };
  ASSERT_EQ(standIn.request("POST", "/register", with({{"token", kToken}, {"account", "alice"}})).first, 200u);

  struct Case {
    const char* name;
    const char* method;
    std::string path;
    json body;
    unsigned status;
  };
  // The /send cases carry no credentials and still expect 400 or 404, not 401, so the credential
  // check shown for /register and /tags/set is not what refuses them. "an unknown device" uses a
  // well-formed token that was never registered, which is how 404 differs from the 400 of a
  // non-hexadecimal token.
  const Case cases[] = {
      {"no credentials", "POST", "/register", {{"token", kToken}}, 401},
      {"access id 0", "POST", "/tags/set", {{"accessid", 0}, {"accesskey", "k"}, {"token", kToken}, {"tag", "a"}}, 401},
      {"a token that is not hexadecimal", "POST", "/register", with({{"token", "../etc"}}), 400},
      {"an account that is not a name", "POST", "/register", with({{"token", kToken}, {"account", 5}}), 400},
      {"an unknown device", "POST", "/tags/set", with({{"token", "abcd"}, {"tag", "a"}}), 404},
      {"an empty tag", "POST", "/tags/set", with({{"token", kToken}, {"tag", ""}}), 400},
      {"a report without an action", "POST", "/ack", with({{"token", kToken}, {"msgid", 1}}), 400},
      {"a report of another start of the service", "POST", "/ack",
       with({{"token", kToken}, {"service", "an earlier start"}, {"msgid", 1}, {"action", "received"}}), 409},
      {"a body larger than the service reads", "POST", "/register", with({{"token", kToken}, {"account", std::string(70000, 'a')}}), 413},
      {"a body that is not an object", "POST", "/register", json::array({1}), 400},
      {"two targets", "POST", "/send", {{"token", kToken}, {"account", "alice"}, {"notification", json::object()}}, 400},
      {"no target", "POST", "/send", {{"notification", json::object()}}, 400},
      {"a notification that is not an object", "POST", "/send", {{"account", "alice"}, {"notification", "hi"}}, 400},
      {"an account without devices", "POST", "/send", {{"account", "bob"}, {"notification", json::object()}}, 404},
      {"GET of a POST path", "GET", "/register", nullptr, 405},
      {"an unknown path", "POST", "/other", json::object(), 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::LogCapture log;
    // Each refusal must answer with an "error" member and log exactly one line. That line names
    // the path under /push; for example, the first case must begin "push service: refused POST
    // /push/register: ".
    const auto [status, reply] = standIn.request(c.method, c.path, c.body);
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(reply.contains("error")) << reply.dump();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with(std::string("push service: refused ") + c.method + " /push" + c.path + ": "))
        << log.lines()[0];
  }
  // Nothing of it changed the device.
  EXPECT_EQ(standIn.device(kToken), (json{{"token", kToken}, {"account", "alice"}, {"tags", json::array()}, {"connected", false}}));
}

}  // namespace
