// The gate in front of the bridge: a text that does not begin with the page's secret, or that is
// larger than a message may be, is refused without being read, so that a frame of another origin that
// posts megabytes holds the main loop for no longer than a small message does.

#include <time.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/log.h"
#include "platform/shell/bridge_message_gate.h"
#include "platform/ui/script_message_limit.h"

namespace {

using nlohmann::json;

// The secret the gate's bridge script hands to the page (the first text literal of its call).
std::string gateSecretOf(const shell::BridgeMessageGate& gate) {
  const std::string script = gate.bridgeScript();
  const std::size_t open = script.rfind("(\"");
  return script.substr(open + 2, script.find('"', open + 2) - open - 2);
}

// A message as the page's bridge writes it, padded with one string argument to `size` bytes.
std::string gateMessageOfSize(const std::string& secret, std::size_t size) {
  const std::string head = "{\"token\":\"" + secret + "\",\"calls\":[[\"Rec1\",\"Rec\",\"echo\",[\"";
  const std::string tail = "\"]]]}";
  return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

// The processor time of this thread: what the main loop would spend, however busy the machine is.
std::chrono::nanoseconds gateThreadTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

constexpr std::size_t kFifteenMegabytes = 15 * 1024 * 1024;

TEST(BridgeMessageGate, ARefusedTextIsRefusedUnreadWithinASliceAndSaysWhy) {
  shell::BridgeMessageGate gate;
  const std::string secret = gateSecretOf(gate);
  ASSERT_EQ(secret.size(), 32u);
  const std::string wrong(32, '0');
  // Just small enough to be a message: what follows the wrong secret nests and does not even parse, so
  // only a gate that never read it can refuse it for its secret.
  const std::size_t underTheLimit = platform::kMaxScriptMessageBytes - 100;
  const struct {
    const char* what;
    json message;
    const char* logged;
  } cases[] = {
      {"the wrong secret", json("{\"token\":\"" + wrong + "\",\"calls\":" + std::string(kFifteenMegabytes, '[')),
       "ERROR: bridge message refused: it holds 15728692 bytes, more than the 131072 a message may hold"},
      {"no secret at all", json(std::string(kFifteenMegabytes, '[')),
       "ERROR: bridge message refused: it holds 15728640 bytes, more than the 131072 a message may hold"},
      {"the right secret, but too large", json(gateMessageOfSize(secret, kFifteenMegabytes)),
       "ERROR: bridge message refused: it holds 15728640 bytes, more than the 131072 a message may hold"},
      {"the wrong secret, unreadable after it",
       json("{\"token\":\"" + wrong + "\",\"calls\":" + std::string(underTheLimit, '[')),
       "ERROR: bridge message refused: it does not carry the secret"},
      {"no secret, unreadable", json(std::string(underTheLimit, '[')),
       "ERROR: bridge message refused: it does not carry the secret"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gate.pageDidStart();
    platform::LogCapture log;
    const auto before = gateThreadTime();
    EXPECT_EQ(gate.admit(c.message), nullptr);
    const auto spent = gateThreadTime() - before;
    // Reading 15 MB takes hundreds of milliseconds, and reading what nests 130,000 levels deep a good
    // part of one; not reading them takes microseconds.
    EXPECT_LT(spent, std::chrono::milliseconds(8));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with(c.logged)) << log.lines()[0];
    EXPECT_LT(log.lines()[0].size(), 300u);
  }
}

TEST(BridgeMessageGate, OnlyATextThatBeginsWithTheSecretAndFitsAMessageIsRead) {
  shell::BridgeMessageGate gate;
  const std::string secret = gateSecretOf(gate);
  const std::string calls = R"([["Rec1","Rec","echo",[1]]])";
  const std::size_t limit = platform::kMaxScriptMessageBytes;
  const struct {
    const char* what;
    std::string text;
    bool admitted;
  } cases[] = {
      {"as the page's bridge writes it", "{\"token\":\"" + secret + "\",\"calls\":" + calls + "}", true},
      {"exactly as large as a message may be", gateMessageOfSize(secret, limit), true},
      {"one byte larger", gateMessageOfSize(secret, limit + 1), false},
      {"the secret after the calls", "{\"calls\":" + calls + ",\"token\":\"" + secret + "\"}", false},
      {"blanks before the secret", "{ \"token\":\"" + secret + "\",\"calls\":" + calls + "}", false},
      {"the secret's first half", "{\"token\":\"" + secret.substr(0, 16) + "\",\"calls\":" + calls + "}", false},
      {"the secret with more after it", "{\"token\":\"" + secret + "0\",\"calls\":" + calls + "}", false},
      {"the secret, then a duplicate key that replaces it",
       "{\"token\":\"" + secret + "\",\"calls\":" + calls + ",\"token\":\"x\"}", false},
      {"the secret, but no calls", "{\"token\":\"" + secret + "\"}", false},
      {"the secret, then text that is not JSON", "{\"token\":\"" + secret + "\",\"calls\":[", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gate.pageDidStart();
    platform::LogCapture log;
    const json* admitted = gate.admit(json(c.text));
    EXPECT_EQ(admitted != nullptr, c.admitted);
    EXPECT_EQ(log.lines().size(), c.admitted ? 0u : 1u);
    if (admitted) {
      EXPECT_TRUE(admitted->is_array());
    }
  }
}

}  // namespace
