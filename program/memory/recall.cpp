#include "program/memory/recall.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <set>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/gamedata/data.h"
#include "program/link/snapshot.h"
#include "program/memory/embeddings.h"
#include "program/memory/memory_store.h"
#include "program/memory/recall_index.h"
#include "program/npcs/npcstore.h"
#include "program/templates/actors.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/prompts.h"

namespace corvane::memory {
namespace {

double round3(double v) { return std::round(v * 1000) / 1000; }  // halves away from zero

double secondsSince(SystemTime now, const corvane::Time& t) {
  return std::chrono::duration<double>(now - t.at()).count();
}

std::string rewriteQuery(std::string_view id, const std::string& query) {
  const std::string name = npcs::npcName(id);
  Json vars = {{"name", name}, {"trigger", query}, {"recent", portOf<templates::DialoguePort>()->heardBy(id, 4)}};
  auto prompt = templates::renderPrompt("memory_query", vars);
  // Recalls feed the dialogue's prompts: the program's stop ends the rewrite as it ends their calls.
  auto answer = ai::chatMin("meta", {ai::Msg{"user", prompt}}, name, 0, Program::current().stopToken());
  if (!answer) return query;
  auto trimmed = std::string(trimSpace(*answer));
  return trimmed.empty() ? query : trimmed + " " + query;
}

// Whether text holds needle (lower case) in any case of ASCII letters; no copy of the text.
bool containsFolded(std::string_view text, std::string_view needle) {
  if (needle.empty() || needle.size() > text.size()) return needle.empty();
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < needle.size() && fold(text[at + i]) == needle[i]) ++i;
    if (i == needle.size()) return true;
  }
  return false;
}

bool equalFolded(std::string_view a, std::string_view lowered) {
  if (a.size() != lowered.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    if (c != lowered[i]) return false;
  }
  return true;
}

}  // namespace

std::string humanAgo(const corvane::Time& t) {
  auto elapsed = clock().now() - t.at();
  auto minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
  if (elapsed < std::chrono::minutes(2)) return "just now";
  if (elapsed < std::chrono::hours(1)) return fmt::format("{} minutes ago", minutes);
  auto hours = minutes / 60;
  if (hours < 48) return fmt::format("{} hours ago", hours);
  return fmt::format("{} days ago", hours / 24);
}

std::vector<Recalled> recallExplain(std::string_view id, std::string query, int n, bool explain) {
  if (n < 1) n = 5;
  const std::string owner = ownerKey(id);     // the NPC store lock before the memory lock, never inside it
  std::shared_ptr<const RecallIndex> index;   // holds the records: scored outside the lock
  MemoryList copied;                          // the list, when it has no index yet
  std::shared_ptr<const RecallIndex> before;  // then the index of its first records, if it kept one
  {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    auto it = store.table.find(owner);
    if (it == store.table.end()) return {};
    index = it->second.index();
    if (!index) copied = it->second, before = it->second.lastIndex();
  }
  if (!index) {
    if (copied.empty()) return {};
    // Outside the lock: it copies every row, and reads every embedding when the list changed otherwise.
    index = before ? extendRecallIndex(*before, copied.items()) : makeRecallIndex(copied.items());
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    auto it = store.table.find(owner);
    if (it != store.table.end() && !it->second.index() && it->second.sameItems(copied)) it->second.keepIndex(index);
  }
  before.reset();  // where the list held the last index alone, it is freed here, outside the lock
  copied = {};
  auto config = C();
  if (config->MemorySearchQuery && !explain && !query.empty() && ai::roleUsable("meta"))
    query = rewriteQuery(id, query);

  std::set<std::string, std::less<>> present;
  std::string here;
  if (auto world = currentWorld()) {
    present.insert(lowerAscii(npcs::playerName()));
    for (const auto& p : templates::nearbyList(id, config->HearingRadius)) {
      auto name = templates::jGet(p, "name");
      if (name.kind() == templates::Value::Kind::String && !name.asString().empty())
        present.insert(lowerAscii(name.asString()));
    }
    here = describeLocation(world->PlayerState.Interior != 0, world->PlayerState.X, world->PlayerState.Y);
  }
  const std::string mood = lowerAscii(npcs::readNPC(owner, [](const npcs::NPC& n) { return n.Mood; }));
  // The query's embedding ends with the program's stop, as the rewrite does: recalls feed the replies.
  auto [queryVector, model] = embedText(query, Program::current().stopToken());
  const std::span<const float> queryRow(queryVector);
  // The distinct word hashes of the query, sorted: a handful, searched for every word of every memory.
  std::vector<std::uint64_t> queryWords = wordHashes(query);
  std::sort(queryWords.begin(), queryWords.end());
  queryWords.erase(std::unique(queryWords.begin(), queryWords.end()), queryWords.end());
  // One bit for each query word's low six bits: most words of a memory miss it and need no search.
  std::uint64_t queryBits = 0;
  for (auto h : queryWords) queryBits |= std::uint64_t{1} << (h & 63);
  std::vector<float> localQuery;
  const auto w = config->MemWeights;
  const double days = decayDays();
  const auto now = clock().now();

  // The semantic part of every memory first: by the index's columns for a query with few numbers that
  // are not zero, else by its rows; then the rest of the score.
  std::vector<float> dots(index->size(), 0.0f);
  if (!query.empty()) {
    const bool rows = queryVector.size() == index->Dims;
    if (rows && !index->dotsByColumns(queryRow, dots))
      for (std::size_t i = 0; i < index->size(); ++i) dots[i] = dot(queryRow, index->row(i));
    for (std::size_t i = 0; i < index->size(); ++i) {
      const std::size_t length = index->Lengths[i];
      if (rows && length == index->Dims) continue;
      if (queryVector.size() == length) {
        dots[i] = dot(queryVector, index->Records[i]->Embedding);
      } else {
        if (localQuery.empty()) localQuery = localEmbed(query);
        dots[i] = dot(localEmbed(index->Records[i]->Content), localQuery);
      }
    }
  }

  // A memory whose score cannot beat the n-th best of those before it is left out of the sort unscored:
  // the partial sort below only ever takes in a memory that beats the worst of the best n so far, so
  // leaving such a memory out changes neither what it returns nor the order of equal scores. So is one
  // whose score cannot reach the least relevance. The bound takes every part but the semantic and the
  // keyword ones at its most (the effective importance at the importance); it holds for weights of 0 or
  // more and for times that are not ahead of now.
  const bool bounded =
      w.Semantic >= 0 && w.Temporal >= 0 && w.Actor >= 0 && w.Emotional >= 0 && w.Location >= 0 && w.Keyword >= 0;
  const double otherParts =
      w.Temporal + (present.empty() ? 0 : w.Actor) + (mood.empty() ? 0 : w.Emotional) + (here.empty() ? 0 : w.Location);
  const double keywordMost = queryWords.empty() ? 0 : w.Keyword;
  const double leastRelevance = config->MemMinRelevance;
  const corvane::Time nowTime(now);
  const auto best = static_cast<std::size_t>(n);
  std::priority_queue<double, std::vector<double>, std::greater<>> bestRounded;  // the best n so far
  bool nan = false;

  struct Scored {
    std::size_t index;
    double score, rounded, semantic, temporal, actor, emotional, location, keyword, eff;
  };
  std::vector<Scored> scored;
  for (std::size_t i = 0; i < index->size(); ++i) {
    const double semantic = query.empty() ? 0 : std::max(0.0, static_cast<double>(dots[i]));
    const corvane::Time time = index->Times[i];
    const corvane::Time lastRecall = index->LastRecall[i].load(std::memory_order_relaxed);
    if (!explain && index->Thought[i] && secondsSince(now, time) < 900) continue;
    const bool outOfTime = !bounded || time > nowTime || lastRecall > nowTime;
    if (!outOfTime && !nan && bestRounded.size() == best) {
      // The bound below with the keyword part at its most and no penalty: no smaller, and cheap enough
      // to leave most memories out before their words are looked at.
      const double most =
          (0.4 * std::max(index->Importance[i], 0.0) + 0.6) * (semantic * w.Semantic + otherParts + keywordMost);
      if (most * (1 + 1e-9) + 1e-12 <= bestRounded.top()) continue;
    }
    const bool penalised = !explain && !lastRecall.isZero() && secondsSince(now, lastRecall) < 1200 && semantic < 0.55;
    double keyword = 0;
    if (!queryWords.empty()) {
      int hits = 0;
      for (auto h : index->words(i))
        if ((queryBits >> (h & 63)) & 1) hits += std::binary_search(queryWords.begin(), queryWords.end(), h) ? 1 : 0;
      keyword = std::min(1.0, hits / std::max(3.0, queryWords.size() / 2.0));
    }
    if (!outOfTime) {
      double most = (0.4 * std::max(index->Importance[i], 0.0) + 0.6) *
                    (semantic * w.Semantic + otherParts + keyword * w.Keyword);
      if (penalised) most *= 0.3;
      most = most * (1 + 1e-9) + 1e-12;  // a margin for the sums' rounding
      if (!explain && most < leastRelevance) continue;
      if (!nan && bestRounded.size() == best && most <= bestRounded.top()) continue;
    }
    double temporal = std::exp(-secondsSince(now, time) / 3600 / 72);
    double actor = 0;
    if (!present.empty()) {
      const Memory& m = *index->Records[i];
      for (const auto& a : m.Actors)
        for (const auto& p : present)
          if (equalFolded(a, p)) actor = 1;
      if (actor == 0)
        for (const auto& p : present)
          if (!p.empty() && containsFolded(m.Content, p)) actor = 0.7;
    }
    double emotional = !mood.empty() && mood == index->Records[i]->Emotion ? 1 : 0;
    double location = !here.empty() && here == index->Records[i]->Location ? 1 : 0;
    const double eff = effectiveImportance(index->Importance[i], time, lastRecall, now, days);
    double score = (0.4 * eff + 0.6) * (semantic * w.Semantic + temporal * w.Temporal + actor * w.Actor +
                                        emotional * w.Emotional + location * w.Location + keyword * w.Keyword);
    if (penalised) score *= 0.3;  // recalled less than 20 minutes ago and not a close fit
    if (!explain && ((!query.empty() && semantic < config->MemSimilarityThreshold) || score < leastRelevance)) continue;
    const double rounded = round3(score);
    nan = nan || std::isnan(rounded);
    // Only a memory that enters the best n so far goes to the sort: the sort passes over the others just
    // the same, and a list of every fit memory (most of them, with dense vectors) costs a growing copy.
    bool enters = nan;
    if (bestRounded.size() < best) bestRounded.push(rounded), enters = true;
    else if (rounded > bestRounded.top()) bestRounded.pop(), bestRounded.push(rounded), enters = true;
    if (enters) scored.push_back({i, score, rounded, semantic, temporal, actor, emotional, location, keyword, eff});
  }
  const auto keep = std::min(scored.size(), best);
  std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(keep), scored.end(),
                    [](const Scored& a, const Scored& b) { return a.rounded > b.rounded; });
  std::vector<Recalled> out;
  out.reserve(keep);
  for (std::size_t k = 0; k < keep; ++k) {
    const Scored& s = scored[k];
    const Memory& m = *index->Records[s.index];
    out.push_back({m.ID,
                   m.Content,
                   m.Emotion,
                   m.Importance,
                   humanAgo(m.Time),
                   m.Time,
                   s.rounded,
                   {{"semantic", round3(s.semantic)},
                    {"temporal", round3(s.temporal)},
                    {"keyword", round3(s.keyword)},
                    {"actor", s.actor},
                    {"emotional", s.emotional},
                    {"location", s.location},
                    {"importance", round3(s.eff)}},
                   m.Source});
  }
  if (!explain && !out.empty()) {
    auto mark = [&](Memory& changed) {
      ++changed.Recalled;
      changed.LastRecall = corvane::Time(now);
    };
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    auto it = store.table.find(owner);
    if (it != store.table.end() && it->second.lastIndex() == index) {
      // The list's first rows are as the index was made (later ones only appended): mark by row, and in
      // the index too.
      for (std::size_t k = 0; k < keep; ++k) {
        it->second.changeKeepingIndex(scored[k].index, mark);
        index->LastRecall[scored[k].index].store(corvane::Time(now), std::memory_order_relaxed);
      }
    } else if (it != store.table.end()) {
      for (const auto& r : out)
        for (auto& m : it->second.edit())
          if (m->ID == r.ID) {
            changeMemory(m, mark);
            break;
          }
    }
  }
  return out;
}

std::vector<Recalled> latelyFor(std::string_view id, const std::vector<Recalled>& recalled, int n) {
  if (n <= 0) return {};
  const std::string owner = ownerKey(id);
  std::unordered_set<std::int64_t> skip;
  for (const auto& r : recalled) skip.insert(r.ID);
  const auto now = clock().now();
  std::vector<Memory> picked;
  {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    auto it = store.table.find(owner);
    if (it == store.table.end()) return {};
    for (const auto& ref : it->second) {
      const Memory& m = *ref;
      if (skip.contains(m.ID) || secondsSince(now, m.Time) > 21600 || m.Content.starts_with("I thought:")) continue;
      if (std::find_if(m.Tags.begin(), m.Tags.end(),
                       [](const std::string& t) { return t == "thought" || t == "hot_word"; }) != m.Tags.end())
        continue;
      if (m.Source != "segment" && m.Source != "death" && m.Importance < 0.6) continue;
      picked.push_back(m);
      picked.back().Embedding.clear();
    }
  }
  std::stable_sort(picked.begin(), picked.end(), [](const Memory& a, const Memory& b) { return a.Time > b.Time; });
  if (picked.size() > static_cast<std::size_t>(n)) picked.resize(static_cast<std::size_t>(n));
  std::vector<Recalled> out;
  for (auto it = picked.rbegin(); it != picked.rend(); ++it)
    out.push_back({it->ID,
                   truncate(it->Content, 200),
                   it->Emotion,
                   it->Importance,
                   humanAgo(it->Time),
                   it->Time,
                   0,
                   {},
                   it->Source});
  return out;
}

}  // namespace corvane::memory
