#pragma once
// Row texts for tests of a list: given texts, handed out by their position, with a count of how
// often a list asked for one.

#include <vector>

#include "repository/view/gui.h"

namespace repository::tests {

class FixedRowTexts final : public RowTexts {
 public:
  explicit FixedRowTexts(std::vector<Text> texts) : texts_(std::move(texts)) {}

  TextView rowText(std::size_t key) override {
    ++asked;
    return key < texts_.size() ? TextView(texts_[key]) : TextView();
  }

  int asked = 0;

 private:
  std::vector<Text> texts_;
};

}  // namespace repository::tests
