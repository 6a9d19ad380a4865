#pragma once
// A progress bar on standard error, drawn only when standard error is a terminal, and at most
// ten times a second.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace repository::check {

class ProgressBar {
 public:
  // `label` stands before the bar: "thumbnails".
  ProgressBar(std::string label, std::FILE* out = stderr);
  ~ProgressBar() { finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void show(std::size_t done, std::size_t total);
  // Clears the bar's line.
  void finish();

 private:
  std::string label_;
  std::FILE* out_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace repository::check
