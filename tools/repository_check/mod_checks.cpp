#include "tools/repository_check/mod_checks.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "app/url_opener.h"
#include "repository/platform/http.h"
#include "repository/view/gui.h"

namespace repository::check {

namespace {

// The mod being checked, and what its problems need.
class ModChecker {
 public:
  ModChecker(std::int64_t now, Problems& problems) : now_(now), problems_(problems) {}

  void check(const mod& item, std::uint32_t position) {
    position_ = position;
    expectText(item.name, "name");
    expectText(item.author_name, "author_name");
    expectText(item.version, "version");
    shownText(item.state, "state");
    shownText(item.tags_string, "tags");
    if (item.changed > now_)
      add(Code::ChangedInFuture, "changed",
          "changed is " + utcTime(item.changed) +
              ", in the future, so the client lists this mod before the others until then.");
    checkPage(item.url);
    checkThumbnail(item.thumbnail);
  }

 private:
  void add(Code code, std::string_view member, std::string message) {
    problems_.add(makeProblem(code, Document::Mods,
                              "mods[" + std::to_string(position_) + "]." + std::string(member),
                              std::move(message), position_));
  }

  // A text that a column shows: the list cuts it, and a line feed in it ends its cell.
  void shownText(TextView text, std::string_view member) {
    if (text.size() > kMaxCellUnits)
      add(Code::CellTooLong, member,
          std::string(member) + " is " + std::to_string(text.size()) +
              " code units long, and a list cell shows only the first " +
              std::to_string(kMaxCellUnits) + ".");
    if (text.find(u'\n') != TextView::npos)
      add(Code::LineFeedInCell, member,
          std::string(member) +
              " holds a line feed, so the list shows what follows it in the next column.");
  }

  void expectText(TextView text, std::string_view member) {
    if (text.empty())
      add(Code::EmptyField, member,
          std::string(member) + " is empty, so the list shows an empty cell.");
    else
      shownText(text, member);
  }

  // The whole address, made in a buffer that every mod reuses.
  TextView whole(const Address& address) {
    address_.resize(address.size());
    address.write(address_.data());
    return address_;
  }

  void checkPage(const Address& url) {
    const TextView page = whole(url);
    shownText(page, "url");
    if (!isWebUrl(page))
      add(Code::PageNotOpened, "url",
          page.empty() ? "It has no page address, so a double click opens nothing."
                       : "The page address " + inQuotes(page) +
                             " is no http:// or https:// address, so a double click opens "
                             "nothing.");
  }

  void checkThumbnail(const Address& thumbnail) {
    if (thumbnail.rest().empty()) {
      add(Code::NoThumbnail, "thumbnail",
          thumbnail.base().empty()
              ? "It names no thumbnail, so the client shows no picture for it."
              : "It names no thumbnail, so the client fetches the thumbnail_base_url " +
                    inQuotes(thumbnail.base()) + " alone as its picture.");
      if (thumbnail.base().empty()) return;
    }
    const TextView address = whole(thumbnail);
    if (!isFetchedUrl(address))
      add(Code::UrlNotFetched, "thumbnail",
          "The client does not fetch the thumbnail " + inQuotes(address) +
              ": an address must be scheme://host[:port]/path, all in printable ASCII.");
  }

  std::int64_t now_;
  Problems& problems_;
  std::uint32_t position_ = 0;
  Text address_;
};

void checkDuplicateIds(const repo_mods& mods, std::span<const std::uint32_t> positions,
                       Problems& problems) {
  std::vector<std::pair<std::int32_t, std::uint32_t>> ids;
  ids.reserve(mods.mods.size());
  for (std::size_t k = 0; k < mods.mods.size(); ++k)
    ids.emplace_back(mods.mods[k].mod_id, positions[k]);
  std::sort(ids.begin(), ids.end());
  for (std::size_t i = 1; i < ids.size(); ++i) {
    if (ids[i].first != ids[i - 1].first) continue;
    std::size_t first = i - 1;
    while (first > 0 && ids[first - 1].first == ids[i].first)
      --first;
    problems.add(makeProblem(Code::DuplicateModId, Document::Mods,
                             "mods[" + std::to_string(ids[i].second) + "].mod_id",
                             "mod_id " + std::to_string(ids[i].first) + " is the mod_id of mods[" +
                                 std::to_string(ids[first].second) + "] too.",
                             ids[i].second));
  }
}

}  // namespace

std::string utcTime(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (!gmtime_r(&time, &parts)) return std::to_string(seconds);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

void checkMods(const repo_mods& mods, std::span<const std::uint32_t> positions, std::int64_t now,
               Problems& problems) {
  std::vector<std::uint32_t> identity;
  if (positions.size() != mods.mods.size()) {
    identity.resize(mods.mods.size());
    for (std::size_t k = 0; k < identity.size(); ++k)
      identity[k] = static_cast<std::uint32_t>(k);
    positions = identity;
  }
  ModChecker checker(now, problems);
  for (std::size_t k = 0; k < mods.mods.size(); ++k)
    checker.check(mods.mods[k], positions[k]);
  checkDuplicateIds(mods, positions, problems);
}

void checkIdentity(const repo_info& main, const repo_info& mods, Problems& problems) {
  const auto compare = [&](const Text& ours, const Text& theirs, std::string_view member) {
    if (ours == theirs) return;
    problems.add(makeProblem(Code::IdentityDiffers, Document::Mods,
                             "repo_info." + std::string(member),
                             "repo_info." + std::string(member) + " is " + inQuotes(theirs) +
                                 ", but the main document's repository." + std::string(member) +
                                 " is " + inQuotes(ours) + "."));
  };
  compare(main.name, mods.name, "name");
  compare(main.guid, mods.guid, "guid");
}

}  // namespace repository::check
