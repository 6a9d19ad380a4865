/*
 * Reads the main and locale documents and reports whatever would stop or change the client's use
 * of them. checkMainDocument parses the bytes with the caller's JsonReader, requires an object
 * root, and binds it into repo_main while a BindingProblems observer collects what the binding
 * ignores or misreads. It then passes the record to checkMainRecord, which judges the name, the
 * mods link with its encryption marker, and the locale link; checkLink does the url and age tests
 * that both links share. The locale document is only parsed and its root kind checked.
 */
#include "tools/repository_check/main_document.h"

#include "repository/catalogue/binding.h"
#include "repository/platform/http.h"
#include "tools/repository_check/binding_problems.h"
#include "tools/repository_check/document_reading.h"
#include "tools/repository_check/wording.h"

namespace repository::check {

namespace {

void checkLink(const repo_link& link, std::string_view name, std::string_view what,
               Problems& problems) {
  const std::string member(name);
  // An empty url returns before any test, so an empty link's age is never judged. For mods,
  // checkMainRecord reports the missing url as NoModsDocument; for locale, nothing is reported.
  if (link.url.empty()) return;
  if (!isFetchedUrl(link.url))
    problems.add(makeProblem(Code::UrlNotFetched, Document::Main, {member, "url"},
                             "The client does not fetch " + inQuotes(link.url) +
                                 ": an address must be scheme://host[:port]/path, all in "
                                 "printable ASCII."));
  // Zero and negative ages are reported alike; an age of -5 gives "mods.age is -5, so the client
  // fetches the mods document again at every start."
  if (link.age <= 0)
    problems.add(makeProblem(Code::AgeNotPositive, Document::Main, {member, "age"},
                             member + ".age is " + std::to_string(link.age) +
                                 ", so the client fetches the " + std::string(what) +
                                 " document again at every start."));
}

}  // namespace

std::optional<repo_main> checkMainDocument(std::span<const std::uint8_t> bytes, JsonReader& reader,
                                           Problems& problems) {
  const auto document = reader.readJsonInput(bytes);
  if (!document) {
    // ReadError::of(reader) is taken straight after the failed read, so it describes this read's
    // failure.
    problems.add(unreadableDocument(Document::Main, bytes, ReadError::of(reader)));
    return std::nullopt;
  }
  if (!document->root().isObject()) {
    problems.add(makeProblem(Code::RootNotObject, Document::Main, {},
                             "Its root value is " + std::string(kindName(document->root().kind())) +
                                 ", not an object, so the client skips the repository."));
    return std::nullopt;
  }
  repo_main main;
  BindingProblems observer(Document::Main);
  readRecord(document->root(), main, observer);
  // The binding's findings go in before checkMainRecord's, so they come first in the list.
  problems.add(std::move(observer.noticed()));
  checkMainRecord(main, problems);
  // The record is returned even when checkMainRecord found problems, such as an empty name,
  // because those describe what the client does with a document it did read.
  return main;
}

void checkMainRecord(const repo_main& main, Problems& problems) {
  if (main.repository.name.empty())
    problems.add(makeProblem(
        Code::MissingName, Document::Main, {"repository", "name"},
        "The repository has no name (missing, empty or not a string), so the client skips it."));
  if (main.mods.url.empty())
    problems.add(makeProblem(Code::NoModsDocument, Document::Main, {"mods", "url"},
                             "It names no mods document, so the client lists no mods of this "
                             "repository."));
  checkLink(main.mods, "mods", "mods", problems);
  // enc is judged only when there is a mods url. An empty enc is accepted, and any other value
  // that is not exactly u"aes" is reported.
  if (!main.mods.url.empty() && !main.mods.enc.empty() && main.mods.enc != u"aes")
    problems.add(makeProblem(Code::EncNotAes, Document::Main, {"mods", "enc"},
                             "mods.enc is " + inQuotes(main.mods.enc) +
                                 ", which is not \"aes\", so the client reads the mods document as "
                                 "plain JSON."));
  checkLink(main.locale, "locale", "locale", problems);
}

void checkLocaleDocument(std::span<const std::uint8_t> bytes, JsonReader& reader,
                         Problems& problems) {
  const auto document = reader.readJsonInput(bytes);
  if (!document) {
    problems.add(unreadableDocument(Document::Locale, bytes, ReadError::of(reader)));
    return;
  }
  // Unlike the main document, nothing of the locale document is bound, so an object root is its
  // only test.
  if (!document->root().isObject())
    problems.add(makeProblem(Code::RootNotObject, Document::Locale, {},
                             "Its root value is " + std::string(kindName(document->root().kind())) +
                                 ", not an object, so the client rejects it."));
}

}  // namespace repository::check
