#include "tools/repository_check/document_file.h"

#include <array>

#include "repository/platform/file_buffer.h"
#include "repository/platform/files.h"
#include "tools/repository_check/binding_problems.h"
#include "tools/repository_check/document_reading.h"
#include "tools/repository_check/main_document.h"
#include "tools/repository_check/nearest_name.h"
#include "tools/repository_check/repository_check.h"

namespace repository::check {

namespace {

// Reads a document as a mods document and notices, on the way, what it says of its kind: the
// members of a main document, which the mods binding does not know, or names close to a mods
// document's own.
class KindObserver final : public BindingObserver {
 public:
  explicit KindObserver(BindingProblems& problems) : problems_(problems) {}

  void unknownMember(const MemberPath& member,
                     std::span<const std::u16string_view> fields) override {
    problems_.unknownMember(member, fields);
    if (!isRootMember(member)) return;  // only the root's own members tell
    const TextView name = member.steps[0].name;
    static constexpr std::array<std::u16string_view, 2> kMain = {u"repository", u"locale"};
    if (name == kMain[0] || name == kMain[1] || nearestName(name, kMain))
      ++mainMembers;
    else if (nearestName(name, fields))
      ++modsMembers;
  }
  void wrongKind(const MemberPath& member, JsonKind kind) override {
    problems_.wrongKind(member, kind);
    // The main document's link to its mods document.
    if (isRootMember(member) && member.steps[0].name == u"mods" && kind == JsonKind::Object)
      ++mainMembers;
  }
  void modsOrdered(std::span<const std::uint32_t> position) override {
    problems_.modsOrdered(position);
  }

  int mainMembers = 0;
  int modsMembers = 0;

 private:
  static bool isRootMember(const MemberPath& member) {
    return member.mod == MemberPath::kNoMod && member.steps.size() == 1 && !member.steps[0].isIndex;
  }

  BindingProblems& problems_;
};

bool holdsModsMembers(const repo_mods& record) {
  const repo_info& info = record.repo_info;
  return !record.mods.empty() || !record.mod_base_url.empty() || !record.file_base_url.empty() ||
         !record.thumbnail_base_url.empty() || !info.name.empty() || !info.guid.empty() ||
         !info.description.empty() || !info.maintainer.empty() || !info.url.empty() ||
         !info.info_url.empty() || info.changed != 0;
}

// For a document that no way of reading makes JSON of: the kind its text suggests.
Document guessedKind(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.find("\"repository\"") != std::string_view::npos) return Document::Main;
  if (text.find("\"mods\"") != std::string_view::npos ||
      text.find("\"mod_id\"") != std::string_view::npos)
    return Document::Mods;
  return Document::Locale;
}

void checkMods(std::span<const std::uint8_t> bytes, bool encrypted, const char* kindOption,
               const CheckOptions& options, JsonReader& reader, CheckResult& result) {
  result.documents.back().document = Document::Mods;
  result.documents.back().encrypted = encrypted;
  result.mods = checkModsDocument(bytes, {encrypted, std::string("--kind ") + kindOption},
                                  options.key, reader, result.problems);
}

void detectAndCheck(std::span<const std::uint8_t> bytes, const CheckOptions& options,
                    JsonReader& reader, CheckResult& result) {
  DocumentInfo& info = result.documents.back();
  ReadError plainError;
  for (const bool decrypt : {false, true}) {
    ModsDocument mods;
    mods.encrypted = decrypt;
    BindingProblems problems(Document::Mods);
    KindObserver observer(problems);
    switch (readModsBytes(bytes, decrypt, options.key, reader, &observer, mods.record)) {
      case ModsOutcome::NotRead:
        result.problems.add(unreadableDocument(info.document, bytes, ReadError::of(reader)));
        return;
      case ModsOutcome::DoesNotParse:
        if (!decrypt) plainError = ReadError::of(reader);
        continue;
      case ModsOutcome::NotAnObject:
        info.document = Document::Mods;
        info.encrypted = decrypt;
        result.problems.add(makeProblem(Code::RootNotObject, Document::Mods, {},
                                        "Its root value is not an object, so the client rejects "
                                        "it."));
        return;
      case ModsOutcome::Read:
        break;
    }
    if (!decrypt && !holdsModsMembers(mods.record) && observer.mainMembers > 0) {
      info.document = Document::Main;
      checkMainDocument(bytes, reader, result.problems);
      return;
    }
    if (!decrypt && !holdsModsMembers(mods.record) && observer.modsMembers == 0) {
      info.document = Document::Locale;  // an object, and nothing in it is a mods document's
      return;
    }
    info.document = Document::Mods;
    info.encrypted = decrypt;
    result.problems.add(std::move(problems.noticed()));
    mods.positions = std::move(problems.positions());
    result.mods = std::move(mods);
    return;
  }
  // Neither way of reading makes JSON of it: the plain reading's error is the one to tell.
  info.document = guessedKind(bytes);
  result.problems.add(unreadableDocument(info.document, bytes, plainError));
}

// A result for the one document of `source`, `size` bytes long (or not there, when negative), of
// the kind `kind` names; when it names none, the content tells later (a main document till then).
CheckResult documentResult(TextView source, DocumentKind kind, std::int64_t size) {
  CheckResult result;
  result.subject = toValidUtf8(source);
  DocumentInfo& info = result.documents.emplace_back();
  info.source = result.subject;
  info.loaded = size >= 0;
  info.bytes = size >= 0 ? size : 0;
  if (kind == DocumentKind::Main) info.document = Document::Main;
  if (kind == DocumentKind::Locale) info.document = Document::Locale;
  if (kind == DocumentKind::Mods || kind == DocumentKind::Encrypted) info.document = Document::Mods;
  return result;
}

// The document of `bytes` read and its own problems found, without its thumbnails.
CheckResult readDocument(std::span<const std::uint8_t> bytes, TextView source, DocumentKind kind,
                         const CheckOptions& options) {
  CheckResult result = documentResult(source, kind, static_cast<std::int64_t>(bytes.size()));
  JsonReader reader(options.documents);
  switch (kind) {
    case DocumentKind::Main:
      checkMainDocument(bytes, reader, result.problems);
      break;
    case DocumentKind::Locale:
      checkLocaleDocument(bytes, reader, result.problems);
      break;
    case DocumentKind::Mods:
      checkMods(bytes, false, "mods", options, reader, result);
      break;
    case DocumentKind::Encrypted:
      checkMods(bytes, true, "encrypted", options, reader, result);
      break;
    case DocumentKind::Detect:
      detectAndCheck(bytes, options, reader, result);
      break;
  }
  return result;
}

}  // namespace

CheckResult checkDocumentBytes(std::span<const std::uint8_t> bytes, TextView source,
                               DocumentKind kind, const std::filesystem::path& workspace,
                               const CheckOptions& options) {
  CheckResult result = readDocument(bytes, source, kind, options);
  finishCheck(result, workspace, options);
  return result;
}

CheckResult checkDocumentFile(TextView path, DocumentKind kind,
                              const std::filesystem::path& workspace, const CheckOptions& options) {
  CheckResult result;
  {
    // Read whole into memory, as the client reads its cache file, within the same limit, and
    // given back before the thumbnails are checked.
    FileBuffer file;
    const FileBuffer::Status read = file.read(path, options.documents.maxFileBytes);
    if (read == FileBuffer::Status::Read) {
      result = readDocument(file.bytes(), path, kind, options);
    } else {
      result = documentResult(path, kind, fileSize(path));
      result.problems.add(unreadableFile(result.documents.back().document, read));
    }
  }
  finishCheck(result, workspace, options);
  return result;
}

}  // namespace repository::check
