#pragma once
// Removing the checker's temporary folder when a signal ends the program (Ctrl-C, a terminal that
// closes, kill), which no destructor sees. The signals are blocked in every thread and taken by
// one thread of their own, which removes the folder and ends the process with the status a
// shell expects (128 + the signal's number): a signal handler could not remove a folder safely.

#include <filesystem>

namespace repository::check {

// Holds the signals that end a program back, in this thread and in every thread started from it
// afterwards. To be called first, before the folder exists and before any other thread starts.
void holdTerminatingSignals();

// Takes the held signals on a thread of its own that removes `folder` when one comes. False
// when that thread cannot be started: the signals are then let through again and end the
// program as usual.
bool removeOnTerminatingSignals(const std::filesystem::path& folder);

}  // namespace repository::check
