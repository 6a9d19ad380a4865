#pragma once
// Checking one document file on disk, as the client would read it had it downloaded it: a main,
// mods, encrypted mods or locale document, as the caller says or as its content tells.

#include <cstdint>
#include <filesystem>
#include <span>

#include "tools/repository_check/check_result.h"

namespace repository::check {

enum class DocumentKind { Detect, Main, Mods, Encrypted, Locale };

// Told by content: a document the client can read as a mods document, plain or decrypted with
// the key, is one unless it names a repository (main) or nothing a mods document holds (locale).
// Thumbnails of a mods document are fetched below `workspace` when the options ask for them.
CheckResult checkDocumentFile(TextView path, DocumentKind kind,
                              const std::filesystem::path& workspace, const CheckOptions& options);

// The same for a document's bytes in memory, read from `source`.
CheckResult checkDocumentBytes(std::span<const std::uint8_t> bytes, TextView source,
                               DocumentKind kind, const std::filesystem::path& workspace,
                               const CheckOptions& options);

}  // namespace repository::check
