#pragma once
// The log of a load whose steps end out of order: every line stands where the step it belongs to
// stands in the order of the work, whenever that step runs. A step taken up later keeps a place
// (a slot) where it is reached; its lines fill the slot when it runs, and the log gets each line
// as soon as every slot before it is filled, so it is complete up to the first step still open.
// For one thread.

#include <cstddef>
#include <deque>
#include <vector>

#include "repository/catalogue/log.h"

namespace repository {

class OrderedLog final : public LogSink {
 public:
  using Slot = std::size_t;

  explicit OrderedLog(const Log& log) : log_(log) {}
  // Writes out what is still held; a slot never filled gives no lines.
  ~OrderedLog() override;
  OrderedLog(const OrderedLog&) = delete;
  OrderedLog& operator=(const OrderedLog&) = delete;

  // A line of the step at hand, after every slot kept so far.
  void writeLog(TextView message) const override;

  // A place for the lines of a step taken up later, after everything so far.
  Slot keep();
  // Where the lines of `slot` go until it is filled.
  class Lines final : public LogSink {
   public:
    Lines(const OrderedLog& log, Slot slot) : log_(log), slot_(slot) {}
    void writeLog(TextView message) const override { log_.append(slot_, message); }

   private:
    const OrderedLog& log_;
    Slot slot_;
  };
  Lines lines(Slot slot) const { return {*this, slot}; }
  // The slot's step has run: its lines may go out.
  void fill(Slot slot);

 private:
  struct Part {
    std::vector<Text> lines;
    bool open;
  };

  void append(Slot slot, TextView message) const;
  void writeOut() const;

  const Log& log_;
  // The parts not written out yet, the first one being slot `first_`.
  mutable std::deque<Part> held_;
  mutable Slot first_ = 0;
};

}  // namespace repository
