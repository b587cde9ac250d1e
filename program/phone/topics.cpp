/*
 * Draws a topic by weight and remembers the draw, so the next ones for the same person and
 * conversation differ. Each row's weight is its base times ten plus a bonus from the person's
 * traits, and rows drawn recently get zero. Both the preview of the weights and the draw go
 * through weightsLocked, so they agree. The memory is one map under one mutex, keyed by person and
 * conversation, and the forget functions clear it by either half of that key.
 */
#include "program/phone/topics.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "program/base/program.h"
#include "program/base/random.h"
#include "program/persona/traits.h"

namespace corvane::phone {
namespace {

struct Row {
  std::string_view text;
  int weight;
};

// The position of a row is its identity: bonus switches on it and the recent draws store it, so
// moving or inserting a row means changing the cases in bonus too.
constexpr Row kRows[kTextTopics] = {
    {"something from their day: work, an errand, someone they ran into, what they're doing right now", 4},
    {"a plan or an invitation for later: somewhere they like, something to do together", 3},
    {"following up on something they did or talked about with the player before (one of their memories)", 3},
    {"something about the player: a tease, a compliment, a question about what the player's been up to", 3},
    {"a favour, a problem, or advice they need", 2},
    {"gossip about someone they both know, or someone in their life", 2},
    {"how they feel about the player and them (what their traits make of it)", 2},
    {"a funny or weird thing they just saw or that happened to them", 2},
    {"something they're looking forward to or worried about (their plans, their money, their family)", 2},
    {"just checking in, in their own way", 1},
    {"something in the city or on the news, only because it affects them personally", 1},
};

// The recent rows by "key|conversation", oldest first, at most four.
struct Recent {
  std::mutex mutex;  // guards rows
  std::map<std::string, std::vector<int>, std::less<>> rows;
};
// A part of the program: never saved, so a restart forgets it.
Recent& recent() { return part<Recent>(); }

int positive(std::int64_t v) { return v > 0 ? static_cast<int>(v) : 0; }

// Trait points are scaled down before they count: party_loving 50 and extroverted 30 add 5 + 3 to
// row 1, making 30 into 38. Negative traits add nothing, except in row 10, where
// social_media_obsessed at -60 takes 3 off the base of 10 and positive values change nothing.
int bonus(std::size_t row, const persona::TraitMap& t) {
  auto v = [&](std::string_view k) { return persona::traitValue(t, k); };
  switch (row) {
    case 1: return positive(v("party_loving") / 10) + positive(v("extroverted") / 10);
    case 3:
    case 6: return positive(v("romantic") / 10) + positive(v("affectionate") / 10) + positive(v("flirtatious") / 10);
    case 4: return positive(v("opportunistic") / 10);
    case 5: return positive(v("judgmental") / 10) + positive(v("talkative") / 10);
    case 10: return -positive(-v("social_media_obsessed") / 20);
    default: return 0;
  }
}

// The caller holds the mutex, because recentRows may refer straight into the shared map.
std::array<int, kTextTopics> weightsLocked(const std::vector<int>& recentRows, const npcs::NPC& npc) {
  const persona::TraitMap traits = persona::traitsOf(npc);
  std::array<int, kTextTopics> out{};
  for (std::size_t i = 0; i < kTextTopics; ++i) {
    if (std::find(recentRows.begin(), recentRows.end(), static_cast<int>(i)) != recentRows.end()) continue;
    int w = kRows[i].weight * 10 + bonus(i, traits);
    // At least 1, so that a penalty can make a row rare but not impossible; zero is kept for
    // recent rows.
    out[i] = w <= 0 ? 1 : w;
  }
  return out;
}

std::string conversationKey(std::string_view conversation, const npcs::NPC& npc) {
  return npc.Key + "|" + std::string(conversation);
}

}  // namespace

std::string_view textTopic(std::size_t row) { return row < kTextTopics ? kRows[row].text : std::string_view(); }

std::array<int, kTextTopics> textTopicWeights(std::string_view conversation, const npcs::NPC& npc) {
  auto& r = recent();
  std::lock_guard lock(r.mutex);
  // Looked up with find, so that asking for weights creates no entry for topicConversations to
  // count.
  auto it = r.rows.find(conversationKey(conversation, npc));
  return weightsLocked(it == r.rows.end() ? std::vector<int>{} : it->second, npc);
}

std::string pickTextTopic(std::string_view conversation, const npcs::NPC& npc) {
  auto& r = recent();
  std::lock_guard lock(r.mutex);
  // The lock is held from here until the draw is recorded, so two tasks can't draw the same topic
  // from the same history.
  std::vector<int>& rows = r.rows[conversationKey(conversation, npc)];
  const auto weights = weightsLocked(rows, npc);
  int sum = 0;
  for (int w : weights) sum += w;
  std::size_t chosen = 0;
  if (sum > 0) {
    auto left = static_cast<int>(randomBelow(static_cast<std::uint64_t>(sum)));
    for (std::size_t i = 0; i < kTextTopics; ++i) {
      // Walks the weights as adjacent ranges: with 40 and 30 first, a draw of 45 passes row 0,
      // leaves 5 and lands in row 1. A row of weight 0 can't be hit.
      if (left < weights[i]) {
        chosen = i;
        break;
      }
      left -= weights[i];
    }
  }
  rows.push_back(static_cast<int>(chosen));
  if (rows.size() > 4) rows.erase(rows.begin(), rows.end() - 4);
  return std::string(kRows[chosen].text);
}

void forgetTopicsOf(std::string_view conversation) {
  auto& r = recent();
  std::lock_guard lock(r.mutex);
  // The separator is part of the match, so only a whole conversation name fits, not the end of a
  // longer one.
  const std::string suffix = "|" + std::string(conversation);
  std::erase_if(r.rows, [&](const auto& entry) { return entry.first.ends_with(suffix); });
}

void forgetTopicsFor(std::string_view key) {
  auto& r = recent();
  std::lock_guard lock(r.mutex);
  const std::string prefix = std::string(key) + "|";
  std::erase_if(r.rows, [&](const auto& entry) { return entry.first.starts_with(prefix); });
}

std::size_t topicConversations() {
  auto& r = recent();
  std::lock_guard lock(r.mutex);
  return r.rows.size();
}

}  // namespace corvane::phone
