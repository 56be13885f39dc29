#pragma once

// A child process for the tests of the built executables: started directly (GIO's subprocess, no
// shell), its standard output and error read line by line on the main context while it runs, its exit
// awaited with a time-out, and killed if it is still running when the object goes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

// The environment for an application a test starts: its XDG data, cache and configuration directories
// below `root`, so that nothing it writes lands in the user's home, and `applicationId` as its id.
std::map<std::string, std::string> appEnvironment(const std::filesystem::path& root, const std::string& applicationId);

class ChildProcess {
 public:
  // Starts `argv` with the test's environment plus `environment`; nullptr with `error` set when it
  // cannot start.
  static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                             const std::map<std::string, std::string>& environment,
                                             std::string& error);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The lines read so far, without their line ends.
  const std::vector<std::string>& outputLines() const;
  const std::vector<std::string>& errorLines() const;
  // All of both streams, for failure messages.
  std::string transcript() const;

  // Runs the main context until a line of standard error satisfies `match` (true), or the time-out
  // passes or the process has ended and said all it will (false).
  bool waitForErrorLine(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout);
  bool waitForOutputLine(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout);

  // Runs the main context until the process has exited and both streams are read to their end; false
  // when the time-out passes first (the process is then still running).
  bool waitForExit(std::chrono::milliseconds timeout);
  bool exited() const;
  // The exit code of a process that exited by itself; -1 when it was ended by a signal.
  int exitCode() const;

  struct State;

 private:
  ChildProcess();
  std::shared_ptr<State> state_;
};

}  // namespace e2e
