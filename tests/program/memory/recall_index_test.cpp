// The recall index's pass by columns: the very bits of dot() over each row, or no answer; an index made
// from the last one after appends is the one a rebuild makes; a list keeps its index through appends only.
#include "program/memory/recall_index.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "program/memory/embeddings.h"

namespace corvane::memory {
namespace {

MemoryList::Items records(const std::vector<std::vector<float>>& embeddings) {
  MemoryList::Items out;
  std::int64_t id = 0;
  for (const auto& e : embeddings) {
    Memory m;
    m.ID = ++id;
    m.Content = "memory " + std::to_string(id);
    m.Embedding = e;
    out.push_back(shareMemory(std::move(m)));
  }
  return out;
}

std::vector<float> denseVector(std::mt19937& random) {
  std::normal_distribution<float> normal;
  std::vector<float> v(kLocalDims);
  for (auto& x : v) x = normal(random);
  normalise(v);
  return v;
}

// Rows of the built-in embedder, dense rows, rows with zeros of both signs and tiny numbers, a row of zeros
// and one of another length (a row of zeros in the index), against sparse queries: every row's dot to the bit.
TEST(RecallIndex, ASparseQueryByColumnsGivesTheBitsOfThePlainDot) {
  std::mt19937 random(3);
  std::vector<std::vector<float>> rows;
  for (const char* text : {"the boat in the harbour", "coffee at the diner at night", "a storm over the bridge", "zzz"})
    rows.push_back(localEmbed(text));
  for (int i = 0; i < 41; ++i) rows.push_back(denseVector(random));  // 45 rows: not a multiple of four
  rows[5][3] = -0.0f;
  rows[6][8] = std::numeric_limits<float>::denorm_min();
  rows[7] = std::vector<float>(kLocalDims, 0.0f);
  rows[8] = {0.5f, 0.5f};
  const auto index = makeRecallIndex(records(rows));
  ASSERT_EQ(index->Dims, static_cast<std::size_t>(kLocalDims));

  std::vector<float> oneColumn(kLocalDims, 0.0f);
  oneColumn[17] = -1.0f;
  std::vector<float> withNegativeZeros = localEmbed("harbour");
  for (std::size_t d = 0; d < withNegativeZeros.size(); d += 5)
    if (withNegativeZeros[d] == 0) withNegativeZeros[d] = -0.0f;
  const std::vector<float> queries[] = {localEmbed("the boat in the harbour at night"), localEmbed("storm"), oneColumn,
                                        withNegativeZeros};
  for (const auto& query : queries) {
    std::vector<float> got(index->size(), 42.0f);
    ASSERT_TRUE(index->dotsByColumns(query, got));
    for (std::size_t i = 0; i < index->size(); ++i)
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(dot(query, index->row(i))))
          << "row " << i << ": " << got[i] << " against " << dot(query, index->row(i));
  }
}

// A query that reads most columns, one that is not finite (zero times infinity is not zero) or of another
// length takes the rows; so does every query of an index with a number that is not finite.
TEST(RecallIndex, QueriesTheColumnsCannotAnswerAreLeftToTheRows) {
  std::mt19937 random(5);
  std::vector<std::vector<float>> rows{localEmbed("the boat"), denseVector(random), localEmbed("night")};
  const auto index = makeRecallIndex(records(rows));
  std::vector<float> infinite = localEmbed("boat");
  infinite[40] = std::numeric_limits<float>::infinity();
  std::vector<float> notANumber = localEmbed("boat");
  notANumber[41] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> quarterAndOne = [] {
    std::vector<float> v(kLocalDims, 0.0f);
    for (int d = 0; d <= kLocalDims / 4; ++d) v[static_cast<std::size_t>(d) * 3] = 0.1f;
    return v;
  }();
  for (const auto& query : {denseVector(random), infinite, notANumber, quarterAndOne, std::vector<float>{1.0f, 0.0f}}) {
    std::vector<float> out(index->size(), 42.0f);
    EXPECT_FALSE(index->dotsByColumns(query, out)) << query.size();
    EXPECT_EQ(out, std::vector<float>(index->size(), 42.0f));
  }
  rows[1][7] = std::numeric_limits<float>::infinity();
  const auto notFinite = makeRecallIndex(records(rows));
  std::vector<float> out(notFinite->size());
  EXPECT_FALSE(notFinite->dotsByColumns(localEmbed("boat"), out));
}

Memory recordOf(std::int64_t id, std::string content, std::vector<float> embedding) {
  Memory m;
  m.ID = id;
  m.Content = std::move(content);
  m.Importance = 0.1 * static_cast<double>(id % 9);
  m.Time = corvane::Time(SystemTime(std::chrono::seconds(1'700'000'000 + id * 60)));
  if (id % 4 == 0) m.LastRecall = corvane::Time(SystemTime(std::chrono::seconds(1'700'500'000 + id)));
  m.Tags = {"tag" + std::to_string(id % 3)};
  m.Embedding = std::move(embedding);
  return m;
}

template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Every field of both indexes, numbers by their bits.
void expectSameIndex(const RecallIndex& got, const RecallIndex& want, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.Records, want.Records);
  EXPECT_EQ(got.Dims, want.Dims);
  EXPECT_TRUE(sameBits(got.Vectors, want.Vectors)) << got.Vectors.size() << " against " << want.Vectors.size();
  EXPECT_TRUE(sameBits(got.Columns, want.Columns)) << got.Columns.size() << " against " << want.Columns.size();
  EXPECT_EQ(got.Lengths, want.Lengths);
  EXPECT_EQ(got.Times, want.Times);
  EXPECT_TRUE(sameBits(got.Importance, want.Importance));
  EXPECT_EQ(got.Thought, want.Thought);
  EXPECT_EQ(got.WordStart, want.WordStart);
  EXPECT_EQ(got.Words, want.Words);
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    EXPECT_EQ(got.LastRecall[i].load(), want.LastRecall[i].load()) << "row " << i;
}

// After appends of several sizes, with marks of a real recall in between, the index made from the last one
// is the rebuild's, field by field: rows of other lengths, a number that is not finite (no columns), a
// record nobody indexed, and the changes that are not appends (made from every record) alike.
TEST(RecallIndex, AnIndexMadeFromTheLastOneIsTheOneARebuildMakes) {
  std::mt19937 random(11);
  MemoryList::Items base;
  for (std::int64_t id = 1; id <= 45; ++id) {
    auto e = id % 3 == 0 ? denseVector(random) : localEmbed("the boat in the harbour " + std::to_string(id));
    base.push_back(shareMemory(
        recordOf(id, (id % 5 == 0 ? "I thought: " : "") + std::string("memory ") + std::to_string(id), std::move(e))));
  }
  auto appended = [&](std::int64_t first, std::size_t count,
                      const std::function<std::vector<float>(std::int64_t)>& embed) {
    MemoryList::Items out;
    for (std::int64_t id = first; id < first + static_cast<std::int64_t>(count); ++id)
      out.push_back(shareMemory(recordOf(id, "later " + std::to_string(id) + " at night", embed(id))));
    return out;
  };
  auto local = [](std::int64_t id) { return localEmbed("a storm over the bridge " + std::to_string(id)); };
  const Time marked(SystemTime(std::chrono::seconds(1'800'000'000)));
  auto markRow = [&](MemoryList::Items& items, const RecallIndex& previous, std::size_t row, bool inIndex) {
    auto copy = std::make_shared<Memory>(*items[row]);
    ++copy->Recalled;
    copy->LastRecall = marked;
    items[row] = copy;
    if (inIndex) previous.LastRecall[row].store(marked);
  };
  struct Case {
    const char* what;
    MemoryList::Items start;
    // The list the index is made for, from the list the last index was made of.
    std::function<MemoryList::Items(MemoryList::Items, const RecallIndex&)> change;
    bool columns;  // whether the rebuild keeps columns
  };
  const Case cases[] = {
      {"one appended", base, [&](auto items, auto&) { return items.push_back(appended(100, 1, local)[0]), items; },
       true},
      {"seven appended", base,
       [&](auto items, auto&) {
         for (auto& m : appended(100, 7, [&](std::int64_t) { return denseVector(random); })) items.push_back(m);
         return items;
       },
       true},
      {"forty-five appended to one",
       {base[0]},
       [&](auto items, auto&) {
         for (auto& m : appended(100, 45, local)) items.push_back(m);
         return items;
       },
       true},
      {"appended of other lengths and nobody indexed", base,
       [&](auto items, auto&) {
         items.push_back(shareMemory(recordOf(100, "short", {0.5f, 0.5f})));
         items.push_back(shareMemory(recordOf(101, "none", {})));
         Memory unindexed = recordOf(102, "the boat never indexed", local(102));
         items.push_back(std::make_shared<const Memory>(std::move(unindexed)));
         return items;
       },
       true},
      {"appended with an infinity", base,
       [&](auto items, auto&) {
         auto e = local(100);
         e[9] = std::numeric_limits<float>::infinity();
         items.push_back(shareMemory(recordOf(100, "infinite", std::move(e))));
         items.push_back(appended(101, 1, local)[0]);
         return items;
       },
       false},
      {"appended to rows with a not-a-number",
       [&] {
         auto items = base;
         auto e = local(46);
         e[3] = std::numeric_limits<float>::quiet_NaN();
         items.push_back(shareMemory(recordOf(46, "not a number", std::move(e))));
         return items;
       }(),
       [&](auto items, auto&) { return items.push_back(appended(100, 3, local)[0]), items; }, false},
      {"appended after marks the index holds", base,
       [&](auto items, const RecallIndex& previous) {
         for (std::size_t row : {std::size_t{0}, std::size_t{7}, std::size_t{44}}) markRow(items, previous, row, true);
         items.push_back(appended(100, 1, local)[0]);
         return items;
       },
       true},
      {"appended after a mark the index does not hold", base,
       [&](auto items, const RecallIndex& previous) {
         markRow(items, previous, 3, true);
         markRow(items, previous, 9, false);
         items.push_back(appended(100, 1, local)[0]);
         return items;
       },
       true},
      {"appended after an embedding was replaced", base,
       [&](auto items, auto&) {
         auto copy = std::make_shared<Memory>(*items[12]);
         copy->Embedding = local(12);
         items[12] = copy;
         items.push_back(appended(100, 1, local)[0]);
         return items;
       },
       true},
      {"appended after a removal", base,
       [&](auto items, auto&) {
         items.erase(items.begin() + 20);
         items.push_back(appended(100, 1, local)[0]);
         return items;
       },
       true},
      {"reordered", base, [&](auto items, auto&) { return std::swap(items[1], items[2]), items; }, true},
      {"shorter", base, [&](auto items, auto&) { return items.pop_back(), items; }, true},
      {"appended of another length that becomes the most",
       {base[0], base[1]},
       [&](auto items, auto&) {
         for (std::int64_t id = 100; id < 103; ++id) items.push_back(shareMemory(recordOf(id, "two", {0.25f, 1.0f})));
         return items;
       },
       false},
  };
  for (const auto& c : cases) {
    const auto previous = makeRecallIndex(c.start);
    const auto items = c.change(c.start, *previous);
    const auto got = extendRecallIndex(*previous, items);
    const auto want = makeRecallIndex(items);
    EXPECT_EQ(want->Columns.empty(), !c.columns) << c.what;
    expectSameIndex(*got, *want, c.what);
    // The same again from the index just made, as the next append's recall does.
    auto more = items;
    more.push_back(appended(200, 2, local)[0]);
    expectSameIndex(*extendRecallIndex(*got, more), *makeRecallIndex(more), std::string(c.what) + ", then one more");
  }
}

// A list keeps its index through an append, as the index of the records before, and through a change of
// a record appended after it; any other change drops it.
TEST(RecallIndex, AListKeepsItsIndexThroughAppendsAndDropsItOnAnyOtherChange) {
  MemoryList::Items items;
  for (std::int64_t id = 1; id <= 3; ++id) items.push_back(shareMemory(recordOf(id, "memory", localEmbed("boat"))));
  const auto later = shareMemory(recordOf(9, "later", localEmbed("storm")));
  auto segment = [](Memory& m) { m.SegmentSize = 4; };
  struct Case {
    const char* what;
    std::function<void(MemoryList&)> change;
    bool kept;
  };
  const Case cases[] = {
      {"an append", [&](MemoryList& l) { l.push_back(later); }, true},
      {"two appends, the second changed",
       [&](MemoryList& l) { l.push_back(later), l.push_back(later), l.change(4, segment); }, true},
      {"a mark", [&](MemoryList& l) { l.changeKeepingIndex(1, [](Memory& m) { ++m.Recalled; }), l.push_back(later); },
       true},
      {"a change of an indexed record", [&](MemoryList& l) { l.push_back(later), l.change(2, segment); }, false},
      {"an edit", [&](MemoryList& l) { l.edit().push_back(later); }, false},
      {"a removal", [&](MemoryList& l) { l.edit().pop_back(); }, false},
  };
  for (const auto& c : cases) {
    MemoryList list(items);
    const auto index = makeRecallIndex(list.items());
    list.keepIndex(index);
    ASSERT_EQ(list.index(), index);
    const MemoryList copy = list;  // a save's copy: a change of the list leaves it as it was
    c.change(list);
    EXPECT_EQ(list.lastIndex(), c.kept ? index : nullptr) << c.what;
    EXPECT_EQ(list.index(), nullptr) << c.what;
    EXPECT_EQ(copy.index(), index) << c.what;
    EXPECT_EQ(copy.size(), 3u) << c.what;
  }
}

}  // namespace
}  // namespace corvane::memory
