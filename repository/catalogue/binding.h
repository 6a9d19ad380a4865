#pragma once
// Reading JSON values into records. Forgiving by design: reading never fails, a member that is
// missing or of the wrong kind leaves its field empty, unknown members are ignored, and a record
// is reset before it is read, so a re-read replaces and never extends. Callers judge a document
// only by the kind of its root value.

#include <vector>

#include "repository/catalogue/records.h"
#include "repository/platform/json.h"

namespace repository {

void readRecord(const JsonValue& value, repo_info& record);
void readRecord(const JsonValue& value, repo_link& record);
void readRecord(const JsonValue& value, repo_main& record);
void readRecord(const JsonValue& value, repo_mods& record);
void readRecord(const JsonValue& value, mod& record);
void readRecord(const JsonValue& value, files& record);
void readRecord(const JsonValue& value, column& record);

// Like readRecord, but leaves `mods` empty, for a reader that takes the mods list itself.
void readRecordWithoutMods(const JsonValue& value, repo_mods& record);

// The base addresses that a mods document puts in front of each mod's url and thumbnail and of
// each of its files' url.
struct ModAddressBases {
  TextView mod;
  TextView thumbnail;
  TextView file;
};

// readRecord for a mod whose addresses are completed as they are read, each built once: an
// address becomes its base followed by the member's text, and a missing, empty or non-string
// one the base alone.
void readRecord(const JsonValue& value, mod& record, const ModAddressBases& bases);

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

}  // namespace repository
