#pragma once
// What the checker finds, and how a check keeps it. A problem has a kind (problem_codes.h), the
// document it is in, where in that document, and one plain sentence that says what the client
// makes of it. Where is held as values: the mod by its position in the document, the member by
// the steps that lead to it from that mod (or from the root), and a syntax error by its line and
// column. The reports make text of them (wording.h).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "repository/platform/arena.h"
#include "tools/repository_check/problem_codes.h"

namespace repository::check {

// One step of a member path: into a member of a record, by its name (UTF-8), or into an element
// of a list, by its position.
struct Step {
  std::string_view name;
  std::uint32_t index = 0;
  bool isIndex = false;
};

// A problem as it is made: it owns its texts.
struct Problem {
  Code code = Code::SyntaxError;
  Document document = Document::Main;
  // The names of the members that lead to it, from the mod when there is one, else from the
  // root; none for the document as a whole.
  std::vector<std::string> member;
  std::string message;  // UTF-8, one sentence
  // The mod it concerns, by its position in the document; -1 for none.
  std::int64_t mod = -1;
  // Of a syntax error: where it is, counted from 1; 0 for none.
  std::int64_t line = 0;
  std::int64_t column = 0;

  Severity severity() const { return codeInfo(code).severity; }
};

Problem makeProblem(Code code, Document document, std::vector<std::string> member,
                    std::string message, std::int64_t mod = -1);

// A problem as a list of problems keeps it: the same, its texts held by the list, and small.
struct Finding {
  std::string_view message;
  std::span<const Step> member;
  std::int32_t mod = -1;
  std::int32_t line = 0;
  std::int32_t column = 0;
  Code code = Code::SyntaxError;
  Document document = Document::Main;

  Severity severity() const { return codeInfo(code).severity; }
};

// The problems of one check, counted by severity. Their texts and member paths are kept in an
// arena of the list's, and a sentence or a path that the problem before had already is kept
// once: a document that repeats a mistake in each of a hundred thousand mods makes as many
// problems, and they must not cost a check more than its reading. Past kMaxKept problems are
// counted but not kept.
class Problems {
 public:
  static constexpr std::size_t kMaxKept = 1'000'000;

  Problems() = default;
  // The findings refer into arenas that move along with the list.
  Problems(Problems&&) = default;
  Problems& operator=(Problems&&) = default;
  Problems(const Problems&) = delete;
  Problems& operator=(const Problems&) = delete;

  void add(const Problem& problem);
  // A problem of the mod at `mod` (-1 for none) at the member that `member` leads to.
  void add(Code code, Document document, std::int64_t mod, std::span<const Step> member,
           std::string_view message);
  // Takes over the problems of `other`, after those of this list.
  void add(Problems&& other);

  const std::vector<Finding>& list() const { return list_; }
  std::size_t errors() const { return errors_; }
  std::size_t warnings() const { return warnings_; }
  std::size_t notKept() const { return notKept_; }

  // Puts the problems in the order of the reports: by document, then by mod (document order),
  // each group keeping the order in which its problems were found.
  void sort();

 private:
  // Counts the problem; false when it is not to be kept.
  bool count(Severity severity);
  std::string_view keep(std::string_view text);
  std::span<const Step> keep(std::span<const Step> member);
  Finding& push(Code code, Document document, std::int64_t mod, std::span<const Step> member,
                std::string_view message);

  std::vector<Finding> list_;
  Arena arena_;
  std::vector<Arena> takenOver_;  // the arenas of the lists taken over
  std::string_view lastMessage_;
  std::span<const Step> lastMember_;
  std::size_t errors_ = 0;
  std::size_t warnings_ = 0;
  std::size_t notKept_ = 0;
};

}  // namespace repository::check
