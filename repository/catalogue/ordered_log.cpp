#include "repository/catalogue/ordered_log.h"

namespace repository {

OrderedLog::~OrderedLog() {
  for (Part& part : held_)
    part.open = false;
  writeOut();
}

void OrderedLog::writeLog(TextView message) const {
  if (held_.empty()) {
    log_.writeLog(message);
    return;
  }
  // The lines of the step at hand gather in a part of their own after the last slot.
  if (held_.back().open) held_.push_back({{}, false});
  held_.back().lines.emplace_back(message);
}

OrderedLog::Slot OrderedLog::keep() {
  held_.push_back({{}, true});
  return first_ + held_.size() - 1;
}

void OrderedLog::append(Slot slot, TextView message) const {
  held_[slot - first_].lines.emplace_back(message);
}

void OrderedLog::fill(Slot slot) {
  held_[slot - first_].open = false;
  writeOut();
}

void OrderedLog::writeOut() const {
  while (!held_.empty() && !held_.front().open) {
    for (const Text& line : held_.front().lines)
      log_.writeLog(line);
    held_.pop_front();
    ++first_;
  }
}

}  // namespace repository
