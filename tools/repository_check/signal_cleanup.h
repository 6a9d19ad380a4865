#pragma once
// Removing the checker's temporary folder when a signal ends the program (Ctrl-C, a terminal that
// closes, kill), which no destructor sees. The signals are blocked in every thread and taken by
// one thread of their own, which removes the folder and ends the process with the status a
// shell expects (128 + the signal's number): a signal handler could not remove a folder safely.

#include <filesystem>

namespace repository::check {

// To be called before any other thread starts, so that every thread inherits the blocked
// signals. False when the watching thread cannot be started (the signals then end the program
// as usual).
bool removeOnTerminatingSignals(const std::filesystem::path& folder);

}  // namespace repository::check
