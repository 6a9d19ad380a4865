/*
 * Reads a mods document as the client's loader would, and when that fails, reads it again the
 * other way to say why. readModsBytes counts the input against the reader's memory budget,
 * decrypts into a separate buffer when asked, and parses straight into the given record.
 * checkModsDocument runs it once with a BindingProblems observer and turns each outcome into
 * either a ModsDocument or a single problem. explainUnparsedMods is reached only on DoesNotParse;
 * it probes with the opposite decryption setting, with no observer and into a throwaway record.
 */
#include "tools/repository_check/mods_document.h"

#include "tools/repository_check/binding_problems.h"
#include "tools/repository_check/document_reading.h"

namespace repository::check {

ModsOutcome readModsBytes(std::span<const std::uint8_t> bytes, bool decrypt, const AesKey& key,
                          JsonReader& reader, BindingObserver* observer, repo_mods& into) {
  // One budget serves both the counting and the parse, so the limit applies to them together.
  MemoryBudget budget(reader.limits().memoryBudget);
  // Input over the limits ends the read before any decryption is tried.
  if (!reader.countInput(bytes, budget)) return ModsOutcome::NotRead;
  std::optional<std::vector<std::uint8_t>> plain;
  if (decrypt) {
    plain = decryptedCopy(bytes, key);
    if (!plain) return ModsOutcome::NotRead;
    // bytes now views the decrypted copy, which lives in plain until the function returns.
    bytes = *plain;
  }
  switch (readModsDocument(reader, bytes, budget, into, observer)) {
    case ModsDocumentRead::Read:
      return ModsOutcome::Read;
    case ModsDocumentRead::NotAnObject:
      return ModsOutcome::NotAnObject;
    case ModsDocumentRead::DoesNotParse:
      break;
  }
  // DoesNotParse leaves the switch and returns here, as would any outcome the switch does not
  // list.
  return ModsOutcome::DoesNotParse;
}

std::optional<ModsDocument> checkModsDocument(std::span<const std::uint8_t> bytes,
                                              const ModsMarking& marking, const AesKey& key,
                                              JsonReader& reader, Problems& problems) {
  ModsDocument document;
  document.encrypted = marking.aes;
  BindingProblems observer(Document::Mods);
  switch (readModsBytes(bytes, marking.aes, key, reader, &observer, document.record)) {
    case ModsOutcome::Read:
      // The observer's findings and the positions are kept only on Read; on every other outcome
      // they are dropped.
      problems.add(std::move(observer.noticed()));
      document.positions = std::move(observer.positions());
      return document;
    case ModsOutcome::NotRead:
      problems.add(unreadableDocument(Document::Mods, bytes, ReadError::of(reader)));
      return std::nullopt;
    case ModsOutcome::NotAnObject:
      problems.add(makeProblem(Code::RootNotObject, Document::Mods, {},
                               "Its root value is not an object, so the client rejects it."));
      return std::nullopt;
    case ModsOutcome::DoesNotParse:
      break;
  }
  problems.add(explainUnparsedMods(bytes, marking, key, reader, ReadError::of(reader)));
  return std::nullopt;
}

Problem explainUnparsedMods(std::span<const std::uint8_t> bytes, const ModsMarking& marking,
                            const AesKey& key, JsonReader& reader, const ReadError& error) {
  repo_mods probe;
  const auto parses = [](ModsOutcome outcome) {
    return outcome == ModsOutcome::Read || outcome == ModsOutcome::NotAnObject;
  };
  if (!marking.aes) {
    // Unmarked bytes that decrypt to something that parses, even a root that is not an object, are
    // taken as an encrypted document read as plain.
    if (parses(readModsBytes(bytes, true, key, reader, nullptr, probe)))
      return makeProblem(
          Code::EncryptedNotMarked, Document::Mods, {},
          "It is encrypted, but it is read as plain JSON (" + marking.source + "), which fails.");
    return unreadableDocument(Document::Mods, bytes, error);
  }
  // Marked bytes that parse as they are show that the document is plain JSON.
  if (parses(readModsBytes(bytes, false, key, reader, nullptr, probe)))
    return makeProblem(Code::MarkedButPlain, Document::Mods, {},
                       "It is read as encrypted (" + marking.source +
                           "), but it is plain JSON, which the client decrypts into noise.");
  // A right key gives text, a wrong one noise: only in text does a syntax error mean something.
  if (const auto plain = decryptedCopy(bytes, key); plain && looksLikeJsonText(*plain))
    return unreadableDocument(Document::Mods, bytes, error, &key);
  // This is reached when neither reading works and the decrypted copy does not look like JSON
  // text.
  return makeProblem(Code::NotDecrypted, Document::Mods, {},
                     "It does not decrypt to JSON with the key: it was encrypted with another key, "
                     "or not with AES-256 ECB with ciphertext stealing.");
}

}  // namespace repository::check
