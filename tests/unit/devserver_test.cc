// The development server, started in-process and asked over loopback with a libsoup client.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "platform/foundation/log.h"
#include "tools/devserver/dev_data.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/dev_server_thread.h"
#include "tests/support/temp_directory.h"

namespace devserver {
namespace {

using nlohmann::json;

// The status, the body as text, and the Allow header of one answer; allow is left empty when the
// answer has no such header.
struct Reply {
  unsigned status = 0;
  std::string body;
  std::string allow;
};

// Each test gets its own server on a background thread, started from the data set in SetUp, and a
// fresh libsoup session that TearDown releases.
class DevServerTest : public testing::Test {
 protected:
  void SetUp() override {
    data_ = {{"credentials", {{"qq", "q1"}, {"qqkey", "q2"}, {"wechat", "w1"}, {"wechatkey", "w2"},
                              {"sinaweibo", "s1"}, {"sinaweibokey", "s2"}}},
             {"sharetypes", {"qq", "wechat", "browser"}}};
    start(data_);
    session_ = soup_session_new();
  }
  void TearDown() override { g_object_unref(session_); }

  // Port 0 lets the system choose a free port, so the ASSERT_GT shows a real port came back. The
  // previous server is destroyed before its replacement is made. An ASSERT here returns only from
  // start, not from the calling test.
  void start(const json& data) {
    server_.reset();
    std::string error;
    server_ = DevServerThread::start(data, 0, error);
    ASSERT_NE(server_, nullptr) << error;
    ASSERT_GT(server_->port(), 0);
  }

  // Sends one blocking request to the running server. A body is attached, as application/json,
  // only when it is non-empty, so an empty string sends no body at all. The status and Allow
  // header are read from the message even when the transfer failed.
  Reply send(const char* method, const std::string& path, const std::string& body = "") {
    auto url = server_->baseURL() + path;
    SoupMessage* message = soup_message_new(method, url.c_str());
    if (!body.empty()) {
      GBytes* bytes = g_bytes_new(body.data(), body.size());
      soup_message_set_request_body_from_bytes(message, "application/json", bytes);
      g_bytes_unref(bytes);
    }
    GError* error = nullptr;
    GBytes* answer = soup_session_send_and_read(session_, message, nullptr, &error);
    Reply reply;
    // A null answer means the transfer itself failed; the error is reported as a test failure and
    // then freed, and the body stays empty.
    if (answer == nullptr) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
    } else {
      gsize size = 0;
      const char* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
      reply.body.assign(data, size);
      g_bytes_unref(answer);
    }
    reply.status = soup_message_get_status(message);
    const char* allow = soup_message_headers_get_one(soup_message_get_response_headers(message), "Allow");
    reply.allow = allow != nullptr ? allow : "";
    g_object_unref(message);
    return reply;
  }

  json data_;
  std::unique_ptr<DevServerThread> server_;
  SoupSession* session_ = nullptr;
};

TEST_F(DevServerTest, AnswersEachPathAndLogsEachRequest) {
  struct Case {
    const char* method;
    std::string path;
    std::string body;
    unsigned status;
    json answer;  // null: the body is not checked
    std::string logLine;
  };
  // The log line counts the body's bytes and shows the body after a colon only when there is one;
  // for example {"type":"4"} is 12 bytes. Every 405 answer must also carry "Allow: POST".
  const Case cases[] = {
      {"POST", "/shareappid", "", 200, data_["credentials"], "devserver: POST /shareappid 0 bytes"},
      {"POST", "/appsharetype", "", 200, data_["sharetypes"], "devserver: POST /appsharetype 0 bytes"},
      {"POST", "/report", R"({"type":"4"})", 200, {{"ok", true}},
       R"(devserver: POST /report 12 bytes: {"type":"4"})"},
      {"POST", "/unknown", "", 404, nullptr, "devserver: POST /unknown 0 bytes"},
      {"GET", "/shareappid", "", 405, nullptr, "devserver: GET /shareappid 0 bytes"},
      {"GET", "/appsharetype", "", 405, nullptr, "devserver: GET /appsharetype 0 bytes"},
      {"PUT", "/report", "x", 405, nullptr, "devserver: PUT /report 1 bytes: x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    platform::LogCapture log;
    auto reply = send(c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status);
    if (!c.answer.is_null()) {
      EXPECT_EQ(json::parse(reply.body, nullptr, false), c.answer);
    }
    if (c.status == 405) {
      EXPECT_EQ(reply.allow, "POST");
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.logLine});
  }
}

// Control and special characters are escaped so that the log line stays a single line. The first
// body is 11 bytes: "a=1" (3), a newline (1), b="2" (5), a tab (1) and a backslash (1). In the log
// these show as \n, \x09 and a doubled backslash, with the quotes kept. The 4000-byte body is too
// long, so only its size is logged.
TEST_F(DevServerTest, LogLineStaysOneLineAndOmitsLongBodies) {
  platform::LogCapture log;
  send("POST", "/report", "a=1\nb=\"2\"\t\\");
  send("POST", "/report", std::string(4000, 'x'));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             R"(devserver: POST /report 11 bytes: a=1\nb="2"\x09\\)",
                             "devserver: POST /report 4000 bytes"}));
}

// The server is restarted with data whose credentials are an array and that has no share types.
// The array is served as it is, in compact form, and the absent member answers 404.
TEST_F(DevServerTest, ServesWhatTheFileHoldsAndNotFoundForAMissingMember) {
  start({{"credentials", json::array({1, 2})}});
  auto credentials = send("POST", "/shareappid");
  EXPECT_EQ(credentials.status, 200u);
  EXPECT_EQ(credentials.body, "[1,2]");
  EXPECT_EQ(send("POST", "/appsharetype").status, 404u);
}

// The shipped data file is found three directories above this source file. Each credential must be
// a string, and the share types must match this exact list in this order.
TEST(DevDataTest, LoadsTheShippedFileAndRefusesBadFiles) {
  std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  std::string error;
  auto shipped = loadDevData((source / "tools/devserver/dev-data.json").string(), error);
  ASSERT_TRUE(shipped) << error;
  for (const char* key : {"qq", "qqkey", "wechat", "wechatkey", "sinaweibo", "sinaweibokey"}) {
    EXPECT_TRUE((*shipped)[kDataCredentials][key].is_string()) << key;
  }
  EXPECT_EQ((*shipped)[kDataShareTypes],
            json({"wechat", "wechatfriend", "qq", "qzone", "sinaweibo", "browser"}));

  const testsupport::TempDirectory dir("devdata");
  ASSERT_TRUE(dir.ok());
  struct Case {
    const char* content;  // nullptr: no file
    bool loads;
  };
  // The cases are a missing file, text that is not JSON, JSON that is not an object, and an empty
  // object; only the last one loads. The error text is empty exactly when loading succeeds.
  const Case cases[] = {{nullptr, false}, {"not json", false}, {"[1]", false}, {"{}", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content != nullptr ? c.content : "(no file)");
    auto path = dir.path() / "data.json";
    // The previous case's file is removed first, so the missing-file case really has no file and
    // no earlier content remains.
    std::filesystem::remove(path);
    if (c.content != nullptr) std::ofstream(path) << c.content;
    error.clear();
    EXPECT_EQ(loadDevData(path.string(), error).has_value(), c.loads);
    EXPECT_EQ(error.empty(), c.loads);
  }
}

}  // namespace
}  // namespace devserver
