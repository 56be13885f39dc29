// The page-load state of a web engine: walked through its table, as the engine's events come.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/page_load.h"

namespace platform {
namespace {

using State = PageLoad::State;
using Event = PageLoad::Event;

// What the web view's delegate hears, and when the engine stops, in order.
std::vector<std::string> reportsOf(unsigned effects) {
  // Checks a page-load state machine by feeding it engine events and turning the effect bits each
  // handle call returns into named reports. reportsOf maps one bit set to words in a fixed order,
  // play joins them across a sequence, and the table test compares both the reports and the final
  // state. Further tests check isProvisional across a start, decision and commit, and the
  // frame-settling effects of the static transition. A last test walks every five-event sequence
  // and requires each reported start to be followed by exactly one end before the next start.
  std::vector<std::string> reports;
  // The order of these checks fixes the order of the words. A set holding stop and interrupted
  // gives "stop" before "interrupted", as the refused redirect case expects. A set holding
  // interrupted and start gives "interrupted" before "start", as a start during a reported load
  // expects.
  if (effects & PageLoad::kStopLoading) reports.push_back("stop");
  if (effects & PageLoad::kReportInterruption) reports.push_back("interrupted");
  if (effects & PageLoad::kReportStart) reports.push_back("start");
  if (effects & PageLoad::kReportFailure) reports.push_back("failure");
  if (effects & PageLoad::kReportFinish) reports.push_back("finish");
  return reports;
}

// The same PageLoad keeps its state from one event to the next, and each event's reports are
// appended as they come. The result is one flat list, so the same events in another order can give
// other reports.
std::vector<std::string> play(PageLoad& load, const std::vector<Event>& events) {
  std::vector<std::string> reports;
  for (Event event : events) {
    for (std::string& report : reportsOf(load.handle(event))) reports.push_back(std::move(report));
  }
  return reports;
}

TEST(PageLoadTest, EventsOfALoadReportOneStartThenOneEnd) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> reports;
    State end;
  };
  // Each case runs on a fresh load that starts Idle. Only two cases end elsewhere: a failure while
  // undecided has no Finish after it and stays Failed, and a new start after an ended provisional
  // load stays Started.
  const std::vector<Case> cases = {
      {"a load the delegate allowed beforehand", {Event::StartDecided, Event::Commit, Event::Finish},
       {"start", "finish"}, State::Idle},
      {"the page's own load, allowed once named", {Event::Start, Event::Allow, Event::Commit, Event::Finish},
       {"start", "finish"}, State::Idle},
      {"a commit comes before the decision", {Event::Start, Event::Commit, Event::Finish}, {"start", "finish"},
       State::Idle},
      {"an allowed redirect", {Event::StartDecided, Event::Redirect, Event::Commit, Event::Finish},
       {"start", "finish"}, State::Idle},
      {"the delegate refuses the page's own load: nothing is heard of it",
       {Event::Start, Event::Refuse, Event::Fail, Event::Finish}, {"stop"}, State::Idle},
      {"a refused redirect after the start ends the load as interrupted",
       {Event::StartDecided, Event::Refuse, Event::Fail, Event::Finish}, {"start", "stop", "interrupted"},
       State::Idle},
      {"a failure before the commit, and WebKit's finish after it",
       {Event::StartDecided, Event::Fail, Event::Finish}, {"start", "failure"}, State::Idle},
      {"a failure while still undecided is reported with its start", {Event::Start, Event::Fail},
       {"start", "failure"}, State::Failed},
      {"a load cancelled after its commit", {Event::StartDecided, Event::Commit, Event::Fail, Event::Finish},
       {"start", "failure"}, State::Idle},
      {"a new load during a committed one: the old fails, cancelled, then the new starts",
       {Event::StartDecided, Event::Commit, Event::Fail, Event::Finish, Event::StartDecided, Event::Commit,
        Event::Finish},
       {"start", "failure", "start", "finish"}, State::Idle},
      {"a new load during a provisional one",
       {Event::Start, Event::Allow, Event::Fail, Event::Finish, Event::StartDecided},
       {"start", "failure", "start"}, State::Started},
      {"a start before the reported load ended ends it as interrupted",
       {Event::StartDecided, Event::Commit, Event::StartDecided, Event::Finish},
       {"start", "interrupted", "start", "finish"}, State::Idle},
      {"a finish without a start is not a page's", {Event::Finish, Event::Allow, Event::Refuse}, {}, State::Idle},
      // The page never came: the load fails, and nothing reports it loaded.
      {"an empty page committed in place of the load's own",
       {Event::StartDecided, Event::CommitReplaced, Event::Finish}, {"start", "failure"}, State::Idle},
      {"the page's own load replaced before it was named", {Event::Start, Event::CommitReplaced, Event::Finish},
       {"start", "failure"}, State::Idle},
      {"a refused load that the engine replaces is still not heard of",
       {Event::Start, Event::Refuse, Event::CommitReplaced, Event::Finish}, {"stop"}, State::Idle},
  };
  // Each case gets a new PageLoad so no state carries over; both messages name the case, and the
  // state is also printed by name on a mismatch.
  for (const Case& c : cases) {
    PageLoad load;
    EXPECT_EQ(play(load, c.events), c.reports) << c.name;
    EXPECT_EQ(load.state(), c.end) << c.name << ": " << nameOf(load.state());
  }
}

TEST(PageLoadTest, ScriptsWaitOnlyBetweenAStartAndItsCommitOrEnd) {
  PageLoad load;
  EXPECT_FALSE(load.isProvisional());
  load.handle(Event::Start);
  EXPECT_TRUE(load.isProvisional());
  load.handle(Event::Allow);
  EXPECT_TRUE(load.isProvisional());
  load.handle(Event::Commit);
  EXPECT_FALSE(load.isProvisional());
  // A Start after the commit makes the load provisional again, and the Refuse ends that phase with
  // no commit at all, so scripts are not held for a refused load.
  load.handle(Event::Start);
  load.handle(Event::Refuse);
  EXPECT_FALSE(load.isProvisional());
}

TEST(PageLoadTest, FramesAreSettledWhenThePageCommitsOrFails) {
  // transition is static and maps a state and an event to effects, so no load has to be driven
  // there. Commit from Started must give exactly the two frame bits and no report bit. Fail only
  // has to include the settle bit.
  EXPECT_EQ(PageLoad::transition(State::Started, Event::Commit).effects,
            unsigned(PageLoad::kSettleFrameRedirects | PageLoad::kForgetPendingFrames));
  EXPECT_NE(PageLoad::transition(State::Started, Event::Fail).effects & PageLoad::kSettleFrameRedirects, 0u);
  // A refused load's commit is still the end of the old page's frames.
  EXPECT_EQ(PageLoad::transition(State::Refused, Event::Commit).effects,
            unsigned(PageLoad::kSettleFrameRedirects | PageLoad::kForgetPendingFrames));
}

// Whatever the engine's events, the delegate hears a start, then one end (finish, failure or
// interruption), before any next start; and never an end without a start.
TEST(PageLoadTest, EverySequenceOfEventsReportsWellFormedLoads) {
  // With kEventCount kinds of event, kEventCount to the power 5 sequences are walked, starting
  // from all zeros.
  constexpr int kLength = 5;
  std::vector<int> events(kLength, 0);
  while (true) {
    PageLoad load;
    bool started = false;
    std::string trail;
    for (int e : events) {
      // Each digit, 0 to kEventCount - 1, is cast directly to an Event.
      const Event event = static_cast<Event>(e);
      trail += std::string(nameOf(event)) + " ";
      for (const std::string& report : reportsOf(load.handle(event))) {
        // "stop" tells the engine to stop; the delegate does not hear it, so it takes no part in
        // the start and end pairing.
        if (report == "stop") continue;
        // started is true while a reported load is open. A start while open, or a finish, failure
        // or interruption while closed, fails at once with the events so far in trail.
        if (report == "start") {
          ASSERT_FALSE(started) << "a second start without an end: " << trail;
          started = true;
        } else {
          ASSERT_TRUE(started) << report << " without a start: " << trail;
          started = false;
        }
      }
    }
    // events counts like an odometer in base kEventCount, with position 0 as the lowest digit.
    // Each digit that wraps to 0 carries into the next. With kEventCount 3, {2,2,0,0,0} becomes
    // {0,0,1,0,0}. The loop ends only when every digit wraps, after the all-highest sequence has
    // been checked.
    int position = 0;
    while (position < kLength && ++events[position] == PageLoad::kEventCount) events[position++] = 0;
    if (position == kLength) break;
  }
}

}  // namespace
}  // namespace platform
