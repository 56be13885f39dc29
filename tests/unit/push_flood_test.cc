// A flood of notifications from the push service: the client handles them in slices of the main loop,
// reports each one once, and keeps only a few reports on their way at once; a report the service could
// not take is made again after a delay.

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/url_session.h"
#include "push_test_support.h"
#include "tests/support/turn_meter.h"

namespace {

using namespace pushtest;
using platform::LogCapture;

// Sanitizer builds run several times slower and their reports make round trips all the same: a smaller
// flood shows the same bounds there (handled in one turn, it would still take far longer than a slice)
// within the test's time.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long kFloodMessages = 2000;
#else
constexpr long kFloodMessages = 10000;
#endif
// What one turn that handles messages may take of the main thread's processor: the 8 ms slice and the
// one message that may start before it ends. A flood handled in one turn takes seconds.
constexpr double kFloodTurnBoundMilliseconds = 30;
// The reports the client keeps on their way at once.
constexpr std::size_t kFloodReportsInFlightBound = 4;

constexpr const char* kReportedPrefix = "push: reported message ";
constexpr const char* kReportFailedPrefix = "push: reporting a notification failed: ";

// Marks each turn in which the application received a notification as the flood's own, so that the
// meter gives the main thread's processor time in those turns.
class MeteredAppDelegate : public platform::ApplicationDelegate {
 public:
  explicit MeteredAppDelegate(testsupport::TurnMeter& meter) : meter_(meter) {}
  void applicationDidReceiveRemoteNotification(platform::Application&, const json&) override {
    ++received;
    meter_.markOwnTurn();
  }
  long received = 0;

 private:
  testsupport::TurnMeter& meter_;
};

// Counts the client's answered reports as they are logged, reading only the lines logged since the
// last look (the main thread's own lines: nothing is lost between the read and the clearing).
class AnsweredReports {
 public:
  void update() {
    for (const std::string& line : lines_.lines()) {
      if (line.starts_with(kReportedPrefix)) ++confirmed;
      if (line.starts_with(kReportFailedPrefix)) ++failed;
    }
    lines_.clear();
  }
  long confirmed = 0;
  long failed = 0;

 private:
  LogCapture lines_;
};

bool isReport(const platform::URLRequest& request) { return request.url.path().ends_with(push::kPathAcknowledge); }

class PushFloodTest : public PushTest {
 protected:
  void SetUp() override {
    PushTest::SetUp();
    application.setDelegate(delegate);
    application.didBecomeActive();
  }
  platform::Application& application = platform::Application::shared();
  testsupport::TurnMeter meter;
  std::shared_ptr<MeteredAppDelegate> delegate = std::make_shared<MeteredAppDelegate>(meter);
};

TEST_F(PushFloodTest, TenThousandMessagesAreHandledInSlicesAndEachIsReportedOnce) {
  StandIn& standIn = startStandIn();
  ASSERT_TRUE(startConnected());
  // The client logs each confirmed report in debug mode.
  push::PushSettings::shared().setDebugMode(true);
  LogCapture all;
  AnsweredReports answered;
  std::size_t sent = 0;
  std::size_t mostOnTheirWay = 0;
  const platform::URLRequestCapture requests([&](const platform::URLRequest& request) {
    if (!isReport(request)) return;
    answered.update();
    ++sent;
    mostOnTheirWay = std::max(mostOnTheirWay, sent - static_cast<std::size_t>(answered.confirmed + answered.failed));
  });

  const json reply = standIn.request("POST", "/send", {{"token", kToken}, {"notification", {{"aps", {{"alert", "flood"}}}}}, {"count", kFloodMessages}}).second;
  ASSERT_EQ(reply.value("delivered", 0), 1) << reply.dump();
  const long first = reply.value("msgid", 0L);
  ASSERT_TRUE(platform::runMainUntil(
      [&] {
        answered.update();
        return delegate->received == kFloodMessages && answered.confirmed == kFloodMessages;
      },
      60s))
      << delegate->received << " received, " << answered.confirmed << " reports confirmed";
  const double mostProcessor = meter.mostOwnTurnProcessorMilliseconds();
  platform::runMainUntilIdle();

  EXPECT_LT(mostProcessor, kFloodTurnBoundMilliseconds);
  EXPECT_LE(mostOnTheirWay, kFloodReportsInFlightBound);
  EXPECT_EQ(answered.failed, 0);
  // The service heard of each message once, as received.
  std::map<long, int> reports;
  const std::string reportLine = "push service: device 00112233... reports message ";
  for (const std::string& line : all.lines()) {
    if (line.starts_with(reportLine)) ++reports[std::stol(line.substr(reportLine.size()))];
  }
  EXPECT_EQ(static_cast<long>(reports.size()), kFloodMessages);
  EXPECT_EQ(reports.begin()->first, first);
  EXPECT_EQ(reports.rbegin()->first, first + kFloodMessages - 1);
  EXPECT_TRUE(std::all_of(reports.begin(), reports.end(), [](const auto& entry) { return entry.second == 1; }));
}

TEST_F(PushFloodTest, AReportTheServiceCouldNotTakeIsMadeAgainAfterADelay) {
  // A service of its own that delivers three notifications and answers the first two reports with a
  // failure of its own (503), the later ones with success; it notes when each report arrived.
  int failures = 2;
  std::map<long, int> taken;
  struct Arrival {
    gint64 at;  // monotonic microseconds
    long message;
    bool refused;
  };
  std::vector<Arrival> arrivals;
  std::vector<std::string> messages;
  for (int id = 1; id <= 3; ++id) messages.push_back(json{{"pushservice", {{"service", "flaky"}, {"msgid", id}}}}.dump());
  ScriptedService service(messages, ScriptedService::AfterSending::KeepOpen, [&](const json& report) -> unsigned {
    const long message = report.is_object() ? report.value("msgid", 0L) : 0L;
    const bool refuse = failures > 0;
    arrivals.push_back({g_get_monotonic_time(), message, refuse});
    if (refuse) {
      --failures;
      return 503;
    }
    ++taken[message];
    return 200;
  });
  platform::Settings::shared().setOverride(push::kSettingPushServerURL, service.url());
  LogCapture log;
  ASSERT_TRUE(startConnected());
  ASSERT_TRUE(waitFor([&] { return taken.size() == 3; })) << arrivals.size() << " reports arrived";
  platform::runMainUntilIdle();
  EXPECT_EQ(taken, (std::map<long, int>{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_TRUE(log.contains("push: reporting a notification failed: status 503"));
  // A refused report came again, but not before the first delay (20 ms here) had passed.
  int retried = 0;
  for (auto refusal = arrivals.begin(); refusal != arrivals.end(); ++refusal) {
    if (!refusal->refused) continue;
    const auto again = std::find_if(refusal + 1, arrivals.end(), [&](const Arrival& a) { return a.message == refusal->message; });
    ASSERT_NE(again, arrivals.end()) << "message " << refusal->message;
    EXPECT_GE(again->at - refusal->at, 20000) << "message " << refusal->message;
    ++retried;
  }
  EXPECT_EQ(retried, 2);
}

}  // namespace
