#pragma once
// The main and the locale documents, read as the client's catalogue reads them: the whole JSON
// document, its root an object, the main one bound into repo_main, whose name, links, ages and
// encryption marker decide what the client does next.

#include <cstdint>
#include <optional>
#include <span>

#include "repository/catalogue/records.h"
#include "repository/platform/json_reader.h"
#include "tools/repository_check/findings.h"

namespace repository::check {

// The main document of `bytes` as the client reads it, or nothing when the client cannot; what
// keeps it from reading it, and what it ignores or misreads, goes to `problems`.
std::optional<repo_main> checkMainDocument(std::span<const std::uint8_t> bytes, JsonReader& reader,
                                           Problems& problems);

// What the client makes of a main document it has read: a repository without a name is skipped,
// its links must be addresses it fetches, an age of 0 or less fetches at every start, and an
// encryption marker other than "aes" means plain JSON.
void checkMainRecord(const repo_main& main, Problems& problems);

// The locale document of `bytes`: the client only checks that it is a JSON object.
void checkLocaleDocument(std::span<const std::uint8_t> bytes, JsonReader& reader,
                         Problems& problems);

}  // namespace repository::check
