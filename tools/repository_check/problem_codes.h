#pragma once
// The kinds of problem the checker knows, each with its severity, its stable name and what all
// problems of the kind have in common, and the documents a problem can be in, with their names.

#include <cstdint>
#include <string_view>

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
  Count,  // not a kind of problem: how many there are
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
// The heading of the document's part of the text report: "main document", ..., "thumbnails".
std::string_view documentTitle(Document document);

}  // namespace repository::check
