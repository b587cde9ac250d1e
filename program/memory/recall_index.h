#pragma once
// What recall reads of one person's memories, laid out for a pass over all of them: the embeddings in
// one flat array, and beside them the fields of the score that a recall's marks leave as they are.
// Made by recall from a copy of the list, kept by the list (MemoryList::index) until a change drops it;
// after memories were only appended, the next one is made from it and the new records.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "program/base/timestamp.h"
#include "program/memory/memory_store.h"

namespace corvane::memory {

struct RecallIndex {
  // The records, in the list's order: the fields read only for a few (content, actors, place, mood)
  // and for the answer. Their Recalled and LastRecall may be older than the list's.
  std::vector<MemoryRef> Records;
  // The length of the rows in Vectors: the length most embeddings of the list have.
  std::size_t Dims = 0;
  // Row i holds Records[i]'s embedding as stored when it has Dims numbers, else zeros.
  std::vector<float> Vectors;
  // The same rows by column: column d of every row at [d * size(), (d + 1) * size()). Empty when a
  // row has a number that is not finite or the length is not a multiple of 8 (see dotsByColumns).
  std::vector<float> Columns;
  std::vector<std::uint32_t> Lengths;  // each record's embedding length
  std::vector<corvane::Time> Times;
  std::vector<double> Importance;
  std::vector<std::uint8_t> Thought;  // the content begins with "I thought:"
  // The word hashes of record i (indexWords): Words[WordStart[i], WordStart[i + 1]).
  std::vector<std::uint32_t> WordStart;
  std::vector<std::uint64_t> Words;
  // Each record's LastRecall, which a recall's marks change under the memory lock while other recalls
  // read it without the lock: a moment old is good enough for them.
  std::unique_ptr<std::atomic<corvane::Time>[]> LastRecall;

  std::size_t size() const { return Records.size(); }
  std::span<const float> row(std::size_t i) const { return {Vectors.data() + i * Dims, Dims}; }
  std::span<const std::uint64_t> words(std::size_t i) const {
    return {Words.data() + WordStart[i], Words.data() + WordStart[i + 1]};
  }
  // When the index keeps columns and the query (of Dims numbers) has few that are not zero (the built-in
  // embedder's): sets out[i] (of size()) to dot(query, row(i)) for every row, to the same bits, reading
  // only the query's columns that are not zero, and answers true. Else answers false, out as it was.
  bool dotsByColumns(std::span<const float> query, std::span<float> out) const;
};

// The index of a list's items; reads only records, so the caller needs no lock for it.
std::shared_ptr<const RecallIndex> makeRecallIndex(const MemoryList::Items& items);
// The same index, made from previous (an index of the first of the items) when items are its records
// with others appended: its rows, columns and fields copied whole, then the new records' entries, so
// that the cost is a copy rather than a pass over every record. A record of previous's rows may be a
// copy with other marks (Recalled, LastRecall) when previous holds its LastRecall as the copy does.
// Anything else (a record removed, reordered or changed, or new records whose length changes Dims) is
// made from every record. Either way it answers what makeRecallIndex(items) answers, to the bits.
std::shared_ptr<const RecallIndex> extendRecallIndex(const RecallIndex& previous, const MemoryList::Items& items);

}  // namespace corvane::memory
