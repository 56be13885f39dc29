// Notification payloads read from files.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/push/push_payload_file.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;

class PushPayloadFileTest : public PushTest {};

TEST_F(PushPayloadFileTest, OnlyAJSONObjectOfBoundedSizeAndDepthIsAPayload) {
  // Each case pairs the file's content with the end of the one log line expected, so an empty
  // problem means the read must succeed and log nothing at all.
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    std::string problem;                 // empty: a payload
  };
  // The too large content is 70000 characters plus the eight-byte {"k":""} wrapper, well past
  // 65536; the too deep content puts 40 arrays inside the object, 41 levels, past 32.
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
    // A fresh directory for each case keeps one case's file from reaching the next; for the
    // no-file case nothing is written, so the path names a file that does not exist.
    const testsupport::TempDirectory dir("payload");
    const auto file = dir.path() / "payload.json";
    if (c.content) dir.write("payload.json", *c.content);
    // The capture begins just before the read, so only the lines that this read writes are
    // counted.
    platform::LogCapture log;
    const auto payload = push::readPushPayloadFile(file);
    EXPECT_EQ(payload.has_value(), c.problem.empty());
    if (c.problem.empty()) {
      // Parsed JSON is compared rather than text, so spacing and key order in the file do not
      // matter.
      EXPECT_EQ(*payload, json::parse(*c.content));
      EXPECT_TRUE(log.lines().empty());
    } else {
      ASSERT_EQ(log.lines().size(), 1u);
      // The prefix pins the path and the suffix pins the reason, leaving whatever lies between
      // them unchecked.
      EXPECT_TRUE(log.lines()[0].starts_with("push: the payload file " + file.string() + " ")) << log.lines()[0];
      EXPECT_TRUE(log.lines()[0].ends_with(c.problem)) << log.lines()[0];
    }
  }
}

// Only a regular file is read: anything else is refused at once with one line, and a FIFO with no
// writer never holds the start (the read would wait for ever).
TEST_F(PushPayloadFileTest, ADirectoryFifoSocketOrDeviceIsRefusedWithoutWaiting) {
  const testsupport::TempDirectory dir("payload-kinds");
  const auto fifo = dir.path() / "fifo";
  // The ASSERT stops the test if mkfifo fails, so the loop never runs against a path that was
  // never made.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto socketPath = dir.path() / "socket";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a fixed array, and the path must leave room for a terminating zero; address was
  // zero-filled and copy writes at most size minus one bytes, so that zero stays in place.
  ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
  socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
  // Binding creates the socket file on disk; the listener stays open through the loop and is
  // closed only after it.
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  // The four paths are the directory itself, the FIFO, the bound socket and a character device
  // whose read would never end.
  for (const std::filesystem::path& file : {dir.path(), fifo, socketPath, std::filesystem::path("/dev/zero")}) {
    SCOPED_TRACE(file.string());
    platform::LogCapture log;
    EXPECT_EQ(push::readPushPayloadFile(file), std::nullopt);
    // The whole log must be exactly this line, so no other line may come with the refusal.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"push: the payload file " + file.string() +
                                                    " cannot be read: it is not a regular file"});
  }
  ::close(listener);
}

}  // namespace
