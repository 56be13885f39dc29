#pragma once

// The helper processes that WebKit starts (its web and network processes) outlive the process that
// started them by a moment, and go on writing website data into its data directory while they end.
// A test that removes its temporary directory before they are gone finds it made again behind it. These
// let a test process adopt and await every process started below it, so that a directory is removed
// only once nothing can write to it any more.

#include <chrono>
#include <filesystem>
#include <functional>

namespace e2e {

// Makes the calling process the one that orphaned descendants are handed to (instead of init), so
// that it can await them. False when the system refuses.
bool adoptOrphanedDescendants();

// Reaps every ended child and waits for the others to end; true once none is left, false when some
// still run after `timeout`. Only for a process whose own children are all awaited by this (or have
// been already).
bool awaitDescendants(std::chrono::milliseconds timeout);

// Runs `tests` in a child process in which `root` is the test's temporary directory, awaits it and
// every process it left behind, removes `root`, and returns the tests' exit code. The child ends if
// this process is killed (a test time-out).
int runThenRemove(const std::filesystem::path& root, const std::function<int()>& tests);

}  // namespace e2e
