/*
 * Makes owning Problems and keeps them compactly in Problems. Each add first counts the problem by
 * severity. While the list holds fewer than kMaxKept, it stores a Finding whose message and member
 * path point into the list's arena. A message or path equal to the one kept just before is shared
 * rather than copied again. Lists can be merged, taking along the arenas their findings point
 * into, and then sorted into report order.
 */
#include "tools/repository_check/findings.h"

#include <algorithm>
#include <climits>

namespace repository::check {

Problem makeProblem(Code code, Document document, std::vector<std::string> member,
                    std::string message, std::int64_t mod) {
  Problem problem;
  problem.code = code;
  problem.document = document;
  problem.member = std::move(member);
  problem.message = std::move(message);
  problem.mod = mod;
  return problem;
}

bool Problems::count(Severity severity) {
  // Counting comes before the room test, so errors() and warnings() include problems that are not
  // kept.
  ++(severity == Severity::Error ? errors_ : warnings_);
  if (list_.size() < kMaxKept) return true;
  ++notKept_;
  return false;
}

std::string_view Problems::keep(std::string_view text) {
  // Empty text is not copied; an empty view needs no arena storage.
  if (text.empty()) return {};
  char* kept = arena_.allocateArray<char>(text.size());
  std::copy(text.begin(), text.end(), kept);
  return {kept, text.size()};
}

std::span<const Step> Problems::keep(std::span<const Step> member) {
  const auto same = [](const Step& a, const Step& b) {
    return a.isIndex == b.isIndex && a.index == b.index && a.name == b.name;
  };
  // Compares with the path kept last, step by step; when consecutive problems sit at the same
  // member, they share one arena span.
  if (std::equal(member.begin(), member.end(), lastMember_.begin(), lastMember_.end(), same))
    return lastMember_;
  if (member.empty()) return lastMember_ = {};
  Step* kept = arena_.allocateArray<Step>(member.size());
  for (std::size_t i = 0; i < member.size(); ++i)
    kept[i] = {keep(member[i].name), member[i].index, member[i].isIndex};
  return lastMember_ = {kept, member.size()};
}

Finding& Problems::push(Code code, Document document, std::int64_t mod,
                        std::span<const Step> member, std::string_view message) {
  // Only the previous message is compared, so a text is shared only across findings that arrive
  // one after another; alternating messages are each copied.
  if (message != lastMessage_) lastMessage_ = keep(message);
  Finding& finding = list_.emplace_back();
  finding.message = lastMessage_;
  finding.member = keep(member);
  // Clamped to fit 32 bits: anything below -1 becomes -1 (no mod), anything above INT32_MAX
  // becomes INT32_MAX.
  finding.mod = static_cast<std::int32_t>(std::clamp<std::int64_t>(mod, -1, INT32_MAX));
  finding.code = code;
  finding.document = document;
  return finding;
}

void Problems::add(Code code, Document document, std::int64_t mod, std::span<const Step> member,
                   std::string_view message) {
  if (count(codeInfo(code).severity)) push(code, document, mod, member, message);
}

void Problems::add(const Problem& problem) {
  if (!count(problem.severity())) return;
  std::vector<Step> member;
  member.reserve(problem.member.size());
  // A Problem holds names only, so each one becomes a named step; the index is ignored while
  // isIndex is false.
  for (const std::string& name : problem.member)
    member.push_back({name, 0, false});
  Finding& finding = push(problem.code, problem.document, problem.mod, member, problem.message);
  finding.line = static_cast<std::int32_t>(std::clamp<std::int64_t>(problem.line, 0, INT32_MAX));
  finding.column =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(problem.column, 0, INT32_MAX));
}

void Problems::add(Problems&& other) {
  errors_ += other.errors_;
  warnings_ += other.warnings_;
  notKept_ += other.notKept_;
  // Room left below kMaxKept; findings of `other` beyond it are dropped and counted as not kept.
  // With 999,990 kept and 20 arriving, 10 are kept and notKept grows by 10.
  const std::size_t room = kMaxKept - std::min(kMaxKept, list_.size());
  if (other.list_.size() > room) {
    notKept_ += other.list_.size() - room;
    other.list_.resize(room);
  }
  // Into an empty list the findings are swapped in rather than copied.
  if (list_.empty())
    list_.swap(other.list_);
  else
    list_.insert(list_.end(), other.list_.begin(), other.list_.end());
  // The findings refer into the other list's arenas, which come along.
  takenOver_.push_back(std::move(other.arena_));
  // The arenas `other` had itself taken over come too, since findings it merged earlier point into
  // them.
  for (Arena& arena : other.takenOver_)
    takenOver_.push_back(std::move(arena));
  // `other` is reset so it holds no findings that point into arenas it no longer owns.
  other = Problems();
}

void Problems::sort() {
  const auto before = [](const Finding& a, const Finding& b) {
    if (a.document != b.document) return a.document < b.document;
    return a.mod < b.mod;
  };
  // Found in order, as they mostly are, they stay where they are.
  if (!std::is_sorted(list_.begin(), list_.end(), before))
    std::stable_sort(list_.begin(), list_.end(), before);
}

}  // namespace repository::check
