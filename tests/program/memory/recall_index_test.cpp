// The recall index's pass by columns: the very bits of dot() over each row, or no answer.
#include "program/memory/recall_index.h"

#include <gtest/gtest.h>

#include <bit>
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

}  // namespace
}  // namespace corvane::memory
