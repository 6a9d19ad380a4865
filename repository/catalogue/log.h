#pragma once
// The module's one diagnostic channel: a plain-text file of lines, valid UTF-8 without a
// byte-order mark (a lone surrogate is written as U+FFFD), each ended by CR LF. Every line is one
// open, append and close, so the log is complete up to the last message even if the process is
// killed, and a line is written whole or not at all, also on a full disk. While the file is
// locked by another process, messages are dropped; failures never reach the caller.

#include "repository/platform/text.h"

namespace repository {

// Where a step's messages go: the log file, or lines held back until their turn comes.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void writeLog(TextView message) const = 0;
};

class Log final : public LogSink {
 public:
  // Names the log file; an empty name switches logging off. Touches no file.
  void setLogFile(TextView name) { logFile_ = Text(name); }
  const Text& logFile() const { return logFile_; }

  // Appends `message` and CR LF to the log file.
  void writeLog(TextView message) const override;

 private:
  Text logFile_;
};

}  // namespace repository
