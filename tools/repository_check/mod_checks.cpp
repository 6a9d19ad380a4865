/*
 * Checks each mod record the way the client's list will show and use it, then checks the whole set
 * for repeated ids. checkMods pairs each kept mod with its document position and feeds them in
 * order to one ModChecker. The checker reports empty or overlong cells, line feeds, change times
 * in the future, pages that are not web addresses and thumbnails the client would not fetch. It
 * caches what it learned about the last page base and the last thumbnail base, so mods that share
 * a base do not test it again. checkDuplicateIds runs once over every id afterwards, and
 * checkIdentity separately compares the repository name and guid of the two documents.
 */
#include "tools/repository_check/mod_checks.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "app/url_opener.h"
#include "repository/platform/http.h"
#include "repository/view/gui.h"
#include "tools/repository_check/wording.h"

namespace repository::check {

namespace {

// Whether `text` holds a line feed. Every unit is looked at, without a branch per unit, so that
// the loop runs as wide as the processor allows: the fields of a mod are short, and most hold none.
template <class Units>
bool holdsLineFeed(Units text) {
  // found is or-ed for every unit with no early break, so the loop has no data-dependent exit.
  bool found = false;
  for (const char16_t unit : text)
    found |= unit == u'\n';
  return found;
}
bool holdsLineFeed(TextRef text) {
  // visit hands the lambda the units in whichever form the TextRef stores them, and the template
  // scans either form.
  return text.visit([](auto units) { return holdsLineFeed(units); });
}

// The mod being checked, and what its problems need.
class ModChecker {
 public:
  ModChecker(std::int64_t now, Problems& found) : now_(now), found_(found) {}

  // position_ is set first because add tags every problem of this mod with it.
  void check(const mod& item, std::uint32_t position) {
    position_ = position;
    expectText(item.name, "name");
    expectText(item.author_name, "author_name");
    expectText(item.version, "version");
    shownText(item.state, "state");
    shownText(item.tags_string, "tags");
    // Both values are seconds since 1970; a time equal to now is not reported.
    if (item.changed > now_)
      add(Code::ChangedInFuture, "changed",
          "changed is " + utcTime(item.changed) +
              ", in the future, so the client lists this mod before the others until then.");
    checkPage(item.url);
    checkThumbnail(item.thumbnail);
  }

 private:
  void add(Code code, std::string_view member, const std::string& message) {
    const Step step{member, 0, false};
    // Each problem carries the mod's document position and a one-step path naming the member.
    found_.add(code, Document::Mods, position_, {&step, 1}, message);
  }

  // A text that a column shows: the list cuts it, and a line feed in it ends its cell.
  void shownText(TextRef text, std::string_view member) {
    shown(text.size(), holdsLineFeed(text), member);
  }
  void shown(std::size_t size, bool lineFeed, std::string_view member) {
    // The test is strict, so a text of exactly kMaxCellUnits code units is not reported.
    if (size > kMaxCellUnits)
      add(Code::CellTooLong, member,
          std::string(member) + " is " + std::to_string(size) +
              " code units long, and a list cell shows only the first " +
              std::to_string(kMaxCellUnits) + ".");
    if (lineFeed)
      add(Code::LineFeedInCell, member,
          std::string(member) +
              " holds a line feed, so the list shows what follows it in the next column.");
  }

  void expectText(TextRef text, std::string_view member) {
    // An empty field gets only the EmptyField problem, since it can be neither too long nor hold a
    // line feed.
    if (text.empty())
      add(Code::EmptyField, member,
          std::string(member) + " is empty, so the list shows an empty cell.");
    else
      shownText(text, member);
  }

  // The whole address, made in a buffer that every mod reuses.
  TextView whole(const Address& address) {
    // The returned view points into address_, so it is valid only until the next call of whole.
    address_.resize(address.size());
    address.write(address_.data());
    return address_;
  }

  // What a base address says of every address on it, found once for each base: a document's
  // mods share theirs.
  struct BaseFacts {
    TextRef base;
    bool known = false;
    bool webPage = false;          // every address on it is an http or https page
    bool settlesFetching = false;  // its addresses are fetched when the rest is printable ASCII
    bool lineFeed = false;
  };
  // A cache hit needs the same storage, size and Latin-1 form. It compares identity, not content,
  // so an equal base held elsewhere is just tested again.
  static const BaseFacts& factsOf(TextRef base, BaseFacts& facts) {
    if (facts.known && facts.base.storage() == base.storage() && facts.base.size() == base.size() &&
        facts.base.isLatin1() == base.isLatin1())
      return facts;
    const Text text = base.text();
    facts = {base, true, isWebUrl(text), settlesFetching(text), holdsLineFeed(base)};
    return facts;
  }

  void checkPage(const Address& url) {
    const BaseFacts& base = factsOf(url.base(), pageBase_);
    // The length counted is the whole address, and a line feed in either the base or the rest
    // counts.
    shown(url.size(), base.lineFeed || holdsLineFeed(url.rest()), "url");
    // When the base alone makes every address a web page, the whole address is never built.
    if (base.webPage) return;
    const TextView page = whole(url);
    if (!isWebUrl(page))
      add(Code::PageNotOpened, "url",
          page.empty() ? "It has no page address, so a double click opens nothing."
                       : "The page address " + inQuotes(page) +
                             " is no http:// or https:// address, so a double click opens "
                             "nothing.");
  }

  void checkThumbnail(const Address& thumbnail) {
    // An empty rest is reported whether or not there is a base. With no base either, the check
    // stops; with a base, the base alone is what gets fetched, so its fetchability is still tested
    // below.
    if (thumbnail.rest().empty()) {
      add(Code::NoThumbnail, "thumbnail",
          thumbnail.base().empty()
              ? "It names no thumbnail, so the client shows no picture for it."
              : "It names no thumbnail, so the client fetches the thumbnail_base_url " +
                    inQuotes(thumbnail.base().text()) + " alone as its picture.");
      if (thumbnail.base().empty()) return;
    }
    const BaseFacts& base = factsOf(thumbnail.base(), thumbnailBase_);
    // When the base settles fetching, only the rest needs to be printable ASCII. Otherwise the
    // whole address is built and given the full test.
    const bool fetched =
        base.settlesFetching
            ? thumbnail.rest().visit([](auto units) { return isPrintableAscii(units); })
            : isFetchedUrl(whole(thumbnail));
    if (!fetched)
      add(Code::UrlNotFetched, "thumbnail",
          "The client does not fetch the thumbnail " + inQuotes(whole(thumbnail)) +
              ": an address must be scheme://host[:port]/path, all in printable ASCII.");
  }

  std::int64_t now_;
  Problems& found_;
  std::uint32_t position_ = 0;
  Text address_;
  BaseFacts pageBase_;
  BaseFacts thumbnailBase_;
};

// Whether no two of the ids are equal, told at the cost of one bit per id where they lie close
// together, as numbered ids do.
bool allDistinct(const std::vector<std::pair<std::int32_t, std::uint32_t>>& ids) {
  if (ids.empty()) return true;
  const auto [least, most] = std::minmax_element(
      ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The difference is taken in 64 bits because the extremes of int32 would overflow: a least of
  // -2147483648 and a most of 2147483647 give a span of 4294967296.
  const auto span = static_cast<std::uint64_t>(std::int64_t{most->first} - least->first) + 1;
  // Past 64 bits per id plus 4096, false only means "not proven distinct", and the caller's sort
  // decides. For 10 ids the limit is 4736.
  if (span > 64 * ids.size() + 4096) return false;  // the sort tells
  std::vector<bool> seen(span);
  for (const auto& [id, position] : ids) {
    const auto bit = static_cast<std::size_t>(std::int64_t{id} - least->first);
    if (seen[bit]) return false;
    seen[bit] = true;
  }
  return true;
}

void checkDuplicateIds(const repo_mods& mods, std::span<const std::uint32_t> positions,
                       Problems& problems) {
  std::vector<std::pair<std::int32_t, std::uint32_t>> ids;
  ids.reserve(mods.mods.size());
  for (std::size_t k = 0; k < mods.mods.size(); ++k)
    ids.emplace_back(mods.mods[k].mod_id, positions[k]);
  // In the common case of distinct ids, no sort is done.
  if (allDistinct(ids)) return;
  // Pairs sort by id and then by position, so the first of each run of equal ids has the lowest
  // position.
  std::sort(ids.begin(), ids.end());
  for (std::size_t i = 1; i < ids.size(); ++i) {
    if (ids[i].first != ids[i - 1].first) continue;
    // Each repeat walks back to the first of its run and is reported against it. Three mods with
    // id 7 at positions 2, 5 and 9 give two problems, at 5 and at 9, both naming mods[2].
    std::size_t first = i - 1;
    while (first > 0 && ids[first - 1].first == ids[i].first)
      --first;
    problems.add(makeProblem(Code::DuplicateModId, Document::Mods, {"mod_id"},
                             "mod_id " + std::to_string(ids[i].first) + " is the mod_id of mods[" +
                                 std::to_string(ids[first].second) + "] too.",
                             ids[i].second));
  }
}

}  // namespace

std::string utcTime(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // A time that gmtime_r cannot convert is written as its plain number of seconds.
  if (!gmtime_r(&time, &parts)) return std::to_string(seconds);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

void checkMods(const repo_mods& mods, std::span<const std::uint32_t> positions, std::int64_t now,
               Problems& problems) {
  std::vector<std::uint32_t> identity;
  // When the positions do not match the mods one to one, each mod's index stands in as its
  // position.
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
    // Only a difference is reported: the mods document's value is quoted as what it is, and the
    // main document's as what it should match.
    if (ours == theirs) return;
    problems.add(makeProblem(Code::IdentityDiffers, Document::Mods,
                             {"repo_info", std::string(member)},
                             "repo_info." + std::string(member) + " is " + inQuotes(theirs) +
                                 ", but the main document's repository." + std::string(member) +
                                 " is " + inQuotes(ours) + "."));
  };
  compare(main.name, mods.name, "name");
  compare(main.guid, mods.guid, "guid");
}

}  // namespace repository::check
