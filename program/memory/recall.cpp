#include "program/memory/recall.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "program/ai/llm.h"
#include "program/ai/roles.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/gamedata/data.h"
#include "program/link/snapshot.h"
#include "program/memory/embeddings.h"
#include "program/memory/memory_store.h"
#include "program/npcs/npcstore.h"
#include "program/templates/actors.h"
#include "program/templates/catalogue_points.h"
#include "program/templates/prompts.h"

namespace corvane::memory {
namespace {

double round3(double v) { return std::round(v * 1000) / 1000; }  // halves away from zero

double secondsSince(SystemTime now, const corvane::Time& t) {
  return std::chrono::duration<double>(now - t.at()).count();
}

std::string rewriteQuery(std::string_view id, const std::string& query) {
  const std::string name = npcs::npcName(id);
  Json vars = {{"name", name}, {"trigger", query}, {"recent", templates::cataloguePoints().heardBy(id, 4)}};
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
  const std::string owner = ownerKey(id);  // the NPC store lock before the memory lock, never inside it
  MemoryList memories;  // the records themselves never change: scored outside the lock
  {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    auto it = store.table.find(owner);
    if (it != store.table.end()) memories = it->second;
  }
  if (memories.empty()) return {};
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
  std::unordered_set<std::uint64_t> querySet;
  for (auto h : wordHashes(query)) querySet.insert(h);
  std::vector<float> localQuery;
  const auto w = config->MemWeights;
  const double days = decayDays();
  const auto now = clock().now();

  // Scores for every memory first; records (ages, parts) only for the few returned.
  struct Scored {
    std::size_t index;
    double score, rounded, semantic, temporal, actor, emotional, location, keyword, eff;
  };
  std::vector<Scored> scored;
  scored.reserve(memories.size());
  for (std::size_t i = 0; i < memories.size(); ++i) {
    const Memory& m = *memories[i];
    double semantic = 0;
    if (!query.empty()) {
      if (queryVector.size() == m.Embedding.size()) {
        semantic = dot(queryVector, m.Embedding);
      } else {
        if (localQuery.empty()) localQuery = localEmbed(query);
        semantic = dot(localEmbed(m.Content), localQuery);
      }
      semantic = std::max(0.0, semantic);
    }
    double temporal = std::exp(-secondsSince(now, m.Time) / 3600 / 72);
    double actor = 0;
    for (const auto& a : m.Actors)
      for (const auto& p : present)
        if (equalFolded(a, p)) actor = 1;
    if (actor == 0)
      for (const auto& p : present)
        if (!p.empty() && containsFolded(m.Content, p)) actor = 0.7;
    double emotional = !mood.empty() && mood == m.Emotion ? 1 : 0;
    double location = !here.empty() && here == m.Location ? 1 : 0;
    double keyword = 0;
    if (!querySet.empty()) {
      int hits = 0;
      if (!m.Words.empty() || (m.Content.empty() && m.Tags.empty())) {
        for (auto h : m.Words) hits += querySet.contains(h) ? 1 : 0;
      } else {  // a record nobody indexed
        Memory indexed;
        indexed.Content = m.Content;
        indexed.Tags = m.Tags;
        indexWords(indexed);
        for (auto h : indexed.Words) hits += querySet.contains(h) ? 1 : 0;
      }
      keyword = std::min(1.0, hits / std::max(3.0, querySet.size() / 2.0));
    }
    const double eff = effectiveImportance(m, now, days);
    double score = (0.4 * eff + 0.6) * (semantic * w.Semantic + temporal * w.Temporal + actor * w.Actor +
                                        emotional * w.Emotional + location * w.Location + keyword * w.Keyword);
    if (!explain) {
      if (!m.LastRecall.isZero() && secondsSince(now, m.LastRecall) < 1200 && semantic < 0.55) score *= 0.3;
      if (m.Content.starts_with("I thought:") && secondsSince(now, m.Time) < 900) continue;
      if ((!query.empty() && semantic < config->MemSimilarityThreshold) || score < config->MemMinRelevance) continue;
    }
    scored.push_back({i, score, round3(score), semantic, temporal, actor, emotional, location, keyword, eff});
  }
  const auto keep = std::min(scored.size(), static_cast<std::size_t>(n));
  std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(keep), scored.end(),
                    [](const Scored& a, const Scored& b) { return a.rounded > b.rounded; });
  std::vector<Recalled> out;
  out.reserve(keep);
  for (std::size_t k = 0; k < keep; ++k) {
    const Scored& s = scored[k];
    const Memory& m = *memories[s.index];
    out.push_back({m.ID, m.Content, m.Emotion, m.Importance, humanAgo(m.Time), m.Time, s.rounded,
                   {{"semantic", round3(s.semantic)}, {"temporal", round3(s.temporal)}, {"keyword", round3(s.keyword)},
                    {"actor", s.actor}, {"emotional", s.emotional}, {"location", s.location},
                    {"importance", round3(s.eff)}},
                   m.Source});
  }
  if (!explain && !out.empty()) {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    auto it = store.table.find(owner);
    if (it != store.table.end())
      for (const auto& r : out)
        for (auto& m : it->second.edit())
          if (m->ID == r.ID) {
            changeMemory(m, [&](Memory& changed) {
              ++changed.Recalled;
              changed.LastRecall = corvane::Time(now);
            });
            break;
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
      if (std::find_if(m.Tags.begin(), m.Tags.end(), [](const std::string& t) { return t == "thought" || t == "hot_word"; }) !=
          m.Tags.end())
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
    out.push_back({it->ID, truncate(it->Content, 200), it->Emotion, it->Importance, humanAgo(it->Time), it->Time, 0, {},
                   it->Source});
  return out;
}

}  // namespace corvane::memory
