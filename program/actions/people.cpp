/*
 * Finds the person that some words mean, and judges from recent talk whether phone numbers may
 * come up. The search goes over the snapshot's people twice: first by stored name, then by sex and
 * police group with the distance to the player deciding. The talk check reads a person's history
 * from the newest line back and tests its lines against two phrase tables.
 */
#include "program/actions/people.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

#include "common/joaat.h"
#include "program/actions/words.h"
#include "program/base/clock.h"
#include "program/base/text.h"
#include "program/dialogue/phone_guard.h"
#include "program/npcs/npcstore.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;

// Entries here and in the next table must be lower case, because the line is lowered before it is
// compared.
constexpr WordPhrase kNumberWords[] = {
    {"number"},    {"numbers"},  {"digits"},    {"phone"},   {"cell"},     {"contact"},
    {"text me"},   {"text you"}, {"hit me up"}, {"call me"}, {"call you"}, {"hmu"},
    {"reach you"}, {"reach me"}, {"whatsapp"},  {"insta"},   {"snap"},
};

constexpr WordPhrase kPlanWords[] = {
    {"meet up"},     {"meet you"},     {"meet me"},      {"link up"},       {"hang out"},      {"get together"},
    {"tomorrow"},    {"tonight"},      {"this weekend"}, {"next week"},     {"later today"},   {"some time"},
    {"sometime"},    {"grab drink"},   {"grab food"},    {"grab coffee"},   {"grab dinner"},   {"grab lunch"},
    {"grab bite"},   {"grab a drink"}, {"grab a food"},  {"grab a coffee"}, {"grab a dinner"}, {"grab a lunch"},
    {"grab a bite"}, {"dinner"},       {"drinks"},       {"date"},          {"plan"},          {"plans"},
};

constexpr std::size_t kTalkLines = 16;
constexpr auto kTalkWindow = 30min;

// "Mary Ann Lee " gives "lee", and a single word gives itself. Without the trim first, a trailing
// blank would leave an empty last word.
std::string lastWord(std::string_view name) {
  name = trimSpace(name);
  std::size_t blank = name.find_last_of(" \t");
  return lowerAscii(blank == std::string_view::npos ? name : name.substr(blank + 1));
}

// The name is copied under the store's lock, since the record is shared with the store. A person
// without a record gives an empty name.
std::string recordName(const std::string& id) {
  auto record = npcs::getNPC(id);
  if (!record) return {};
  std::lock_guard lock(npcs::storeMutex());
  return record->Name;
}

double distance(const Ped& p, const Player& player) {
  const double dx = p.X - player.X, dy = p.Y - player.Y, dz = p.Z - player.Z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

std::optional<Ped> findPedByDescription(const Snapshot* world, std::string_view looker, std::string_view text) {
  if (!world) return std::nullopt;
  if (!text.empty()) {
    for (const Ped& p : world->Peds) {
      if (p.ID == looker || p.Dead) continue;
      const std::string name = lowerAscii(recordName(p.ID));
      const std::string last = lastWord(name);
      // Matches both ways: "lee" is found in "mary lee", and "where is lee" holds the last word
      // "lee". The empty check matters for people without a record, as an empty word is found in
      // any text.
      if (name.find(text) != std::string::npos || (!last.empty() && text.find(last) != std::string_view::npos))
        return p;
    }
  }
  // "woman" contains "man", so it is tested first and rules the other out. The filters add up:
  // "policeman" asks for a male in a police group. Text with none of these words, or empty text,
  // sets no filter and gives the nearest living human.
  const bool woman = text.find("woman") != std::string_view::npos;
  const bool man = !woman && text.find("man") != std::string_view::npos;
  const bool police = text.find("cop") != std::string_view::npos || text.find("police") != std::string_view::npos ||
                      text.find("officer") != std::string_view::npos;
  static const std::uint32_t cop = joaat("COP"), playerCop = joaat("REL_PLAYER_COP");
  const Ped* best = nullptr;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const Ped& p : world->Peds) {
    if (p.ID == looker || p.Dead || !p.Human) continue;
    if (woman && p.Male) continue;
    if (man && !p.Male) continue;
    const auto group = static_cast<std::uint32_t>(p.Grp);
    if (police && group != cop && group != playerCop) continue;
    const double d = distance(p, world->PlayerState);
    // Strictly less, so of two people equally far away the earlier in the snapshot stays.
    if (d < bestDistance) {
      best = &p;
      bestDistance = d;
    }
  }
  if (!best) return std::nullopt;
  // Returns a copy, so the result stays valid after the snapshot is gone.
  return *best;
}

bool mentionsNumbersOrPlans(std::string_view line) {
  const std::string lowered = lowerAscii(line);
  return hasWordPhrase(lowered, kNumberWords) || hasWordPhrase(lowered, kPlanWords);
}

bool numberTalkOK(const npcs::NPC& person) {
  const std::string player = npcs::playerName();
  const auto since = clock().now() - kTalkWindow;
  int theirs = 0, players = 0;
  bool mentioned = false;
  std::size_t seen = 0;
  // Lines of other speakers use up the 16 too, though they add to neither count.
  for (auto it = person.History.rbegin(); it != person.History.rend() && seen < kTalkLines; ++it, ++seen) {
    // Stops rather than skips: the history runs from old to new, so what lies before an old line
    // is older still. A line without a time ends the search as well.
    if (it->Time.isZero() || it->Time.at() < since) break;
    const bool mine = it->Speaker == person.Name;
    const bool playerLine = it->Speaker == player || it->Speaker == "player";
    if (!mine && !playerLine) continue;
    (mine ? theirs : players) += 1;
    if (!mentioned) mentioned = mentionsNumbersOrPlans(it->Text);
  }
  // Three lines each and one mention, such as "tonight", are enough. With two from one side and
  // ten from the other, the answer rests on whether the player asked.
  if (theirs > 2 && players > 2 && mentioned) return true;
  return dialogue::playerAskedForNumber(person);
}

}  // namespace corvane::actions
