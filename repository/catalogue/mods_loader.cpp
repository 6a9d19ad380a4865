#include "repository/catalogue/mods_loader.h"

#include <algorithm>

#include "repository/catalogue/binding.h"
#include "repository/catalogue/encrypted_mods.h"
#include "repository/platform/files.h"

namespace repository {

namespace {

void prefix(Text& field, const Text& base) {
  if (!base.empty()) field.insert(0, base);
}

Text joinTags(const std::vector<Text>& tags) {
  Text joined;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i > 0) joined += u", ";
    joined += tags[i];
  }
  return joined;
}

}  // namespace

void completeMods(repo_mods& mods) {
  std::stable_sort(mods.mods.begin(), mods.mods.end(),
                   [](const mod& a, const mod& b) { return a.changed > b.changed; });
  for (mod& m : mods.mods) {
    prefix(m.url, mods.mod_base_url);
    prefix(m.thumbnail, mods.thumbnail_base_url);
    for (files& file : m.files)
      prefix(file.url, mods.file_base_url);
    m.tags_string = joinTags(m.tags);
  }
}

bool ModsLoader::loadRepositoryMods(TextView url, TextView enc) {
  const Text file = Cache::getRepositoryFile(url);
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

  repo_mods mods;
  readRecord(document->root(), mods);
  document.reset();
  completeMods(mods);
  const repo_mods& stored = modRepositories_.store(url, std::move(mods));
  log_.writeLog(u"repository::loadRepositoryMods() - " + toText(stored.mods.size()) +
                u" mods in repository");
  return true;
}

}  // namespace repository
