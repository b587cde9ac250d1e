// The tick: the player's partners warm through talk, money, gifts, texts, company and dates, cool with
// neglect and leave when fed up; a secret lover is caught; people seen together become couples; the
// background matchmaking; now and then a couple nearby talks as a scene.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "program/base/background.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/companions/together.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/gamemaster.h"
#include "program/link/snapshot.h"
#include "program/memory/nearby_places.h"
#include "program/memory/relations.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/phone/store.h"
#include "program/plugins/hearts.h"
#include "program/plugins/hearts_notices.h"
#include "program/plugins/hearts_time.h"
#include "program/voices/matching.h"

namespace corvane::plugins {
namespace {

using namespace std::chrono_literals;

// What the tick reads of a partner's record.
struct Partner {
  // ID is matched against the peds of the snapshot; it isn't the key the record is stored under.
  std::string ID, Name;
  std::int64_t Bucked = 0;
  std::int64_t Items = 0;
};

// Copies what is needed under a single lock, so the tick's slower work runs without it. Keys
// without a record are missing from the result.
std::unordered_map<std::string, Partner> recordsOf(const std::vector<std::string>& keys) {
  std::unordered_map<std::string, Partner> out;
  std::lock_guard lock(npcs::storeMutex());
  for (const auto& key : keys)
    if (const npcs::NPC* npc = npcs::readRecordHeld(key))
      out.emplace(key, Partner{npc->ID, npc->Name, npc->Bucked, static_cast<std::int64_t>(npc->Items.size())});
  return out;
}

// The pointer leads into the snapshot and lasts as long as it does. The empty check keeps a record
// without an ID from matching a ped without one.
const Ped* pedOf(const Snapshot& world, const std::string& id) {
  if (id.empty()) return nullptr;
  for (const Ped& p : world.Peds)
    if (p.ID == id) return &p;
  return nullptr;
}

// A follower or someone with InPV set counts at any distance; metres applies to the rest.
bool withPlayer(const Ped& p, const Snapshot& world, double metres) {
  return p.Follower || p.InPV || hrtDistance(p, world) < metres;
}

// The place the player is on a date at; none when not at one.
std::optional<Place> datePlace(const Snapshot& world) {
  memory::NearestPlace near = memory::nearestPlace(world.PlayerState.X, world.PlayerState.Y);
  // A nearest place 80 or more away is too far to count as being there.
  if (near.Where.Name.empty() || near.Distance >= 80) return std::nullopt;
  const Place& p = near.Where;
  if (p.Category == "Food & Drink" || p.Category == "Entertainment & Leisure" ||
      lowerAscii(p.Name).find("beach") != std::string::npos)
    return p;
  return std::nullopt;
}

// Each line the player says to an active partner is worth 1.5 before the cap. Lines up to lastDL
// were handled by an earlier run.
void countTalk(HeartsStore& store, double cap) {
  const auto lines = dialogue::lastDialogueLines(200);
  std::int64_t highest = store.lastDL;
  for (const auto& line : lines) {
    // Taken before the filters, so lines by other speakers move the mark too. The loop compares
    // with the old mark, so the order of the lines doesn't matter.
    highest = std::max(highest, line.ID);
    if (line.ID <= store.lastDL || line.SpeakerID != kPlayer || line.TargetID.empty() || line.TargetID == kPlayer)
      continue;
    const std::string key = npcs::npcKeyFor(line.TargetID);
    if (key.empty()) continue;
    HrtPair* c = hrtWithPlayerLocked(store.state, key);
    if (c && hrtActive(c->Status)) hrtGain(*c, 1.5, cap);
  }
  // Every run moves the mark, so no line counts twice.
  store.lastDL = highest;
}

// The store keys of the people the player handed something to since the last run. Only a hand-over
// from the player is a gift: other things grow a person's items too (a weapon the game says they carry).
std::set<std::string> giftsSinceLastRun(HeartsStore& store) {
  std::set<std::string> out;
  // The first run just subscribes, so what was handed over earlier isn't counted.
  if (!store.events) {
    store.events.emplace(events::subscribeEvents());
    return out;
  }
  // Empties the queue, taking out other events too. The set makes several gifts to one person
  // within a run count once.
  while (auto event = (*store.events)->tryPop())
    if ((*event)->Type == "item_given" && (*event)->Originator == kPlayer)
      if (std::string key = npcs::npcKeyFor((*event)->Target); !key.empty()) out.insert(std::move(key));
  return out;
}

void tendPartners(HeartsStore& store, const Plugin& plugin, const Snapshot& world, const Time& game, double cap,
                  std::vector<std::string>& settle) {
  // Read before the early return below, so gifts given while the player has no partner don't pile
  // up and count later.
  const std::set<std::string> gifted = giftsSinceLastRun(store);
  HrtState& s = store.state;
  std::vector<std::string> keys;
  for (const auto& [pair, c] : s.Pairs)
    if (hrtActive(c.Status) && (c.A == kPlayer || c.B == kPlayer)) keys.push_back(hrtOther(c, kPlayer));
  if (keys.empty()) return;
  const auto records = recordsOf(keys);
  const Time now = timeNow();
  const auto place = datePlace(world);
  const std::string today = hrtDayKeyOf(game);
  const bool decay = plugin.on("decay");
  const double decayHours = plugin.num("decay_h");
  // Whole game hours: the default of 3 days becomes 72.
  const auto ultimatum = std::chrono::hours(static_cast<std::int64_t>(plugin.num("ultimatum_days") * 24));
  for (const std::string& key : keys) {
    auto rec = records.find(key);
    if (rec == records.end()) continue;
    const Partner& who = rec->second;
    HrtPair* c = hrtWithPlayerLocked(s, key);
    if (!c) continue;
    // The first sight of a partner just sets the baseline. After that a rise of 200 gives 4 points
    // and a rise of 1000 gives 10, the most per run. The raised cap lets this go on after talk has
    // used up the daily one.
    if (auto seen = s.Seen.find(key); seen != s.Seen.end() && who.Bucked > seen->second)
      hrtGain(*c, std::min(10.0, static_cast<double>(who.Bucked - seen->second) / 50), 10 + cap);
    s.Seen[key] = who.Bucked;
    // Needs an Items entry from an earlier run, so a gift in the run that first sees a partner
    // adds nothing. The stored count itself isn't compared.
    if (s.Items.contains(key) && gifted.contains(key)) hrtGain(*c, 4, 8 + cap);
    s.Items[key] = who.Items;
    // hrtGain moves LastTouch to now, so three texts waiting together add one point between them,
    // not three.
    for (const auto& msg : phone::thread(key))
      if (msg.From == kPlayer && msg.Time > c->LastTouch) hrtGain(*c, 1, cap);
    if (const Ped* ped = pedOf(world, who.ID); ped && withPlayer(*ped, world, 6)) {
      // Company by itself adds no affection but does stop neglect.
      c->LastTouch = now;
      if (place && today != s.DateDay[key]) {
        double& gathered = s.Dates[key];
        // 3 stands for the seconds between runs in hrtTick, so the two must change together. 600
        // takes 200 runs, or ten minutes, and may add up over several visits, as it is reset when
        // a date is counted.
        gathered += 3;
        if (gathered >= 600) {
          // Blocks a second date with this partner on the same game day.
          s.DateDay[key] = today;
          gathered = 0;
          hrtGain(*c, 10, 10 + cap);
          hrtNote(s, fmt::format("A date with {} at {}", who.Name, place->Name));
          npcs::addMemory(key,
                          fmt::format("You went out with {} at {}. It was a date.", npcs::playerName(), place->Name));
        }
      }
    }
    if (decay && !c->LastTouch.isZero() &&
        std::chrono::duration<double, std::ratio<3600>>(now.at() - c->LastTouch.at()).count() > decayHours) {
      // Points per real hour, spread over 3-second runs: 3 an hour is 0.0025 a run. Marriage cools
      // more slowly.
      const double rate = c->Status == "married" ? 2 : 3;
      c->Affection = std::max(0.0, c->Affection - rate * 3 / 3600);
    }
    // Two thresholds keep the ultimatum from flickering. It starts below 25 and is lifted at 35. A
    // partner who recovers to 30 keeps the old start time, so falling back to 24 after the
    // deadline ends it at once, without a new warning.
    if (c->Affection < 25 && !game.isZero()) {
      if (c->Estranged.isZero()) {
        c->Estranged = game;
        npcs::addMemory(key, fmt::format("You're fed up with {}. If nothing changes in a few days, you're done.",
                                         npcs::playerName()));
        bigNotice("TROUBLE AT HOME", who.Name + " is fed up with you.");
      } else if (game.at() - c->Estranged.at() > ultimatum) {
        // Worked out before hrtSet overwrites the status it depends on.
        const std::string next = hrtAfterBreakUp(c->Status);
        HrtPair& ended = hrtSet(s, key, std::string(kPlayer), next, "estranged");
        bigNotice("IT'S OVER", who.Name + " left you.");
        // Just noted here; hrtTick starts the settlement once the hearts lock is released.
        if (next == "divorced") settle.push_back(key);
        ended.Estranged = {};
        c = &ended;
      }
    }
    if (c->Affection >= 35) c->Estranged = {};
  }
}

// An affair comes out when the lover is right beside the player while a committed partner, not in
// an open relationship, is near and on foot.
void catchCheats(HeartsStore& store, const Snapshot& world) {
  HrtState& s = store.state;
  // Keys are gathered first and looked up again in the loop, because a reveal can change other
  // pairs on the way.
  std::vector<std::string> secret;
  for (const auto& [pair, c] : s.Pairs)
    if (c.Secret && hrtActive(c.Status) && (c.A == kPlayer || c.B == kPlayer)) secret.push_back(pair);
  for (const std::string& pair : secret) {
    HrtPair& c = s.Pairs[pair];
    if (!c.Secret) continue;  // an earlier reveal of this run told it already
    const std::string loverKey = hrtOther(c, kPlayer);
    npcs::NPC lover = npcs::npcSnapshot(loverKey);
    // Without a matching record there is no ID to find in the world, so the pair is left for a
    // later run.
    if (lover.Key != loverKey) continue;
    const Ped* loverPed = pedOf(world, lover.ID);
    if (!loverPed || !withPlayer(*loverPed, world, 4)) continue;
    for (HrtPair* official : hrtPartners(s, kPlayer)) {
      if (official == &c || !hrtCommitted(official->Status) || official->Open) continue;
      const std::string partnerKey = hrtOther(*official, kPlayer);
      npcs::NPC partner = npcs::npcSnapshot(partnerKey);
      if (partner.Key != partnerKey) continue;
      const Ped* ped = pedOf(world, partner.ID);
      if (!ped || ped->Veh || hrtDistance(*ped, world) >= 30) continue;
      c.KnownBy.push_back(partnerKey);
      hrtRevealLocked(store, std::string(kPlayer), "",
                      fmt::format("{} saw {} with {}", partner.Name, npcs::playerName(), lover.Name));
      // One witness settles this affair. The partner list was made before the reveal, so the loop
      // doesn't go on with it.
      break;
    }
  }
}

void coupleUp(HrtState& s, const Snapshot& world) {
  for (const auto& pair : world.Buddies)
    if (pair.size() >= 2) hrtCouple(s, npcs::npcSnapshot(pair[0]), npcs::npcSnapshot(pair[1]));
  for (const Ped& ped : world.Peds) {
    if (!ped.Human || ped.Dead) continue;
    // Companions can list each other; taking the larger ID alone tries such a pair once.
    for (const Ped& other : companions::companionsOf(world, ped.ID))
      if (other.ID > ped.ID) hrtCouple(s, npcs::npcSnapshot(ped.ID), npcs::npcSnapshot(other.ID));
  }
}

// Starts a scene for the first NPC couple in key order with both within 30 of the player and less
// than 8 apart, then stops.
void coupleScene(HrtState& s, const Snapshot& world) {
  for (const auto& [pair, c] : s.Pairs) {
    if (!hrtActive(c.Status) || c.A == kPlayer || c.B == kPlayer) continue;
    const auto records = recordsOf({c.A, c.B});
    auto a = records.find(c.A), b = records.find(c.B);
    if (a == records.end() || b == records.end()) continue;
    const Ped* pa = pedOf(world, a->second.ID);
    const Ped* pb = pedOf(world, b->second.ID);
    if (!pa || !pb || hrtDistance(*pa, world) >= 30 || std::hypot(pa->X - pb->X, pa->Y - pb->Y) >= 8) continue;
    std::string topic = c.Secret ? std::string("They're having a secret affair; they talk low so nobody finds out")
                                 : fmt::format("They're {}; a couple's talk: plans, a small fight, flirting, jealousy, "
                                               "money, whatever fits them",
                                               hrtLabel(c.Status));
    // The IDs are copied because pa and pb point into a snapshot the task may outlive, and the
    // scene runs outside the hearts lock.
    runInBackground("heartsScene", [topic = std::move(topic), idA = pa->ID, idB = pb->ID](std::stop_token) {
      dialogue::triggerGameMasterTopic(topic, idA, idB);
    });
    return;
  }
}

bool candidate(HrtState& s, const npcs::NPC& npc) {
  const std::int64_t age = voices::ageOf(npc);
  return !npc.Police && !(age >= 1 && age <= 17) && hrtPartners(s, npc.Key).empty();
}

// Other answers than these three rank 2, in the middle, so they differ by two from "none" alone.
int wealthRank(const npcs::NPC& npc) {
  const std::string w = hrtWealth(npc);
  if (w == "none") return 0;
  if (w == "low") return 1;
  if (w == "high") return 3;
  return 2;
}

}  // namespace

// Makes at most one new couple, then moves each living NPC couple a step on. The caller holds the
// hearts mutex, and s must be the store's state because hrtSet saves it.
void hrtMatch(HrtState& s, const Time& game) {
  PluginPtr self = pluginByID("hearts");
  const bool affairs = self && self->on("affairs");
  const std::vector<npcs::NPC> people = npcs::personas();
  // The pool points into people, which therefore must stay unchanged until the end.
  std::vector<const npcs::NPC*> pool;
  for (const npcs::NPC& npc : people)
    if (candidate(s, npc)) pool.push_back(&npc);
  // Shuffled because the search stops at its first match; otherwise people early in the list would
  // be favoured.
  for (std::size_t i = pool.size(); i > 1; --i) std::swap(pool[i - 1], pool[randomBelow(i)]);
  bool matched = false;
  for (std::size_t i = 0; i < pool.size() && !matched; ++i)
    for (std::size_t k = i + 1; k < pool.size() && !matched; ++k) {
      const npcs::NPC& a = *pool[i];
      const npcs::NPC& b = *pool[k];
      const memory::Relation rel = memory::getRelation(a.Key, b.Key);
      if (!(rel.Familiarity > 0 || rel.Interactions != 0)) continue;
      // Affinity 40 gives 0.5; an age gap over 12 lowers that to 0.3, and the roll below turns it
      // into a 6 percent chance for this pair. Strangers were dropped already.
      double f = rel.Affinity / 200 + 0.3;
      if (std::abs(voices::ageOf(a) - voices::ageOf(b)) > 12) f -= 0.2;
      if (std::abs(wealthRank(a) - wealthRank(b)) >= 2) f -= 0.15;
      if (randomUnit() >= f * 0.2) continue;
      // "dating" is listed twice to make it twice as likely as "hookup".
      static constexpr std::string_view kStatuses[] = {"hookup", "dating", "dating"};
      HrtPair& c = hrtSet(s, a.Key, b.Key, std::string(kStatuses[randomBelow(3)]), "matchmaking");
      c.HowMet = "met through you (they both know you)";
      matched = true;
    }

  // A list of keys, because an affair adds to Pairs during the walk. Pairs added that way wait for
  // the next matchmaking.
  std::vector<std::string> living;
  for (const auto& [pair, c] : s.Pairs)
    if (hrtActive(c.Status) && c.A != kPlayer && c.B != kPlayer) living.push_back(pair);
  for (const std::string& pair : living) {
    auto it = s.Pairs.find(pair);
    if (it == s.Pairs.end()) continue;
    HrtPair& c = it->second;
    // Without both game times there is no telling how long they have been together.
    const Duration d = game.isZero() || c.SinceGame.isZero() ? Duration{} : Duration(game.at() - c.SinceGame.at());
    const std::string a = c.A, b = c.B;
    // One status step at most per run. With an unknown game time d is zero, so nobody gets engaged
    // or married. SinceGame isn't reset by an engagement, so the 120 hours to a wedding include
    // the time spent dating.
    if (c.Status == "dating" && d > 72h && randomUnit() < 0.15) {
      hrtSet(s, a, b, "engaged", "matchmaking");
    } else if (c.Status == "engaged" && d > 120h && randomUnit() < 0.3) {
      hrtSet(s, a, b, "married", "the wedding");
    } else if (c.Affection < 35 && randomUnit() < 0.2) {
      hrtSet(s, a, b, hrtAfterBreakUp(c.Status), "it fell apart");
    } else if (affairs && hrtCommitted(c.Status) && randomUnit() < 0.03) {
      // An even draw decides who strays. The third person must be single and liked above 20, and
      // hrtSet marks the affair secret unless the couple is open.
      const std::string& strays = randomBelow(2) == 0 ? a : b;
      for (const npcs::NPC& other : people) {
        if (other.Key == a || other.Key == b || !candidate(s, other)) continue;
        if (memory::getRelation(strays, other.Key).Affinity <= 20) continue;
        hrtSet(s, strays, other.Key, "hookup", "an affair");
        break;
      }
    }
    if (randomUnit() < 0.5) {
      HrtPair& now = s.Pairs[pair];
      now.Affection = std::clamp(now.Affection + static_cast<double>(randomBetween(-4, 4)), 0.0, 100.0);
    }
  }
}

// Runs the steps under one HeartsLock at most every 3 seconds, then starts settlements after
// releasing it.
void hrtTick(const Plugin& plugin) {
  HeartsStore& store = heartsStore();
  const Time now = timeNow();
  {
    // A short lock of its own, so calls that come too early return without loading the file.
    std::lock_guard lock(store.mutex);
    if (now < store.nextTick) return;
    store.nextTick = Time(now.at() + 3s);
  }
  SnapshotPtr world = currentWorld();
  if (!world) return;
  std::vector<std::string> settle;
  {
    HeartsLock held;
    HrtState& s = held.state();
    const double cap = plugin.num("daily_cap");
    const Time game = hrtGameNow();
    // Talk comes first: it sets LastTouch, so a partner just spoken to doesn't cool in the same
    // run.
    countTalk(held.store, cap);
    tendPartners(held.store, plugin, *world, game, cap, settle);
    if (plugin.on("affairs")) catchCheats(held.store, *world);
    if (plugin.on("npc_couples")) coupleUp(s, *world);
    if (plugin.on("matchmaking")) {
      const auto every =
          std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::ratio<60>>(plugin.num("match_min")));
      if (s.LastMatch.isZero() || now.at() - s.LastMatch.at() > every) {
        // Set before hrtMatch, so the saves made by hrtSet inside it already carry the new time.
        s.LastMatch = now;
        hrtMatch(s, game);
      }
    }
    // One run in 40 at 3 seconds each makes an attempt about every two minutes on average.
    if (plugin.on("banter") && randomBelow(40) == 0) coupleScene(s, *world);
    // Gains, decay and counters don't save by themselves, so this bounds what a crash loses. Any
    // hrtSave restarts the 30 seconds.
    if (held.store.savedAt.isZero() || now.at() - held.store.savedAt.at() > 30s) {
      hrtForgetUnseeable(held.store);
      hrtSave(held.store);
    }
  }
  for (const std::string& key : settle) {
    npcs::NPC npc = npcs::npcSnapshot(key);
    runInBackground("heartsSettle", [npc = std::move(npc)](std::stop_token) { hrtSettle(npc); });
  }
}

}  // namespace corvane::plugins
