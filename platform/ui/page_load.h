#pragma once

// The load of a web view's page as an engine follows it: one state and a table of transitions, so that
// whatever order the engine's events come in, the web view reports one start for each page load and
// then one finish or one failure, and nothing for a load its delegate refused before it started.
//
// A load begins when the engine starts it. Its start is reported at once when the delegate allowed it
// beforehand (a load the engine was asked for), or once the engine knows it is the page's own and the
// delegate allows it. A redirect the delegate refuses stops the load; when its start was reported, it
// ends as interrupted. WebKit ends a load before it starts another (measured on 2.50: a load asked for
// while another is on its way fails the other, cancelled); should a load start while a reported one
// has not ended, that one ends as interrupted first. Pure: no engine, no thread.

#include <cstdint>

namespace platform {

class PageLoad {
 public:
  enum class State : std::uint8_t {
    Idle,         // no page load on its way
    Provisional,  // started; whether the delegate allows it is not known yet
    Started,      // started and reported; not committed yet
    Committed,    // the new page is shown; its finish is to come
    Refused,      // the delegate refused it; the engine is stopping it and nothing more is reported
    Failed,       // its failure is reported; what the engine says after that is dropped
  };
  enum class Event : std::uint8_t {
    Start,         // the engine started a load whose decision is still to come
    StartDecided,  // the engine started a load the delegate has already allowed
    Allow,         // the delegate allowed the load under way
    Redirect,      // the load under way was redirected, and the delegate allowed that
    Refuse,        // the delegate refused the load under way, or a redirect of it
    Commit,
    // The engine committed an empty page in place of the load's own: it refused to make the load
    // (WebKitGTK does so for a port that browsers block) and reports no failure of its own.
    CommitReplaced,
    Finish,
    Fail,          // the load failed or was cancelled
  };
  static constexpr int kStateCount = 6;
  static constexpr int kEventCount = 9;

  // What the engine does on a transition, in this order.
  enum Effect : unsigned {
    kNoEffect = 0,
    kStopLoading = 1u << 0,
    // The load that was reported started ends as interrupted: a redirect of it was refused, or another
    // load started before it ended.
    kReportInterruption = 1u << 1,
    kReportStart = 1u << 2,
    // The redirects still undecided were the frames': ask the delegate about them now.
    kSettleFrameRedirects = 1u << 3,
    // With the engine's own error, or for a load whose page the engine replaced by an empty one, with
    // the engine's error for that.
    kReportFailure = 1u << 4,
    kReportFinish = 1u << 5,
    // What was pending for the frames of the page that has gone is moot.
    kForgetPendingFrames = 1u << 6,
  };

  struct Transition {
    State to;
    unsigned effects;
  };

  // The transition table.
  static Transition transition(State from, Event event);

  State state() const { return state_; }
  // Takes the transition for `event` and returns its effects.
  unsigned handle(Event event);
  // Between the start of a load and its commit or end: scripts asked now are meant for the page to come.
  bool isProvisional() const { return state_ == State::Provisional || state_ == State::Started; }

 private:
  State state_ = State::Idle;
};

const char* nameOf(PageLoad::State state);
const char* nameOf(PageLoad::Event event);

}  // namespace platform
