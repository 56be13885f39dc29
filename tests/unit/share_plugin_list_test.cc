// The share-target list: the request, what each reply does to the stored list, and the list shared
// between the URL session's thread and the main thread.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "share_plugin_test_support.h"

namespace {

using nlohmann::json;
using shareplugin::Shareplugin;

class SharePluginList : public sharetest::SharePluginFixture {
 protected:
  // Runs "init" and waits for its completion to have logged `lines` lines.
  std::vector<std::string> initAndWait(std::size_t lines) {
    platform::LogCapture log;
    run("init", json::array());
    EXPECT_TRUE(waitFor([&] { return log.lines().size() >= lines; }));
    platform::runMainUntilIdle();
    return log.lines();
  }
  // Reads the list on this thread, as a menu does, while the URL session's thread stores the replies,
  // until it is `expected`. The main loop does not run meanwhile, so nothing but the list's own guard
  // orders the reads after the writes.
  bool readUntilStored(const json& expected) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (const auto list = plugin->shareTargets(); list && *list == expected) return true;
      std::this_thread::yield();
    }
    return false;
  }
  json stored() const {
    auto list = plugin->shareTargets();
    return list ? *list : json();
  }
};

TEST_F(SharePluginList, TheRequestIsAPostWithoutBodyToAppShareTypeWithAFiveSecondTimeout) {
  const platform::URLRequest request = Shareplugin::makeListRequest();
  EXPECT_EQ(request.url.absoluteString(), server.url("/appsharetype"));
  EXPECT_EQ(request.httpMethod, "POST");
  EXPECT_EQ(request.timeoutInterval.count(), 5.0);
  EXPECT_FALSE(request.httpBody);

  server.route("/appsharetype", {200, R"(["qq"])"});
  initAndWait(2);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, "");
}

TEST_F(SharePluginList, EachReplyReplacesTheListAsTheServerSentIt) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    json list;  // what is stored afterwards; null: none
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"an array", 200, R"(["qq","wechat","browser"])", {"qq", "wechat", "browser"},
       {"200", R"(data: ["qq","wechat","browser"])"}},
      {"unknown names and other values are kept", 200, R"(["qq","tiktok",7,"wechat"])", {"qq", "tiktok", 7, "wechat"},
       {"200", R"(data: ["qq","tiktok",7,"wechat"])"}},
      {"an empty array", 200, "[]", json::array(), {"200", "data: []"}},
      {"an error status with a readable body", 500, R"(["sinaweibo"])", {"sinaweibo"}, {"500", R"(data: ["sinaweibo"])"}},
      {"not an array", 200, R"({"qq":1})", {{"qq", 1}},
       {"200", R"(data: {"qq":1})",
        "share: the share-target list is not a JSON array; menus offer no platforms until a list arrives"}},
  };
  for (const Case& c : cases) {
    storeList({"earlier"});
    server.route("/appsharetype", {c.status, c.body});
    EXPECT_EQ(initAndWait(c.log.size()), c.log) << c.name;
    EXPECT_EQ(stored(), c.list) << c.name;
  }
}

TEST_F(SharePluginList, AnUnreadableReplyClearsTheListAndATransportErrorKeepsIt) {
  storeList({"qq"});
  server.route("/appsharetype", {200, "<html>busy</html>"});
  std::vector<std::string> lines = initAndWait(3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "200");
  EXPECT_TRUE(lines[1].starts_with("json解析失败：")) << lines[1];
  EXPECT_EQ(lines[2], "data: (null)");
  EXPECT_EQ(plugin->shareTargets(), nullptr);

  storeList({"qq"});
  platform::Settings::shared().setOverride(platform::kSettingAppServerURL, "http://127.0.0.1:1");
  EXPECT_EQ(initAndWait(1), std::vector<std::string>{"0"});
  EXPECT_EQ(stored(), json({"qq"}));
}

TEST_F(SharePluginList, AReadableReplyUpToTheSessionsLimitIsKeptAndALongerOneLeavesTheList) {
  // A list padded with names the menus skip, to just under and just over the URL session's limit.
  const auto listOfSize = [](std::size_t bytes) {
    const std::string head = R"(["qq",")";
    const std::string tail = R"("])";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
  };
  const std::size_t limit = platform::kDefaultMaxResponseBytes;
  struct Case {
    std::size_t bytes;
    bool kept;  // the reply becomes the list; otherwise the earlier list stays
  };
  const Case cases[] = {{64 * 1024 + 1, true}, {limit, true}, {limit + 1, false}, {4 * limit, false}};
  for (const Case& c : cases) {
    storeList({"earlier"});
    const std::string body = listOfSize(c.bytes);
    server.route("/appsharetype", {200, body});
    platform::LogCapture log;
    run("init", json::array());
    ASSERT_TRUE(waitFor([&] { return c.kept ? log.lines().size() >= 2 : log.contains("0"); })) << c.bytes;
    platform::runMainUntilIdle();
    if (c.kept) {
      EXPECT_EQ(log.lines().front(), "200") << c.bytes;
      EXPECT_EQ(stored(), json::parse(body)) << c.bytes;
    } else {
      // The transport error's outcome: the status line with no response, and the list as it was.
      EXPECT_EQ(log.lines().back(), "0") << c.bytes;
      EXPECT_EQ(stored(), json({"earlier"})) << c.bytes;
    }
  }
}

TEST_F(SharePluginList, TheLastReplyToArriveWinsAndAReaderKeepsTheListItTook) {
  storeList({"qq"});
  const auto taken = plugin->shareTargets();
  platform::LogCapture quiet;
  // Two overlapping "init" requests whose replies come back in the other order: the server holds the
  // first until the second's reply has been stored.
  server.route("/appsharetype", foundation_test::LoopbackServer::Reply::never());
  run("init", json::array());
  ASSERT_TRUE(waitFor([&] { return server.hits("/appsharetype") == 1; }));
  server.route("/appsharetype", {200, R"(["second"])"});
  run("init", json::array());
  EXPECT_TRUE(readUntilStored(json({"second"})));
  server.answerHeld({200, R"(["first"])"});
  EXPECT_TRUE(readUntilStored(json({"first"})));
  EXPECT_EQ(*taken, json({"qq"}));
  platform::runMainUntilIdle();

  // The URL session's thread replaces the list while the main thread reads it: every read is one whole
  // list.
  const json a = json::array({"qq", "qzone", "wechat"});
  const json b = json::array({"sinaweibo", "browser"});
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) {
      plugin->handleListReply((i % 2 ? a : b).dump(), std::nullopt, std::nullopt);
    }
  });
  // The writer is joined however the reader's checks end: a return past a joinable thread would end
  // the test run.
  struct JoinAtExit {
    std::atomic<bool>& stopFlag;
    std::thread& worker;
    ~JoinAtExit() {
      stopFlag = true;
      worker.join();
    }
  } joinWriter{stop, writer};
  for (int i = 0; i < 2000; ++i) {
    const auto list = plugin->shareTargets();
    ASSERT_TRUE(list);
    ASSERT_TRUE(*list == a || *list == b || *list == json({"first"}));
  }
}

}  // namespace
