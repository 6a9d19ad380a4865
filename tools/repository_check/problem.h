#pragma once
// What the checker finds: problems, each with a severity, the document it is in, where in that
// document (a member path such as "mods[12].thumbnail", with the mods in document order, or
// "line 3, column 17"), and one plain sentence that says what the client makes of it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "repository/platform/text.h"

namespace repository::check {

// Errors: the client fails, skips or loses something. Warnings: it shows something odd.
enum class Severity : std::uint8_t { Error, Warning };

enum class Document : std::uint8_t { Main, Mods, Locale, Thumbnail };

// Every kind of problem; each kind has one severity.
enum class Code : std::uint8_t {
  DownloadFailed,
  SyntaxError,
  NotRead,
  RootNotObject,
  MissingName,
  NotDecrypted,
  EncryptedNotMarked,
  MarkedButPlain,
  UrlNotFetched,
  PageNotOpened,
  NotAPicture,
  PictureTooLarge,
  WrongKind,
  UnknownMember,
  EmptyField,
  DuplicateModId,
  ChangedInFuture,
  AgeNotPositive,
  IdentityDiffers,
  CellTooLong,
  LineFeedInCell,
  EncNotAes,
  NoModsDocument,
  NoThumbnail,
};

struct CodeInfo {
  std::string_view name;  // stable, for the JSON report: "unknown-member"
  Severity severity;
  // What every problem of the kind has in common, for a line that stands for many of them.
  std::string_view summary;
};

const CodeInfo& codeInfo(Code code);
std::string_view severityName(Severity severity);  // "error", "warning"
std::string_view documentName(Document document);  // "main", "mods", "locale", "thumbnail"

// A problem as it is made: it owns its texts.
struct Problem {
  Code code = Code::SyntaxError;
  Document document = Document::Main;
  std::string location;  // UTF-8; empty: the document as a whole
  std::string message;   // UTF-8, one sentence
  // The mod it concerns, by its position in the document; -1 for none.
  std::int64_t mod = -1;
  // Of a syntax error: where it is, counted from 1; 0 for none.
  std::int64_t line = 0;
  std::int64_t column = 0;

  Severity severity() const { return codeInfo(code).severity; }
};

Problem makeProblem(Code code, Document document, std::string location, std::string message,
                    std::int64_t mod = -1);

// A problem as a list of problems keeps it: the same, its texts held by the list, and small.
struct Finding {
  std::string_view location;
  std::string_view message;
  std::int32_t mod = -1;
  std::int32_t line = 0;
  std::int32_t column = 0;
  Code code = Code::SyntaxError;
  Document document = Document::Main;

  Severity severity() const { return codeInfo(code).severity; }
};

// The problems of one check, counted by severity. Their texts are kept in large blocks of the
// list's own, and a sentence that the problem before said already is kept once: a document that
// repeats a mistake in each of a hundred thousand mods makes as many problems, and they must not
// cost a check more than its reading. Past kMaxKept problems are counted but not kept.
class Problems {
 public:
  static constexpr std::size_t kMaxKept = 1'000'000;

  Problems() = default;
  // The findings refer into blocks that move along with the list.
  Problems(Problems&&) = default;
  Problems& operator=(Problems&&) = default;
  Problems(const Problems&) = delete;
  Problems& operator=(const Problems&) = delete;

  void add(const Problem& problem);
  void add(Code code, Document document, std::string_view location, std::string_view message,
           std::int64_t mod = -1);
  // The same with a location as the binding gives it, kept straight in UTF-8.
  void add(Code code, Document document, TextView location, std::string_view message,
           std::int64_t mod = -1);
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
  // Room for `size` bytes in the current block, or in a new one.
  char* room(std::size_t size);
  std::string_view keep(std::string_view text);
  std::string_view keep(TextView text);
  void push(Code code, Document document, std::string_view location, std::string_view message,
            std::int64_t mod);

  std::vector<Finding> list_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::string_view lastMessage_;
  std::size_t errors_ = 0;
  std::size_t warnings_ = 0;
  std::size_t notKept_ = 0;
};

// A value of a document for a sentence: in double quotes, control characters escaped, and cut
// after `maxUnits` code units, so that no value can break a report's lines or swamp them.
std::string inQuotes(TextView value, std::size_t maxUnits = 80);

// "mods[12].files[0].url" -> "mods[*].files[*].url": where problems that repeat across mods stand.
std::string locationPattern(std::string_view location);
void appendLocationPattern(std::string& pattern, std::string_view location);

// The mod of a member path of the mods document ("mods[12]..." -> 12), or -1.
std::int64_t modOfPath(std::string_view path);
std::int64_t modOfPath(TextView path);

// A count with its noun: "1 error", "3 errors".
std::string counted(std::size_t count, std::string_view singular, std::string_view plural);

}  // namespace repository::check
