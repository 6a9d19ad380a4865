#pragma once
// Reading JSON into records. Forgiving by design: reading never fails, a member that is missing
// or of the wrong kind leaves its field empty, unknown members are ignored, a member that occurs
// twice leaves the value of its last occurrence, and a record is reset before it is read, so a
// re-read replaces and never extends. Callers judge a document only by the kind of its root value.
//
// One binding serves two sources: a parsed document (readRecord), and the parser's events
// straight from the input (readModsDocument on a file), which never builds the document at all.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "repository/catalogue/records.h"
#include "repository/platform/file_buffer.h"
#include "repository/platform/json.h"
#include "repository/platform/json_reader.h"
#include "repository/platform/memory_budget.h"

namespace repository {

void readRecord(const JsonValue& value, repo_info& record);
void readRecord(const JsonValue& value, repo_link& record);
void readRecord(const JsonValue& value, repo_main& record);
void readRecord(const JsonValue& value, column& record);
// The texts and lists of the mods go to the record's own pool, which starts afresh.
void readRecord(const JsonValue& value, repo_mods& record);
// A mod or a file read on its own: its texts and lists go to `pool`.
void readRecord(const JsonValue& value, mod& record, TextPool& pool);
void readRecord(const JsonValue& value, files& record, TextPool& pool);

// Replaces `records` with one record per element of `value` (none when it is not an array).
template <class Record>
void readRecordArray(const JsonValue& value, std::vector<Record>& records) {
  const auto elements = value.elements();
  records.assign(elements.size(), Record{});
  for (std::size_t i = 0; i < elements.size(); ++i)
    readRecord(elements[i], records[i]);
}

// The signed 32-bit value of a JSON value: integers modulo 2^32, doubles truncated toward zero
// (saturated outside the range), booleans 1 and 0, everything else 0.
std::int32_t toInt32(const JsonValue& value);

// A mods document as the catalogue keeps it: read like readRecord, then its mods sorted by
// `changed`, largest first, equal ones in document order; the document's base URLs put in front
// of every mod's url and thumbnail and of every file's url (so a missing, empty or non-string
// address becomes its base alone); and each mod's tags joined with ", " into tags_string,
// whatever the document held under that name.
repo_mods readModsDocument(const JsonValue& root);

// Where in a document the binding is, for an observer: the mod being read, by its position in
// the document's list of mods, and the steps to the member from there; outside the list of mods
// (in the mods document's repo_info, say, or in any other document), the steps from the root.
// What a person reads as "mods[12].files[0].url" is mod 12 with the steps files, [0] and url.
struct MemberStep {
  std::u16string_view name;  // into a record: the member's name
  std::uint32_t index = 0;   // into a list: the element's position
  bool isIndex = false;
};
struct MemberPath {
  static constexpr std::uint32_t kNoMod = UINT32_MAX;
  std::uint32_t mod = kNoMod;
  std::span<const MemberStep> steps;
};

// What the binding notices on its way, for tools that tell a repository's maintainers what the
// client makes of their documents. Paths and names are valid only during the call.
class BindingObserver {
 public:
  virtual ~BindingObserver() = default;
  // A member that no field of its record takes, and is therefore ignored: its name is the last
  // step of `member`. `fields` are the names that the record knows.
  virtual void unknownMember(const MemberPath& member,
                             std::span<const std::u16string_view> fields) = 0;
  // A member, or a list element, of a kind that its field cannot hold: read as empty or 0.
  virtual void wrongKind(const MemberPath& member, JsonKind kind) = 0;
  // Once the mods are in their order: for each mod in its place, its position in the document.
  virtual void modsOrdered(std::span<const std::uint32_t> documentPosition) = 0;
};

enum class ModsDocumentRead { Read, DoesNotParse, NotAnObject };

// The same, straight from the parser's events over `input`, counted in `budget`: no document is
// built, and the input's memory is given back as the parse goes on. `into` is replaced only when
// the input parses and its root is an object; otherwise the reader's error text says why it did
// not parse (running out of memory or budget included).
ModsDocumentRead readModsDocument(JsonReader& reader, FileBuffer& input, MemoryBudget& budget,
                                  repo_mods& into, BindingObserver* observer = nullptr);
// The same from bytes in memory.
ModsDocumentRead readModsDocument(JsonReader& reader, std::span<const std::uint8_t> input,
                                  MemoryBudget& budget, repo_mods& into,
                                  BindingObserver* observer = nullptr);
// readRecord of a main document, with an observer.
void readRecord(const JsonValue& value, repo_main& record, BindingObserver& observer);

}  // namespace repository
