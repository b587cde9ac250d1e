#include "program/memory/recall_index.h"

#include <algorithm>
#include <map>

namespace corvane::memory {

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
  return index;
}

}  // namespace corvane::memory
