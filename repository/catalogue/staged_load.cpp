#include "repository/catalogue/staged_load.h"

#include <algorithm>
#include <deque>
#include <new>

#include "repository/catalogue/binding.h"
#include "repository/catalogue/catalogue.h"
#include "repository/catalogue/mods_loader.h"
#include "repository/platform/files.h"
#include "repository/platform/json_reader.h"
#include "repository/working_directory.h"

namespace repository {

void StagedLoad::loadRepositories(const std::vector<Text>& urls) {
  std::deque<std::shared_ptr<Ahead>> mains;
  std::size_t fetched = 0;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    for (; fetched < urls.size() && fetched < i + kMainsAhead; ++fetched)
      mains.push_back(fetchAhead(urls[fetched]));
    const std::shared_ptr<Ahead> main = std::move(mains.front());
    mains.pop_front();
    loadRepository(urls[i], *main);
  }
  finish();
}

std::shared_ptr<StagedLoad::Ahead> StagedLoad::fetchAhead(TextView url) {
  auto ahead = std::make_shared<Ahead>();
  const Cache& cache = parts_.cache;
  DownloadSession& session = session_;
  // The job refers to nothing of the load, which may be gone when a download nobody waits for
  // ends.
  session_.run(url, [ahead, url = Text(url), &cache, &session] {
    Cache::Fetched fetched;
    try {
      fetched = cache.fetch(url, session);
    } catch (const std::bad_alloc&) {
      fetched = {};  // a download that cannot be held is a failed one
    }
    const std::lock_guard lock(ahead->mutex);
    ahead->fetched = std::move(fetched);
    ahead->done = true;
    ahead->ended.notify_all();
  });
  return ahead;
}

bool StagedLoad::settle(TextView url, Ahead& ahead, const LogSink& log) {
  std::unique_lock lock(ahead.mutex);
  ahead.ended.wait(lock, [&ahead] { return ahead.done; });
  return parts_.cache.settle(url, ahead.fetched, log);
}

void StagedLoad::loadRepository(const Text& url, Ahead& main) {
  const Text file = getRepositoryFile(url);
  log_.writeLog(u"repository::loadRepository(" + url + u")");
  log_.writeLog(u"repository::loadRepository() - filename: {" + file + u"}");
  runHeld(file);
  // The main document is fetched at every start; when that fails, the copy of an earlier run is
  // read instead.
  settle(url, main, log_);

  repo_main record;
  {
    JsonReader& reader = parts_.reader;
    const auto document = reader.readJsonFile(file);
    if (!document) {
      log_.writeLog(u"repository::loadRepository() - ERROR opening main repository: " +
                    reader.jsonErrorText());
      return;
    }
    if (!document->root().isObject()) {
      log_.writeLog(
          u"repository::loadRepository() - Main Repository should be of type JSON Object");
      return;
    }
    readRecord(document->root(), record);
  }
  if (record.repository.name.empty()) {
    log_.writeLog(
        u"repository::loadRepository() - Basic information missing (name) -> Skip repository");
    return;
  }

  const Text block = u"repository::loadRepository() ";
  log_.writeLog(block + u"|---- Main Repository Info:");
  log_.writeLog(block + u"| Name: " + record.repository.name);
  log_.writeLog(block + u"| Description: " + record.repository.description);
  log_.writeLog(block + u"| Maintainer: " + record.repository.maintainer);
  log_.writeLog(block + u"| URL: " + record.repository.url);
  log_.writeLog(block + u"|----");
  log_.writeLog(block + u"| Mods Repository URL: " + record.mods.url);
  log_.writeLog(block + u"| Locale Repository URL: " + record.locale.url);
  log_.writeLog(block + u"|----");

  if (!record.mods.url.empty())
    loadLinked(Linked::Mods, record.mods.url, record.mods.age, record.mods.enc);
  if (!record.locale.url.empty())
    loadLinked(Linked::Locale, record.locale.url, record.locale.age, {});
}

void StagedLoad::loadLinked(Linked kind, const Text& url, std::int32_t remoteAge, const Text& enc) {
  const Text name = kind == Linked::Mods ? u"mods" : u"locale";
  log_.writeLog(u"repository::loadRepository() - load " + name + u" repository...");
  const Text file = getRepositoryFile(url);
  runHeld(file);  // so that the age is the one the steps before leave
  const std::int32_t localAge = parts_.cache.localAge(file);
  log_.writeLog(u"repository::loadRepository() - local " + name + u" repo age: " +
                toText(localAge) + u", remote " + name + u" repo age: " + toText(remoteAge));
  std::vector<Held>& steps = held_[file];
  if (localAge > remoteAge) {
    log_.writeLog(u"repository::loadRepository() - download new version");
    steps.push_back({Held::Kind::Update, url, {}, fetchAhead(url), log_.keep()});
  }
  if (kind == Linked::Mods) {
    steps.push_back({Held::Kind::ReadMods, url, enc, nullptr, log_.keep(), stores_.size()});
    stores_.emplace_back(url, std::nullopt);
  } else {
    steps.push_back({Held::Kind::ReadLocale, url, {}, nullptr, log_.keep()});
  }
}

void StagedLoad::runHeld(const Text& file) {
  const auto found = held_.find(file);
  if (found == held_.end()) return;
  std::vector<Held> steps = std::move(found->second);
  held_.erase(found);
  for (Held& step : steps)
    run(step);
}

void StagedLoad::run(Held& step) {
  const OrderedLog::Lines lines = log_.lines(step.slot);
  // A read that finds its file missing fetches it: the fetch started for it at the end of the
  // load when there is one, else one made now (in the session, within its limits).
  const Update update = [this, &lines](TextView url) {
    std::shared_ptr<Ahead> ahead;
    if (const auto found = refetches_.find(Text(url));
        found != refetches_.end() && !found->second.empty()) {
      ahead = std::move(found->second.front());
      found->second.erase(found->second.begin());
    } else {
      ahead = fetchAhead(url);
    }
    return settle(url, *ahead, lines);
  };
  switch (step.kind) {
    case Held::Kind::Update:
      settle(step.url, *step.fetch, lines);
      break;
    case Held::Kind::ReadMods:
      stores_[step.store].second = parts_.mods.read(step.url, step.enc, lines, update);
      break;
    case Held::Kind::ReadLocale:
      parts_.catalogue.checkLocale(step.url, lines, update);
      break;
  }
  log_.fill(step.slot);
}

void StagedLoad::finish() {
  for (auto& [file, steps] : held_) {
    // The downloads that come first on their file are settled: the file is then as its reading
    // will find it.
    auto first = steps.begin();
    for (; first != steps.end() && first->kind == Held::Kind::Update; ++first)
      run(*first);
    steps.erase(steps.begin(), first);
    // A read that will find its file missing fetches it again: those fetches go side by side.
    if (!steps.empty() && fileSize(file) < 0)
      refetches_[steps.front().url].push_back(fetchAhead(steps.front().url));
  }
  // The rest in the order of the work, which keeps the order of each file's steps.
  std::vector<Held*> rest;
  for (auto& [file, steps] : held_)
    for (Held& step : steps)
      rest.push_back(&step);
  std::sort(rest.begin(), rest.end(),
            [](const Held* a, const Held* b) { return a->slot < b->slot; });
  for (Held* step : rest)
    run(*step);
  held_.clear();

  for (auto& [url, mods] : stores_)
    if (mods) parts_.mods.store(url, std::move(*mods));
  stores_.clear();
}

}  // namespace repository
