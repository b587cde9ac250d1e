#include "program/memory/recall_index.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace corvane::memory {
namespace {

// The lanes of dot(): a row's eight running sums, lane j taking the columns d with d % 8 == j in order.
constexpr std::size_t kLanes = 8;

// Four floats in one vector register (GCC's vector extension): SSE2, on any x86-64, works them out as
// four separate products and sums, each rounded as the scalar one is.
using Four = float __attribute__((vector_size(16)));

Four loadFour(const float* at) {
  Four v;
  __builtin_memcpy(&v, at, sizeof v);
  return v;
}

void storeFour(float* at, const Four& v) { __builtin_memcpy(at, &v, sizeof v); }

// Keeps the rows by column as well. A zero's product adds nothing to a running sum (which starts at +0
// and so is never -0), so a pass by columns may leave out the query's zero columns; but zero times an
// infinity is not zero, so rows with a number that is not finite keep no columns.
void keepColumns(RecallIndex& index) {
  const std::size_t n = index.size();
  const std::size_t dims = index.Dims;
  if (dims == 0 || dims % kLanes != 0 || n == 0) return;
  for (float x : index.Vectors)
    if (!std::isfinite(x)) return;
  index.Columns.resize(n * dims);
  // Sixteen rows at a time, so that each column's writes fill whole cache lines.
  constexpr std::size_t kBlock = 16;
  for (std::size_t first = 0; first < n; first += kBlock) {
    const std::size_t end = std::min(n, first + kBlock);
    for (std::size_t d = 0; d < dims; ++d)
      for (std::size_t i = first; i < end; ++i) index.Columns[d * n + i] = index.Vectors[i * dims + d];
  }
}

}  // namespace

std::shared_ptr<const RecallIndex> makeRecallIndex(const MemoryList::Items& items) {
  auto index = std::make_shared<RecallIndex>();
  const std::size_t n = items.size();
  std::map<std::size_t, std::size_t> lengths;  // a list has one length, two while a model switch runs
  for (const auto& m : items) ++lengths[m->Embedding.size()];
  std::size_t most = 0;
  for (const auto& [length, count] : lengths)
    if (count > most) index->Dims = length, most = count;

  index->Records = items;
  index->Vectors.assign(n * index->Dims, 0.0f);
  index->Lengths.reserve(n);
  index->Times.reserve(n);
  index->Importance.reserve(n);
  index->Thought.reserve(n);
  index->WordStart.reserve(n + 1);
  index->LastRecall = std::make_unique<std::atomic<corvane::Time>[]>(n);
  index->WordStart.push_back(0);
  for (std::size_t i = 0; i < n; ++i) {
    const Memory& m = *items[i];
    if (m.Embedding.size() == index->Dims)
      std::copy(m.Embedding.begin(), m.Embedding.end(), index->Vectors.begin() + static_cast<std::ptrdiff_t>(i * index->Dims));
    index->Lengths.push_back(static_cast<std::uint32_t>(m.Embedding.size()));
    index->Times.push_back(m.Time);
    index->Importance.push_back(m.Importance);
    index->Thought.push_back(m.Content.starts_with("I thought:") ? 1 : 0);
    if (!m.Words.empty() || (m.Content.empty() && m.Tags.empty())) {
      index->Words.insert(index->Words.end(), m.Words.begin(), m.Words.end());
    } else {  // a record nobody indexed
      Memory indexed;
      indexed.Content = m.Content;
      indexed.Tags = m.Tags;
      indexWords(indexed);
      index->Words.insert(index->Words.end(), indexed.Words.begin(), indexed.Words.end());
    }
    index->WordStart.push_back(static_cast<std::uint32_t>(index->Words.size()));
    index->LastRecall[i].store(m.LastRecall, std::memory_order_relaxed);
  }
  keepColumns(*index);
  return index;
}

bool RecallIndex::dotsByColumns(std::span<const float> query, std::span<float> out) const {
  const std::size_t n = size();
  if (Columns.empty() || query.size() != Dims || out.size() != n) return false;
  // The columns pay when at most a quarter of the query's numbers are not zero. A query number that is
  // not finite makes every product of its column count, so such a query takes the rows.
  std::size_t nonZero = 0;
  for (float q : query) {
    if (!std::isfinite(q)) return false;
    nonZero += q != 0 ? 1 : 0;
  }
  if (nonZero * 4 > Dims) return false;
  // Lane j of every row side by side, so that a column adds to four rows at a time.
  std::vector<float> lanes(kLanes * n, 0.0f);
  const std::size_t four = n - n % 4;
  for (std::size_t d = 0; d < Dims; ++d) {  // in column order, so each lane adds as dot() does
    const float q = query[d];
    if (q == 0) continue;
    float* lane = lanes.data() + (d % kLanes) * n;
    const float* column = Columns.data() + d * n;
    const Four qs = {q, q, q, q};
    std::size_t i = 0;
    for (; i < four; i += 4) storeFour(lane + i, loadFour(lane + i) + qs * loadFour(column + i));
    for (; i < n; ++i) lane[i] += q * column[i];
  }
  for (std::size_t i = 0; i < n; ++i) {
    float s = 0;
    for (std::size_t j = 0; j < kLanes; ++j) s += lanes[j * n + i];
    out[i] = s;
  }
  return true;
}

}  // namespace corvane::memory
