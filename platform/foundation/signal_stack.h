#pragma once

// A fatal signal caused by a stack overflow can only be handled on a stack of its own: without one
// the kernel ends the process at once and no crash handler runs. Every thread the application starts
// gives itself one with this call, first thing.

namespace platform {

// Gives the calling thread an alternate signal stack for as long as it runs, unless it has one
// already (the sanitizers bring their own). Safe to call more than once.
void ensureAlternateSignalStack();

}  // namespace platform
