#pragma once
// A GUI port for benchmarks that only counts the rows it is given, so that a measurement of the
// module is not one of a toolkit: window 0 and list view 0 exist, everything else is a no-op.

#include <benchmark/benchmark.h>

#include "repository/view/gui.h"

namespace repository::bench {

class CountingGui final : public Gui {
 public:
  bool isWindow(int window) override { return window == 0; }
  bool isGadget(int gadget) override { return gadget == 0; }
  void removeAllRows(int) override { rows = 0; }
  void removeColumn(int, int) override {}
  void insertColumn(int, int, TextView, int) override {}
  // Like a list that shows none of its rows, it never asks for their texts.
  void appendRow(int, RowTexts&, std::size_t key, const mod* item) override {
    ++rows;
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(item);
  }
  void suspendRedraw(int) override {}
  void resumeRedraw(int) override {}
  void repaint(int) override {}
  void setPicture(int, const Image&) override {}

  std::size_t rows = 0;
};

}  // namespace repository::bench
