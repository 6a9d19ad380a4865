#pragma once
// Runs a test in a fresh temporary working directory, removed again with everything in it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace repository::tests {

class TemporaryWorkingDirectory {
 public:
  TemporaryWorkingDirectory();
  ~TemporaryWorkingDirectory();
  TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
  TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// Whole-file helpers for assertions and fixtures; paths relative to the working directory.
std::string readBytes(const std::filesystem::path& path);
void writeBytes(const std::filesystem::path& path, std::string_view bytes);
// The lines of a log file, each without its CR LF.
std::vector<std::string> readLogLines(const std::filesystem::path& path = "output.log");

}  // namespace repository::tests
