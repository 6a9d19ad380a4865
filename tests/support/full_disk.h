#pragma once
// A full disk without root: work done in a child process in which no file may grow beyond a
// size (RLIMIT_FSIZE). A write that would pass it writes what fits and the next one fails, as on
// a disk that has just filled up; SIGXFSZ is ignored there, so that the write fails instead of
// ending the process.

#include <cstdint>
#include <functional>

namespace repository::tests {

// Runs `work` in a child process whose files may not grow beyond `maxFileBytes`; true when the
// child finished it and ended normally.
bool runWithFullDisk(std::int64_t maxFileBytes, const std::function<void()>& work);

}  // namespace repository::tests
