/*
 * Starts a program through a GIO launcher and collects its standard output and error line by line,
 * asynchronously on the main context, into a shared State. The State is held by the ChildProcess,
 * by each pending line reader and by the exit-wait callback, so callbacks that complete after the
 * object is destroyed still have live storage to write into. The wait methods spin the main
 * context until the State shows a matching line, the end of the output, or the time-out. The
 * destructor forces a still-running child to exit and cancels any reads still pending.
 */
#include "tests/e2e/child_process.h"

#include <gio/gio.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/main_queue.h"

namespace e2e {

// Each directory is a subdirectory of root: for a root of /tmp/r, XDG_DATA_HOME becomes
// /tmp/r/xdg-data.
std::map<std::string, std::string> appEnvironment(const std::filesystem::path& root, const std::string& applicationId) {
  return {{"XDG_DATA_HOME", (root / "xdg-data").string()},
          {"XDG_CACHE_HOME", (root / "xdg-cache").string()},
          {"XDG_CONFIG_HOME", (root / "xdg-config").string()},
          {"HYBRIDAPP_APPLICATION_ID", applicationId}};
}

struct ChildProcess::State {
  platform::GObjectPtr<GSubprocess> process;
  platform::GObjectPtr<GCancellable> cancellable;
  std::vector<std::string> output;
  std::vector<std::string> errors;
  bool outputEnded = false;
  bool errorsEnded = false;
  bool exited = false;

  // All three flags are required, so waitForExit returns only once the last line of both streams
  // has been stored.
  bool finished() const { return exited && outputEnded && errorsEnded; }
};

namespace {

// One stream's reading: each finished line asks for the next, until the end of the stream.
struct LineReader {
  // The shared pointer keeps the State alive while a read is pending, even after the ChildProcess
  // is gone.
  std::shared_ptr<ChildProcess::State> state;
  platform::GObjectPtr<GDataInputStream> lines;
  bool errorStream;

  void next() {
    g_data_input_stream_read_line_async(lines.get(), G_PRIORITY_DEFAULT, state->cancellable.get(), &done, this);
  }

  // A non-null line is stored with the length that the finish call reports (no line end), and the
  // next read is started. A null result, meaning end of stream, failure or cancellation, marks the
  // stream as ended and frees the reader.
  static void done(GObject* source, GAsyncResult* result, gpointer data) {
    auto* self = static_cast<LineReader*>(data);
    gsize length = 0;
    const platform::GCharPtr line(
        g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, nullptr));
    if (line) {
      (self->errorStream ? self->state->errors : self->state->output).emplace_back(line.get(), length);
      self->next();
      return;
    }
    (self->errorStream ? self->state->errorsEnded : self->state->outputEnded) = true;
    delete self;
  }
};

// The reader is heap-allocated and owns itself; done deletes it when the stream ends.
void readLines(const std::shared_ptr<ChildProcess::State>& state, GInputStream* stream, bool errorStream) {
  (new LineReader{state, platform::GObjectPtr<GDataInputStream>(g_data_input_stream_new(stream)), errorStream})->next();
}

bool waitForLine(const ChildProcess::State& state, const std::vector<std::string>& lines, const bool& ended,
                 const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout) {
  // checked persists across predicate calls, so each line is matched once, however often the main
  // context wakes.
  std::size_t checked = 0;
  bool found = false;
  platform::runMainUntil(
      [&] {
        for (; checked < lines.size() && !found; ++checked) found = match(lines[checked]);
        // Giving up needs both the stream's end and the exit, so lines still buffered after the
        // exit are read before false is returned.
        return found || (ended && state.exited);
      },
      timeout);
  // found is returned rather than the run's own result, so a process that ended without a match
  // yields false.
  return found;
}

}  // namespace

ChildProcess::ChildProcess() : state_(std::make_shared<State>()) {}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  const std::map<std::string, std::string>& environment,
                                                  std::string& error) {
  const platform::GObjectPtr<GSubprocessLauncher> launcher(
      g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  for (const auto& [name, value] : environment) {
    // TRUE overwrites a variable of the same name inherited from the test's environment.
    g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
  }
  std::vector<const char*> args;
  for (const std::string& arg : argv) args.push_back(arg.c_str());
  // spawnv reads the argument list up to this null terminator.
  args.push_back(nullptr);
  GError* failure = nullptr;
  platform::GObjectPtr<GSubprocess> process(g_subprocess_launcher_spawnv(launcher.get(), args.data(), &failure));
  if (!process) {
    // Owning the GError frees it once its message has been copied.
    const platform::GErrorPtr owned(failure);
    error = owned->message;
    return nullptr;
  }

  std::unique_ptr<ChildProcess> child(new ChildProcess());
  const std::shared_ptr<State>& state = child->state_;
  state->process = std::move(process);
  state->cancellable.reset(g_cancellable_new());
  readLines(state, g_subprocess_get_stdout_pipe(state->process.get()), false);
  readLines(state, g_subprocess_get_stderr_pipe(state->process.get()), true);
  g_subprocess_wait_async(
      state->process.get(), state->cancellable.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // The heap-allocated shared pointer keeps the State alive until this callback runs; the
        // unique_ptr releases it. exited is set only when the wait succeeds, so a cancelled wait
        // leaves it false.
        std::unique_ptr<std::shared_ptr<State>> waiting(static_cast<std::shared_ptr<State>*>(data));
        if (g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr)) (*waiting)->exited = true;
      },
      new std::shared_ptr<State>(state));
  return child;
}

ChildProcess::~ChildProcess() {
  if (!state_->exited) {
    g_subprocess_force_exit(state_->process.get());
    // Waits for the exit and for both streams to finish, up to ten seconds.
    waitForExit(std::chrono::seconds(10));
  }
  // Readings still pending finish as cancelled whenever the main context next runs; they hold the
  // state, not this object.
  g_cancellable_cancel(state_->cancellable.get());
}

const std::vector<std::string>& ChildProcess::outputLines() const { return state_->output; }
const std::vector<std::string>& ChildProcess::errorLines() const { return state_->errors; }

std::string ChildProcess::transcript() const {
  std::string text = "--- standard output\n";
  for (const std::string& line : state_->output) text += line + "\n";
  text += "--- standard error\n";
  for (const std::string& line : state_->errors) text += line + "\n";
  return text;
}

bool ChildProcess::waitForErrorLine(const std::function<bool(const std::string&)>& match,
                                    std::chrono::milliseconds timeout) {
  return waitForLine(*state_, state_->errors, state_->errorsEnded, match, timeout);
}

bool ChildProcess::waitForOutputLine(const std::function<bool(const std::string&)>& match,
                                     std::chrono::milliseconds timeout) {
  return waitForLine(*state_, state_->output, state_->outputEnded, match, timeout);
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  return platform::runMainUntil([&] { return state_->finished(); }, timeout);
}

bool ChildProcess::exited() const { return state_->exited; }

int ChildProcess::exitCode() const {
  // -1 also covers a process that has not exited yet.
  if (!state_->exited || !g_subprocess_get_if_exited(state_->process.get())) return -1;
  return g_subprocess_get_exit_status(state_->process.get());
}

}  // namespace e2e
