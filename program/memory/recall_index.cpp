#include "program/memory/recall_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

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

// How many records have each embedding length: one length in a list, two while a model switch runs.
using LengthCounts = std::vector<std::pair<std::size_t, std::size_t>>;

void count(LengthCounts& counts, std::size_t length) {
  for (auto& [l, c] : counts)
    if (l == length) {
      ++c;
      return;
    }
  counts.emplace_back(length, 1);
}

// The length most records have; of lengths as common, the shortest.
std::size_t mostCommon(LengthCounts counts) {
  std::sort(counts.begin(), counts.end());
  std::size_t dims = 0, most = 0;
  for (const auto& [length, c] : counts)
    if (c > most) dims = length, most = c;
  return dims;
}

bool thought(const Memory& m) { return m.Content.starts_with("I thought:"); }

// The word hashes of m the index holds: its own, or for a record nobody indexed those of its content and
// tags, made in scratch.
std::span<const std::uint64_t> recordWords(const Memory& m, std::vector<std::uint64_t>& scratch) {
  if (!m.Words.empty() || (m.Content.empty() && m.Tags.empty())) return m.Words;
  Memory indexed;
  indexed.Content = m.Content;
  indexed.Tags = m.Tags;
  indexWords(indexed);
  scratch = std::move(indexed.Words);
  return scratch;
}

void reserveRows(RecallIndex& index, std::size_t n) {
  index.Vectors.reserve(n * index.Dims);
  index.Lengths.reserve(n);
  index.Times.reserve(n);
  index.Importance.reserve(n);
  index.Thought.reserve(n);
  index.WordStart.reserve(n + 1);
}

// Appends m's entries as row of index, whose Dims is set and whose LastRecall has room for it.
void appendRecord(RecallIndex& index, std::size_t row, const Memory& m) {
  if (m.Embedding.size() == index.Dims)
    index.Vectors.insert(index.Vectors.end(), m.Embedding.begin(), m.Embedding.end());
  else index.Vectors.insert(index.Vectors.end(), index.Dims, 0.0f);
  index.Lengths.push_back(static_cast<std::uint32_t>(m.Embedding.size()));
  index.Times.push_back(m.Time);
  index.Importance.push_back(m.Importance);
  index.Thought.push_back(thought(m) ? 1 : 0);
  std::vector<std::uint64_t> scratch;
  const auto words = recordWords(m, scratch);
  index.Words.insert(index.Words.end(), words.begin(), words.end());
  index.WordStart.push_back(static_cast<std::uint32_t>(index.Words.size()));
  index.LastRecall[row].store(m.LastRecall, std::memory_order_relaxed);
}

// Whether row i of index holds what m would give it: a copy of the record the row was made from, whose
// marks changed as the index's LastRecall did. Numbers compare by their bits, as the index keeps them.
bool holdsAsIs(const RecallIndex& index, std::size_t i, const Memory& m) {
  if (index.Lengths[i] != m.Embedding.size() || index.Times[i] != m.Time ||
      std::bit_cast<std::uint64_t>(index.Importance[i]) != std::bit_cast<std::uint64_t>(m.Importance) ||
      (index.Thought[i] != 0) != thought(m) || index.LastRecall[i].load(std::memory_order_relaxed) != m.LastRecall)
    return false;
  if (m.Embedding.size() == index.Dims && index.Dims > 0 &&
      std::memcmp(index.row(i).data(), m.Embedding.data(), index.Dims * sizeof(float)) != 0)
    return false;
  std::vector<std::uint64_t> scratch;
  const auto words = recordWords(m, scratch);
  const auto held = index.words(i);
  return std::equal(held.begin(), held.end(), words.begin(), words.end());
}

// The columns of index from those of previous (an index of its first rows, with columns) and its rows
// after them: each column's old part copied whole, then the new rows' numbers; none when a new row has
// a number that is not finite.
void extendColumns(RecallIndex& index, const RecallIndex& previous) {
  const std::size_t n = index.size();
  const std::size_t old = previous.size();
  const std::size_t dims = index.Dims;
  for (auto x = index.Vectors.begin() + static_cast<std::ptrdiff_t>(old * dims); x != index.Vectors.end(); ++x)
    if (!std::isfinite(*x)) return;
  index.Columns.reserve(n * dims);
  for (std::size_t d = 0; d < dims; ++d) {
    const auto column = previous.Columns.begin() + static_cast<std::ptrdiff_t>(d * old);
    index.Columns.insert(index.Columns.end(), column, column + static_cast<std::ptrdiff_t>(old));
    for (std::size_t i = old; i < n; ++i) index.Columns.push_back(index.Vectors[i * dims + d]);
  }
}

}  // namespace

std::shared_ptr<const RecallIndex> makeRecallIndex(const MemoryList::Items& items) {
  auto index = std::make_shared<RecallIndex>();
  const std::size_t n = items.size();
  LengthCounts lengths;
  for (const auto& m : items) count(lengths, m->Embedding.size());
  index->Dims = mostCommon(lengths);

  index->Records = items;
  reserveRows(*index, n);
  index->WordStart.push_back(0);
  index->LastRecall = std::make_unique<std::atomic<corvane::Time>[]>(n);
  for (std::size_t i = 0; i < n; ++i) appendRecord(*index, i, *items[i]);
  keepColumns(*index);
  return index;
}

std::shared_ptr<const RecallIndex> extendRecallIndex(const RecallIndex& previous, const MemoryList::Items& items) {
  const std::size_t old = previous.size();
  const std::size_t n = items.size();
  if (old == 0 || n < old) return makeRecallIndex(items);
  for (std::size_t i = 0; i < old; ++i)
    if (items[i] != previous.Records[i] && !holdsAsIs(previous, i, *items[i])) return makeRecallIndex(items);
  LengthCounts lengths;
  for (auto length : previous.Lengths) count(lengths, length);
  for (std::size_t i = old; i < n; ++i) count(lengths, items[i]->Embedding.size());
  const std::size_t dims = mostCommon(lengths);
  if (dims != previous.Dims) return makeRecallIndex(items);  // the new records made another length the most

  auto index = std::make_shared<RecallIndex>();
  index->Records = items;
  index->Dims = dims;
  reserveRows(*index, n);
  index->Vectors.insert(index->Vectors.end(), previous.Vectors.begin(), previous.Vectors.end());
  index->Lengths.insert(index->Lengths.end(), previous.Lengths.begin(), previous.Lengths.end());
  index->Times.insert(index->Times.end(), previous.Times.begin(), previous.Times.end());
  index->Importance.insert(index->Importance.end(), previous.Importance.begin(), previous.Importance.end());
  index->Thought.insert(index->Thought.end(), previous.Thought.begin(), previous.Thought.end());
  index->WordStart.insert(index->WordStart.end(), previous.WordStart.begin(), previous.WordStart.end());
  index->Words.insert(index->Words.end(), previous.Words.begin(), previous.Words.end());
  index->LastRecall = std::make_unique<std::atomic<corvane::Time>[]>(n);
  for (std::size_t i = 0; i < old; ++i)
    index->LastRecall[i].store(previous.LastRecall[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
  for (std::size_t i = old; i < n; ++i) appendRecord(*index, i, *items[i]);
  // Columns stay empty where previous has none: its rows keep the number that is not finite, or the
  // length that is not a multiple of the lanes.
  if (!previous.Columns.empty()) extendColumns(*index, previous);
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
