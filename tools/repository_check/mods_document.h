#pragma once
// The mods document, read once as the client's mods loader reads it: decrypted first when it is
// marked "aes", then parsed straight into the records, bound and observed in the same pass, and
// kept sorted newest first with its addresses completed. Only when the client cannot read it are
// its bytes read again, to tell why: whether it is plain JSON, or decrypts to JSON with the key.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "repository/catalogue/binding.h"
#include "repository/catalogue/records.h"
#include "repository/platform/aes.h"
#include "repository/platform/json_reader.h"
#include "tools/repository_check/document_reading.h"
#include "tools/repository_check/findings.h"

namespace repository::check {

struct ModsDocument {
  bool encrypted = false;  // read through decryption
  repo_mods record;        // as the client keeps it
  // Of each mod of `record`, in its place, its position in the document.
  std::vector<std::uint32_t> positions;
};

// How the document is to be read: decrypted first or not, and what says so, for the sentences.
struct ModsMarking {
  bool aes = false;
  std::string source;  // "the main document's mods.enc is \"\"", "--kind mods"
};

enum class ModsOutcome { Read, NotRead, DoesNotParse, NotAnObject };

// One read of a mods document's `bytes` as the client's mods loader reads its file, into `into`
// (only when Read). The bytes stay as they are: a document read decrypted is decrypted in a copy.
ModsOutcome readModsBytes(std::span<const std::uint8_t> bytes, bool decrypt, const AesKey& key,
                          JsonReader& reader, BindingObserver* observer, repo_mods& into);

// The mods document of `bytes` as the client reads it, or nothing when the client cannot; what
// keeps it from reading it, and what the binding ignores or misreads, goes to `problems`.
std::optional<ModsDocument> checkModsDocument(std::span<const std::uint8_t> bytes,
                                              const ModsMarking& marking, const AesKey& key,
                                              JsonReader& reader, Problems& problems);

// The problem of a mods document that does not parse as it was read (`error`), found out by
// reading it the other way too.
Problem explainUnparsedMods(std::span<const std::uint8_t> bytes, const ModsMarking& marking,
                            const AesKey& key, JsonReader& reader, const ReadError& error);

}  // namespace repository::check
