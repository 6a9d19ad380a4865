#include "repository/platform/text_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "repository/platform/growing_array.h"

namespace repository {
namespace {

// Texts of every size, many of them, so that they fill several blocks and some get blocks of
// their own; they read back unchanged, also after the pool has moved twice.
TEST(TextPool, KeepsEveryTextWhereItIsWhileThePoolMoves) {
  TextPool pool;
  std::vector<Text> originals;
  std::vector<TextRef> kept;
  for (std::size_t i = 0; i < 3000; ++i) {
    const std::size_t size = i % 7 == 0 ? (i * 37) % 5000 : i % 13;
    originals.push_back(Text(size, static_cast<char16_t>(u'a' + i % 26)));
    kept.push_back(pool.keep(originals.back()));
  }
  originals.push_back(Text(600'000, u'\xD800'));
  kept.push_back(pool.keep(originals.back()));
  const unsigned char bytes[] = {'a', 0x80, 0xE9, 0xFF};
  const TextRef latin1 = pool.keepLatin1(bytes, sizeof bytes);
  const ListRef<TextRef> list = pool.keepList<TextRef>({u"x", kept[5], u""});

  TextPool moved = std::move(pool);
  TextPool again;
  again = std::move(moved);
  for (std::size_t i = 0; i < kept.size(); ++i)
    ASSERT_EQ(kept[i], originals[i]) << i;
  EXPECT_EQ(latin1, u"a\x80\xE9\xFF");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], originals[5]);
  EXPECT_TRUE(TextRef().empty());
  EXPECT_EQ(TextRef(u"literal").size(), 7u);
}

// A text is kept one byte a unit when every unit lies below 0x100, in UTF-16 otherwise; either
// form reads back as the same units, and so do parts of it.
TEST(TextPool, KeepsEachTextInTheNarrowestFormThatHoldsIt) {
  TextPool pool;
  const struct {
    Text text;
    bool latin1;
  } cases[] = {
      {u"", true},         {u"plain", true},         {u"\u00ff\u00e9\x01\u0080", true},
      {u"a\u0100", false}, {Text(u"x\0y", 3), true}, {u"\xd800", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.text));
    const TextRef kept = pool.keep(c.text);
    EXPECT_EQ(kept.isLatin1(), c.latin1);
    EXPECT_EQ(kept, c.text);
    EXPECT_EQ(kept.text(), c.text);
    for (std::size_t i = 0; i < c.text.size(); ++i)
      EXPECT_EQ(kept[i], c.text[i]);
  }
  const TextRef narrow = pool.keep(u"caf\u00e9 ");
  const TextRef wide = pool.keep(u"\u4e2d\u6587");
  EXPECT_EQ(narrow.part(1, 3), u"af\u00e9");
  EXPECT_EQ(wide.part(1, 9), u"\u6587");
  EXPECT_FALSE(narrow == u"caf\u00e9");
}

// A region handed over to a pool is counted in the pool's budget from then on, and goes with
// the pool.
TEST(TextPool, TakesOverARegionWithItsBudget) {
  MemoryBudget budget;
  {
    GrowingArray<unsigned char> bytes(&budget);
    for (int i = 0; i < 300'000; ++i)
      bytes.push_back(static_cast<unsigned char>('a' + i % 26));
    const std::uint64_t counted = budget.used();
    TextPool pool(&budget);
    const auto [region, size] = bytes.detach();
    EXPECT_TRUE(bytes.empty());
    pool.adopt(region, size);
    EXPECT_EQ(budget.used(), counted);
    const TextRef text = TextRef::pointingAt(Latin1View(region, 300'000));
    EXPECT_EQ(text[299'999], u'a' + 299'999 % 26);
  }
  EXPECT_EQ(budget.used(), 0u);
}

TEST(GrowingArray, GrowsWithoutLosingElementsAndMoves) {
  struct Record {
    std::uint64_t a;
    std::uint32_t b;
  };
  GrowingArray<Record> records;
  for (std::uint32_t i = 0; i < 200'000; ++i)
    records.push_back({i * 3ull, i});
  GrowingArray<Record> moved = std::move(records);
  EXPECT_TRUE(records.empty());
  ASSERT_EQ(moved.size(), 200'000u);
  for (std::uint32_t i = 0; i < moved.size(); ++i)
    ASSERT_TRUE(moved[i].a == i * 3ull && moved[i].b == i) << i;
  EXPECT_EQ(moved.emplace_back().a, 0u);  // a new element starts in its empty state
}

// Memory counted in a budget: a growth that would pass it fails before it happens, leaving what
// was there, and everything counted is given back when it goes.
TEST(MemoryBudget, StopsGrowthBeforeItPassesAndGetsEverythingBack) {
  MemoryBudget budget(300'000);
  {
    GrowingArray<std::uint64_t> numbers(&budget);
    bool refused = false;
    std::size_t reached = 0;
    for (std::uint64_t i = 0; i < 100'000 && !refused; ++i) {
      try {
        numbers.push_back(i);
        reached = numbers.size();
      } catch (const std::bad_alloc&) {
        refused = true;
      }
    }
    EXPECT_TRUE(refused);
    EXPECT_LE(budget.used(), budget.limit());
    ASSERT_EQ(numbers.size(), reached);
    EXPECT_EQ(numbers.back(), reached - 1);

    TextPool pool(&budget);
    EXPECT_THROW(pool.keep(Text(200'000, u'x')), std::bad_alloc);
    EXPECT_EQ(pool.keep(u"fits"), u"fits");
  }
  EXPECT_EQ(budget.used(), 0u);
}

// Released arenas leave their blocks for the next ones, up to the retain limit.
TEST(ArenaBlocks, HandsReleasedBlocksToTheNextArenas) {
  const auto blocks = std::make_shared<ArenaBlocks>(3 << 20);
  {
    Arena arena(nullptr, blocks);
    for (int i = 0; i < 8000; ++i)
      arena.allocateArray<char16_t>(1000);  // 16 MB in blocks of up to 1 MB
  }
  const std::size_t kept = blocks->retained();
  EXPECT_GT(kept, std::size_t{2} << 20);
  EXPECT_LE(kept, std::size_t{3} << 20);
  {
    Arena arena(nullptr, blocks);
    for (int i = 0; i < 2000; ++i)
      arena.allocateArray<char16_t>(1000);
    EXPECT_LT(blocks->retained(), kept);
  }
  blocks->release();
  EXPECT_EQ(blocks->retained(), 0u);
}

}  // namespace
}  // namespace repository
