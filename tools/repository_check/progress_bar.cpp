/*
 * Redraws a labelled bar in place on one line with a carriage return, at most every 100 ms, and
 * erases it with an ANSI clear-line escape.
 */
#include "tools/repository_check/progress_bar.h"

#include <unistd.h>

namespace repository::check {

ProgressBar::ProgressBar(std::string label, std::FILE* out)
    : label_(std::move(label)), out_(out), enabled_(::isatty(::fileno(out)) == 1) {}

void ProgressBar::show(std::size_t done, std::size_t total) {
  if (!enabled_ || total == 0) return;
  const auto now = std::chrono::steady_clock::now();
  // The first drawing and the completed state are never skipped.
  if (drawn_ && done < total && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  constexpr std::size_t kWidth = 30;
  // Done 5 of 20 fills 7 of the 30 places.
  const std::size_t filled = done * kWidth / total;
  std::string bar(filled, '#');
  bar.resize(kWidth, '-');
  std::fprintf(out_, "\r%s [%s] %zu/%zu", label_.c_str(), bar.c_str(), done, total);
  std::fflush(out_);
  drawn_ = true;
}

void ProgressBar::finish() {
  if (!drawn_) return;
  std::fprintf(out_, "\r\033[K");
  std::fflush(out_);
  drawn_ = false;
}

}  // namespace repository::check
