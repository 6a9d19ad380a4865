/*
 * Gives each Code its stable name, severity and summary, and each Document its name and heading.
 * Both come from two constant tables that the look-ups index directly by the enum's value.
 * Compile-time checks fail the build unless each table entry stands at its own enum value's place,
 * so adding or reordering a Code needs the matching change in kCodes.
 */
#include "tools/repository_check/problem_codes.h"

#include <array>
#include <cstddef>

namespace repository::check {

namespace {

// The code is stored beside its info only so that codesInOrder can check the entry's place.
struct CodeEntry {
  Code code;
  CodeInfo info;
};

// Sized by Code::Count, so a new Code grows the table even when no entry is written for it.
constexpr std::array<CodeEntry, static_cast<std::size_t>(Code::Count)> kCodes = {{
    {Code::DownloadFailed, {"download-failed", Severity::Error, "cannot be downloaded"}},
    {Code::SyntaxError, {"syntax-error", Severity::Error, "does not parse as JSON"}},
    {Code::NotRead, {"not-read", Severity::Error, "cannot be read by the client"}},
    {Code::RootNotObject,
     {"root-not-object", Severity::Error, "is not a JSON object, so the client rejects it"}},
    {Code::MissingName,
     {"missing-name", Severity::Error, "names no repository, so the client skips the repository"}},
    {Code::NotDecrypted,
     {"not-decrypted", Severity::Error, "does not decrypt to JSON with the key"}},
    {Code::EncryptedNotMarked,
     {"encrypted-not-marked", Severity::Error,
      "is encrypted, but the main document does not mark it \"aes\""}},
    {Code::MarkedButPlain,
     {"marked-but-plain", Severity::Error, "is marked \"aes\", but served as plain JSON"}},
    {Code::UrlNotFetched,
     {"url-not-fetched", Severity::Error, "is an address the client does not fetch"}},
    {Code::PageNotOpened,
     {"page-not-opened", Severity::Error,
      "is no http:// or https:// address, so a double click opens nothing"}},
    {Code::NotAPicture, {"not-a-picture", Severity::Error, "is not a picture the client can show"}},
    {Code::PictureTooLarge,
     {"picture-too-large", Severity::Error, "is a picture larger than the client shows"}},
    {Code::WrongKind,
     {"wrong-kind", Severity::Warning,
      "holds a value of a kind the client cannot read there, so it reads as empty or 0"}},
    {Code::UnknownMember,
     {"unknown-member", Severity::Warning, "is not a member the client knows, so it is ignored"}},
    {Code::EmptyField,
     {"empty-field", Severity::Warning, "is empty, so the list shows an empty cell"}},
    {Code::DuplicateModId,
     {"duplicate-mod-id", Severity::Warning, "is the mod_id of another mod too"}},
    {Code::ChangedInFuture,
     {"changed-in-future", Severity::Warning,
      "lies in the future, so the client lists the mod before the others"}},
    {Code::AgeNotPositive,
     {"age-not-positive", Severity::Warning,
      "is 0 or less, so the client fetches the document at every start"}},
    {Code::IdentityDiffers,
     {"identity-differs", Severity::Warning, "differs from the main document's repository"}},
    {Code::CellTooLong, {"cell-too-long", Severity::Warning, "is longer than a list cell shows"}},
    {Code::LineFeedInCell,
     {"line-feed-in-cell", Severity::Warning,
      "holds a line feed, so the list shows the rest in the next column"}},
    {Code::EncNotAes,
     {"enc-not-aes", Severity::Warning,
      "is not \"aes\", so the client reads the mods document as plain JSON"}},
    {Code::NoModsDocument,
     {"no-mods-document", Severity::Warning,
      "names no mods document, so the client lists no mods of this repository"}},
    {Code::NoThumbnail, {"no-thumbnail", Severity::Warning, "names no thumbnail of its own"}},
}};

struct DocumentEntry {
  Document document;
  std::string_view name;
  std::string_view title;
};

// Sized 4 by hand, unlike kCodes; documentsInOrder checks it against the enum.
constexpr std::array<DocumentEntry, 4> kDocuments = {{
    {Document::Main, "main", "main document"},
    {Document::Mods, "mods", "mods document"},
    {Document::Locale, "locale", "locale document"},
    {Document::Thumbnail, "thumbnail", "thumbnails"},
}};

// Every entry stands at its own code's place, so that a look-up is an index; a code added
// without an entry leaves one empty, which stops the build.
constexpr bool codesInOrder() {
  // A missing trailing entry is value-initialized: its code reads as DownloadFailed, value 0, and
  // its name is empty, so one test or the other fails.
  for (std::size_t i = 0; i < kCodes.size(); ++i)
    if (static_cast<std::size_t>(kCodes[i].code) != i || kCodes[i].info.name.empty()) return false;
  return true;
}
static_assert(codesInOrder(), "kCodes must give every Code an entry, in declared order");

constexpr bool documentsInOrder() {
  for (std::size_t i = 0; i < kDocuments.size(); ++i)
    if (static_cast<std::size_t>(kDocuments[i].document) != i) return false;
  // Besides the place of each entry, the last entry must be Thumbnail's: a Document added before
  // it gives Thumbnail a value the four entries no longer reach.
  return kDocuments.back().document == Document::Thumbnail;
}
static_assert(documentsInOrder(), "kDocuments must give every Document an entry, in order");

}  // namespace

const CodeInfo& codeInfo(Code code) {
  // The code must be a kind of problem, below Code::Count, whose value lies past the table's end.
  return kCodes[static_cast<std::size_t>(code)].info;
}

std::string_view severityName(Severity severity) {
  // Every value other than Error reads as a warning.
  return severity == Severity::Error ? "error" : "warning";
}

std::string_view documentName(Document document) {
  // The document must be one of the four declared; documentTitle has the same rule.
  return kDocuments[static_cast<std::size_t>(document)].name;
}

std::string_view documentTitle(Document document) {
  return kDocuments[static_cast<std::size_t>(document)].title;
}

}  // namespace repository::check
