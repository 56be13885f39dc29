#include "platform/ui/page_load.h"

namespace platform {
namespace {

using State = PageLoad::State;
using T = PageLoad::Transition;

constexpr unsigned kStart = PageLoad::kReportStart;
constexpr unsigned kStop = PageLoad::kStopLoading;
constexpr unsigned kSettle = PageLoad::kSettleFrameRedirects;
constexpr unsigned kFailure = PageLoad::kReportFailure;
constexpr unsigned kInterruption = PageLoad::kReportInterruption;
constexpr unsigned kFinish = PageLoad::kReportFinish;
constexpr unsigned kForget = PageLoad::kForgetPendingFrames;

// Rows: the state now; columns: Start, StartDecided, Allow, Redirect, Refuse, Commit, CommitReplaced,
// Finish, Fail. A load whose page the engine replaced by an empty one is a failure: its page never came.
constexpr T kTable[PageLoad::kStateCount][PageLoad::kEventCount] = {
    // Idle: a commit or a failure without a start is reported with a start first.
    {{State::Provisional, 0}, {State::Started, kStart}, {State::Idle, 0}, {State::Idle, 0}, {State::Idle, 0},
     {State::Committed, kStart | kSettle | kForget}, {State::Failed, kStart | kSettle | kFailure | kForget},
     {State::Idle, 0}, {State::Failed, kStart | kSettle | kFailure}},
    // Provisional: nothing is reported until the delegate has allowed the load.
    {{State::Provisional, 0}, {State::Started, kStart}, {State::Started, kStart}, {State::Provisional, 0},
     {State::Refused, kStop}, {State::Committed, kStart | kSettle | kForget},
     {State::Failed, kStart | kSettle | kFailure | kForget}, {State::Idle, 0},
     {State::Failed, kStart | kSettle | kFailure}},
    // Started.
    {{State::Provisional, kInterruption}, {State::Started, kInterruption | kStart}, {State::Started, 0},
     {State::Started, 0}, {State::Refused, kInterruption | kStop}, {State::Committed, kSettle | kForget},
     {State::Failed, kSettle | kFailure | kForget}, {State::Idle, kFinish},
     {State::Failed, kSettle | kFailure}},
    // Committed: the page is no longer decided about.
    {{State::Provisional, kInterruption}, {State::Started, kInterruption | kStart}, {State::Committed, 0},
     {State::Committed, 0}, {State::Committed, 0}, {State::Committed, 0}, {State::Committed, 0},
     {State::Idle, kFinish}, {State::Failed, kSettle | kFailure}},
    // Refused: the engine's cancellation of the load is not a failure of the page.
    {{State::Provisional, 0}, {State::Started, kStart}, {State::Refused, 0}, {State::Refused, 0},
     {State::Refused, 0}, {State::Refused, kSettle | kForget}, {State::Refused, kSettle | kForget},
     {State::Idle, 0}, {State::Refused, 0}},
    // Failed: the engine ends a failed load with a finish of its own, which is not the page's.
    {{State::Provisional, 0}, {State::Started, kStart}, {State::Failed, 0}, {State::Failed, 0}, {State::Failed, 0},
     {State::Failed, 0}, {State::Failed, 0}, {State::Idle, 0}, {State::Failed, 0}},
};

}  // namespace

PageLoad::Transition PageLoad::transition(State from, Event event) {
  return kTable[static_cast<int>(from)][static_cast<int>(event)];
}

unsigned PageLoad::handle(Event event) {
  const Transition next = transition(state_, event);
  state_ = next.to;
  return next.effects;
}

const char* nameOf(PageLoad::State state) {
  switch (state) {
    case State::Idle: return "Idle";
    case State::Provisional: return "Provisional";
    case State::Started: return "Started";
    case State::Committed: return "Committed";
    case State::Refused: return "Refused";
    case State::Failed: return "Failed";
  }
  return "?";
}

const char* nameOf(PageLoad::Event event) {
  using Event = PageLoad::Event;
  switch (event) {
    case Event::Start: return "Start";
    case Event::StartDecided: return "StartDecided";
    case Event::Allow: return "Allow";
    case Event::Redirect: return "Redirect";
    case Event::Refuse: return "Refuse";
    case Event::Commit: return "Commit";
    case Event::CommitReplaced: return "CommitReplaced";
    case Event::Finish: return "Finish";
    case Event::Fail: return "Fail";
  }
  return "?";
}

}  // namespace platform
