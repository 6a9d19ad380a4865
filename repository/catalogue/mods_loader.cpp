#include "repository/catalogue/mods_loader.h"

#include <algorithm>

#include "repository/catalogue/binding.h"
#include "repository/catalogue/encrypted_mods.h"
#include "repository/platform/files.h"
#include "repository/working_directory.h"

namespace repository {

namespace {

Text joinTags(const std::vector<Text>& tags) {
  std::size_t length = 0;
  for (const Text& tag : tags)
    length += tag.size() + 2;
  Text joined;
  joined.reserve(length);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) joined += u", ";
    joined += tags[i];
  }
  return joined;
}

}  // namespace

repo_mods readModsDocument(const JsonValue& root) {
  repo_mods document;
  readRecordWithoutMods(root, document);
  // Each mod's place is known before it is read, so the parsed document is walked front to back
  // (kind to the cache) and every mod is written once, straight into its place, and completed as
  // it is read: mods are large records that would be costly to move about afterwards.
  const JsonValue* list = root.member(u"mods");
  const auto elements = list ? list->elements() : std::span<const JsonValue>();
  std::vector<std::pair<std::int32_t, std::uint32_t>> order(elements.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    const JsonValue* changed = elements[i].member(u"changed");
    order[i] = {changed ? toInt32(*changed) : 0, i};
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::uint32_t> place(order.size());
  for (std::uint32_t k = 0; k < order.size(); ++k)
    place[order[k].second] = k;

  const ModAddressBases bases{document.mod_base_url, document.thumbnail_base_url,
                              document.file_base_url};
  document.mods.resize(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    mod& m = document.mods[place[i]];
    readRecord(elements[i], m, bases);
    m.tags_string = joinTags(m.tags);
  }
  return document;
}

bool ModsLoader::loadRepositoryMods(TextView url, TextView enc) {
  const Text file = getRepositoryFile(url);
  log_.writeLog(u"repository::loadRepositoryMods(" + Text(url) + u", " + Text(enc) +
                u") - filename: {" + file + u"}");
  if (fileSize(file) < 0) {
    log_.writeLog(
        u"repository::loadRepositoryMods() - repository file not present, load from server");
    cache_.updateRepository(url);
  }

  std::optional<JsonDocument> document;
  if (enc == u"aes") {
    EncryptedRead read = readEncryptedJson(file, key_, reader_, log_);
    if (!read.opened) return false;
    document = std::move(read.document);
  } else {
    document = reader_.readJsonFile(file);
  }
  if (!document) {
    log_.writeLog(u"repository::loadRepositoryMods() - ERROR: could not parse JSON");
    return false;
  }
  if (!document->root().isObject()) {
    log_.writeLog(
        u"repository::loadRepositoryMods() - ERROR: mods repository should be of type JSON object");
    return false;
  }

  repo_mods mods = readModsDocument(document->root());
  document.reset();
  const repo_mods& stored = modRepositories_.store(url, std::move(mods));
  log_.writeLog(u"repository::loadRepositoryMods() - " + toText(stored.mods.size()) +
                u" mods in repository");
  return true;
}

}  // namespace repository
