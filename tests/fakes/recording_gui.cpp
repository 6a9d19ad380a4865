/*
 * Implements the recording GUI's list operations. Each changing call first appends "name(number)"
 * to `calls`, then changes the columns or rows kept for that list view in `lists`. Before rows are
 * removed, and at each repaint, every row whose text was read is asked for its text again, and any
 * row whose text moved or changed adds one to `changedRowTexts`. `foldedCalls` turns the call list
 * into a short form that tests can compare.
 */
#include "tests/fakes/recording_gui.h"

#include <algorithm>

namespace repository::tests {

std::vector<Text> RecordingGui::rowTexts(int gadget) {
  std::vector<Text> texts;
  for (const Row& row : list(gadget).rows)
    texts.push_back(row.text);
  return texts;
}

std::vector<std::string> RecordingGui::foldedCalls() const {
  std::vector<std::string> folded;
  // Only neighbouring equal entries fold: "a", "b", "b", "a" becomes "a", "b x2", "a".
  for (std::size_t i = 0; i < calls.size();) {
    std::size_t j = i;
    while (j < calls.size() && calls[j] == calls[i])
      ++j;
    folded.push_back(j - i == 1 ? calls[i] : calls[i] + " x" + std::to_string(j - i));
    i = j;
  }
  return folded;
}

void RecordingGui::removeAllRows(int gadget) {
  record("removeAllRows", gadget);
  // Checked before clearing, because a list may keep the texts by reference right up to their
  // removal.
  checkRowTexts(list(gadget));
  list(gadget).rows.clear();
}

void RecordingGui::removeColumn(int gadget, int position) {
  record("removeColumn", gadget);
  auto& columns = list(gadget).columns;
  // A position outside the columns is still recorded but changes nothing.
  if (position >= 0 && static_cast<std::size_t>(position) < columns.size())
    columns.erase(columns.begin() + position);
}

void RecordingGui::insertColumn(int gadget, int position, TextView title, int width) {
  record("insertColumn", gadget);
  auto& columns = list(gadget).columns;
  // A negative position inserts at the front and one past the end appends: position 9 with 2
  // columns inserts at 2.
  const auto at =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(position, 0)), 0, columns.size());
  columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(at), Column{Text(title), width});
}

void RecordingGui::appendRow(int gadget, RowTexts& texts, std::size_t key, const mod* item) {
  record("appendRow", gadget);
  // With reading deferred, `shown` stays a null view, so `checkRowTexts` skips the row until a
  // test reads it.
  if (!readTextsWhenAppended) {
    list(gadget).rows.push_back(Row{Text(), item, TextView(), &texts, key});
    return;
  }
  const TextView text = texts.rowText(key);
  // The copy and the view are taken from the same reading, so a later change shows up as a
  // difference between them.
  list(gadget).rows.push_back(Row{Text(text), item, text, &texts, key});
}

void RecordingGui::suspendRedraw(int window) {
  record("suspendRedraw", window);
}

void RecordingGui::resumeRedraw(int window) {
  record("resumeRedraw", window);
}

void RecordingGui::repaint(int window) {
  record("repaint", window);
  // Every list is checked, whatever window is repainted.
  for (const auto& [gadget, list] : lists)
    checkRowTexts(list);
}

void RecordingGui::setPicture(int gadget, const Image& picture) {
  // A later picture for the same gadget replaces the earlier one.
  pictures[gadget] = picture;
  record("setPicture", gadget);
}

void RecordingGui::checkRowTexts(const ListView& list) {
  for (const Row& row : list.rows) {
    if (!row.shown.data()) continue;  // never read
    const TextView again = row.texts->rowText(row.key);
    // Each row adds at most one: its text now sits elsewhere, reads differently from the copy, or
    // its first view no longer matches the copy because it was overwritten in place.
    changedRowTexts +=
        again.data() != row.shown.data() || again != row.text || row.shown != row.text;
  }
}

void RecordingGui::record(const char* operation, int number) {
  calls.push_back(std::string(operation) + "(" + std::to_string(number) + ")");
}

}  // namespace repository::tests
