/*
 * Follows each person's fight from snapshot to snapshot and turns it into log lines, short spoken
 * reactions and texts about their state. trackCombat compares a person with the previous snapshot
 * and updates the records under the combat mutex, collecting what is to be said in a Pass. After
 * the lock is released it writes the logs and hands the reactions to a background task, where
 * combatReactAs applies the speaking limits and queues a turn. The remaining functions read the
 * same records to describe a fight, hold back ordinary dialogue or tell whether someone is hurt.
 * Name lookups take the store lock, so they must stay outside the combat mutex.
 */
#include "program/senses/combat.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/points.h"
#include "program/dialogue/turns.h"
#include "program/memory/thoughts.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/replying.h"
#include "program/senses/player_state.h"
#include "program/senses/world_events.h"
#include "program/dialogue/narration.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;

// A fight is over after more than this long without a hit, a new start or any fighting or fleeing.
constexpr Duration kFightEnds = 8s;
constexpr Duration kGoesOnGap = 20s;
constexpr int kGoesOnMost = 2;
constexpr Duration kFirstGap = 1500ms;
constexpr Duration kReactionGap = 4s;
constexpr Duration kCompanionGap = 30s;
// Used for the "just out" note, for injuredNow and for dropping old records; the records must live
// at least as long as the two readers look back.
constexpr Duration kJustOut = 300s;
constexpr Duration kGoneActive = 60s;

struct FightRecord {
  bool Active = false;
  // Last is the latest moment with fighting in it; Ended means something only once Active is
  // false.
  SteadyTime Since{}, Last{}, Ended{};
  std::string Started;  // with name marks (named): names are looked up only when a text is read
  std::string Target;   // entity id, "player", or empty
  int Hits = 0;
  // Health just before the fight began, the measure for Hurt.
  std::int64_t HP0 = 0;
  // Each is set at most once in a fight, so its message comes once.
  bool Hurt = false, Gun = false;
  SteadyTime reactAt{};
  int reacts = 0;
  std::uint64_t seenPass = 0;  // the pass of trackCombat that last saw the person
};

// The fight records (a part).
struct CombatState {
  std::mutex mutex;  // the combat mutex: guards every field below
  std::unordered_map<std::string, FightRecord> records;
  std::uint64_t pass = 0;
  SteadyTime lastReaction{}, lastCompanionReaction{};
  // Tell "no reaction yet" from a real time, so the first reaction is not held back when the clock
  // itself starts near zero.
  bool anyReaction = false, anyCompanionReaction = false;
};

CombatState& combat() { return part<CombatState>(); }

// A person named in a fight text. The text keeps the id between two marks, and withNames puts the name
// in when the text is read, outside the combat mutex (a name lookup takes the store lock).
std::string named(const std::string& who) {
  if (who.empty()) return "someone";
  return '\x01' + who + '\x02';
}

std::string combatWho(std::string_view who) {
  if (who.empty()) return "someone";
  if (who == "player") return npcs::playerName();
  return npcs::npcName(who);
}

// Text between an opening and a closing mark is taken as an id and replaced by its name;
// everything else is copied. An opening mark that is never closed ends the loop, and the rest is
// copied as it stands.
std::string withNames(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    std::size_t open = text.find('\x01', from);
    std::size_t close = open == std::string_view::npos ? open : text.find('\x02', open);
    if (close == std::string_view::npos) break;
    out += text.substr(from, open - from);
    out += combatWho(text.substr(open + 1, close - open - 1));
    from = close + 1;
  }
  out += text.substr(from);
  return out;
}

struct LogLine {
  std::string id;
  std::string text;  // with name marks
};

struct Reaction {
  Ped person;
  std::string text;  // with name marks
  bool first = false;
};

// What one pass over a person decided under the combat mutex, for the work after it.
struct Pass {
  std::vector<LogLine> logs;
  std::vector<Reaction> reactions;
};

bool shootsOrAims(const Ped& p) { return p.Shoot || p.Aimg; }

// Who hit the person between the two snapshots: "player", "car", its target (possibly empty); none
// when it was not hit. A warp in either snapshot hides every hit.
std::optional<std::string> hitBy(const Ped& before, const Ped& now) {
  if (now.Wrp || before.Wrp) return std::nullopt;
  if (now.Dmg && !before.Dmg) return std::string("player");
  // Small losses are ignored: from 200 to 196 is no hit, to 195 is one. Both healths must be above
  // 0.
  if (before.HP > 0 && now.HP > 0 && now.HP < before.HP - 4) return now.Tgt;
  if (now.HitV && !before.HitV) return std::string("car");
  if (now.Stun && !before.Stun) return now.Tgt;
  return std::nullopt;
}

// Takes a running fight one snapshot further. One message at most comes out: being badly hurt
// replaces any other, while a new target or a drawn gun is told only if nothing else was, though
// the record is updated either way. Runs under the combat mutex, so it only collects work in pass.
void onActive(FightRecord& r, const Ped& now, const std::optional<std::string>& hitter, bool busy, bool started,
              SteadyTime at, Pass& pass) {
  std::string text;
  if (hitter) {
    ++r.Hits;
    // A car or an unknown hitter counts as a hit but leaves the target as it was.
    if (*hitter != "car" && !hitter->empty() && *hitter != r.Target) r.Target = *hitter;
    text = *hitter == "car" ? "a car hit you" : named(*hitter) + " hit you again";
  }
  if (!now.Tgt.empty() && now.Tgt != r.Target && now.Combat) {
    r.Target = now.Tgt;
    if (text.empty()) text = "you're fighting " + named(now.Tgt) + " now";
  }
  // Below 40 percent of the starting health, in whole numbers: from 200, 79 gives 7900 < 8000 and
  // counts, 80 does not.
  if (!r.Hurt && r.HP0 > 0 && now.HP > 0 && now.HP * 100 < r.HP0 * 40) {
    r.Hurt = true;
    text = "you're badly hurt now";
  }
  if (!r.Gun && shootsOrAims(now)) {
    r.Gun = true;
    if (text.empty()) text = "you've got a gun out now";
  }
  // Fleeing counts as busy, so a chase keeps the fight open.
  if (hitter || started || busy) r.Last = at;
  if (!text.empty()) {
    pass.logs.push_back({now.ID, text});
    // Every message is logged, but spoken only 20 s or more after the last reaction and at most
    // twice per fight. A message that comes too early is not kept for later.
    if (at - r.reactAt >= kGoesOnGap && r.reacts < kGoesOnMost) {
      r.reactAt = at;
      ++r.reacts;
      pass.reactions.push_back({now, "The fight goes on (" + r.Started + "): " + text + ".", false});
    }
  }
  if (at - r.Last > kFightEnds) {
    r.Active = false;
    r.Ended = at;
    // Includes the quiet time at the end: a fight from 0 s with its last blow at 10 s closes after
    // 18 s and is logged with about that length.
    double seconds = std::chrono::duration<double>(r.Ended - r.Since).count();
    pass.logs.push_back({now.ID, fmt::format("fight over ({}; hit {} time{}, {:.0f} s)", r.Started, r.Hits,
                                             r.Hits == 1 ? "" : "s", seconds)});
  }
}

void onNew(FightRecord& r, const Ped& before, const Ped& now, const std::optional<std::string>& hitter, SteadyTime at,
           Pass& pass) {
  // Clears what an earlier fight left behind, such as hits, Hurt and the count of reactions. It
  // also resets seenPass, which the caller has to set again.
  r = FightRecord{};
  r.Active = true;
  r.Since = r.Last = at;
  r.Target = now.Tgt;
  r.HP0 = before.HP;
  r.Gun = shootsOrAims(now);
  if (hitter && *hitter == "car") {
    // A car is no opponent, so the target the person had is dropped.
    r.Target.clear();
    r.Started = "a car hit you";
    r.Hits = 1;
  } else if (hitter) {
    if (!hitter->empty()) r.Target = *hitter;
    r.Started = named(*hitter) + " hit you";
    r.Hits = 1;
  } else {
    r.Started = now.Shoot ? "you opened fire on " + named(now.Tgt) : "you got into a fight with " + named(now.Tgt);
  }
  // Starts the 20 s wait for "goes on" messages. The opening reaction does not count in reacts, so
  // one fight can bring three reactions.
  r.reactAt = at;
  pass.logs.push_back({now.ID, "fight started (" + r.Started + ")"});
  pass.reactions.push_back({now, "It just kicked off: " + r.Started + ".", true});
}

// Runs the reactions of one pass in order, on a short task of its own: each looks the person up in
// the store and queues a turn, which the snapshot task must not wait for.
void startReactions(std::vector<Reaction> reactions) {
  if (reactions.empty()) return;
  runInBackground("combat reactions", [reactions = std::move(reactions)](std::stop_token) {
    SnapshotPtr world = currentWorld();
    if (!world) return;
    // Order matters: once one opening reaction is accepted, others from the same pass are refused
    // while they fall within kFirstGap.
    for (const auto& r : reactions) combatReactAs(*world, withNames(r.text), "", r.first, r.person);
  });
}

}  // namespace

void trackCombat(const Snapshot& current, const events::PeopleById& previousPeople) {
  auto& state = combat();
  const SteadyTime at = clock().steadyNow();
  Pass pass;
  {
    std::lock_guard lock(state.mutex);
    const std::uint64_t seen = ++state.pass;
    for (const Ped& now : current.Peds) {
      auto it = state.records.find(now.ID);
      // Marked before the checks below can skip the person, so anyone present in the snapshot
      // keeps their record.
      if (it != state.records.end()) it->second.seenPass = seen;
      auto was = previousPeople.find(now.ID);
      // Hits and starts are found by comparing two snapshots, so a person who has just appeared is
      // left for the next pass.
      if (was == previousPeople.end() || !now.Human) continue;
      const Ped& before = *was->second;
      if (now.Dead) {
        if (it != state.records.end() && it->second.Active) {
          it->second.Active = false;
          it->second.Ended = at;
          pass.logs.push_back({now.ID, "fight over (dead)"});
        }
        continue;
      }
      const auto hitter = hitBy(before, now);
      // Only a change from off to on starts a fight; someone already fighting when first seen
      // needs a hit or another such change.
      const bool started = (now.Combat && !before.Combat) || (now.Shoot && !before.Shoot) || (now.Mel && !before.Mel);
      const bool busy = now.Combat || now.Shoot || now.Mel || now.Flee;
      if (it != state.records.end() && it->second.Active) {
        onActive(it->second, now, hitter, busy, started, at, pass);
      } else if (hitter || started) {
        FightRecord& r = it != state.records.end() ? it->second : state.records[now.ID];
        onNew(r, before, now, hitter, at, pass);
        // onNew has just set this to 0; without the new mark the cleanup below would judge the
        // person as absent.
        r.seenPass = seen;
      }
    }
    // Only people absent from this snapshot can lose their record: a running fight 60 s after its
    // last action, an ended one after 300 s.
    std::erase_if(state.records, [&](const auto& entry) {
      const FightRecord& r = entry.second;
      if (r.seenPass == seen) return false;
      return r.Active ? at - r.Last > kGoneActive : at - r.Ended > kJustOut;
    });
  }
  for (const auto& line : pass.logs) writeSessionLog("combat", combatWho(line.id) + ": " + withNames(line.text));
  startReactions(std::move(pass.reactions));
}

bool combatActive(std::string_view id) {
  auto& state = combat();
  std::lock_guard lock(state.mutex);
  auto it = state.records.find(std::string(id));
  return it != state.records.end() && it->second.Active;
}

std::string combatStateText(std::string_view id) {
  std::string started;
  {
    auto& state = combat();
    std::lock_guard lock(state.mutex);
    auto it = state.records.find(std::string(id));
    if (it == state.records.end()) return "a fight";
    started = it->second.Started;
  }
  return withNames(started);
}

std::string combatNote(std::string_view id) {
  FightRecord r;
  {
    auto& state = combat();
    std::lock_guard lock(state.mutex);
    auto it = state.records.find(std::string(id));
    if (it == state.records.end()) return {};
    // Copied so the lock can go before any name is looked up.
    r = it->second;
  }
  const SteadyTime now = clock().steadyNow();
  std::string hits = r.Hits >= 1 ? fmt::format(", hit {} time{}", r.Hits, r.Hits == 1 ? "" : "s") : std::string();
  const std::string started = withNames(r.Started);
  if (r.Active) {
    std::string with = r.Target.empty() ? std::string() : " with " + combatWho(r.Target);
    bool following = false;
    npcs::withNPC(id, [&](const npcs::NPC& n) { following = n.Following || n.Guard; });
    std::string side;
    // Only for companions, and only with the setting on: the note then also tells them which side
    // they are on.
    if (following && C()->CompanionsFight)
      side = ". You're with " + npcs::playerName() +
             ": you fight on their side and stick with them; you don't cower, run off or walk out on them in the "
             "middle of it";
    return fmt::format("IN A FIGHT{} right now ({}{}): not a chat, you react to what's happening to you{}", with,
                       started, hits, side);
  }
  // The time is tested here because the record of a person still in view outlives the 300 s.
  if (now - r.Ended < kJustOut)
    return fmt::format("just out of a fight ({}{}, over {}): still shaken or fired up", started, hits,
                       memory::agoText(now - r.Ended));
  return {};
}

// Asks the store first and falls back on the snapshot's flags. It takes the store lock, so it must
// not be called while holding the combat mutex.
bool isCompanionID(std::string_view id) {
  bool companion = false;
  npcs::withNPC(id, [&](const npcs::NPC& n) { companion = n.Following || n.Guard; });
  if (companion) return true;
  SnapshotPtr world = currentWorld();
  const Ped* p = world ? world->ped(id) : nullptr;
  return p && (p->Follower || p->Guard);
}

bool companionInFight(std::string_view id) {
  if (!isCompanionID(id)) return false;
  // A companion counts as in the fight as soon as the player is, even without a record of their
  // own.
  if (combatActive(id) || combatActive("player")) return true;
  SnapshotPtr world = currentWorld();
  return world && (world->PlayerState.Combat || world->PlayerState.Shooting);
}

bool combatSkipsDialogue(std::string_view id) {
  if (!C()->CombatState) return false;
  if (companionInFight(id)) return true;
  // Companions in a fight were answered above; anyone else is held back only by a fight of their
  // own.
  return combatActive(id) && !isCompanionID(id);
}

bool injuredNow(const npcs::NPC& npc) {
  if (npc.Deceased) return true;
  SnapshotPtr world = currentWorld();
  if (!world || npc.ID.empty()) return false;
  const Ped* p = world->ped(npc.ID);
  if (!p) return false;
  // A health from 1 to 149 counts as injured; 0 alone does not, and is left to the other flags.
  if (p->Dead || p->Down || p->DS > 3 || (p->HP >= 1 && p->HP <= 149)) return true;
  auto& state = combat();
  std::lock_guard lock(state.mutex);
  auto it = state.records.find(npc.ID);
  if (it == state.records.end() || !it->second.Hurt) return false;
  // Someone badly hurt in a fight stays injured for 300 s after it, even if their health has risen
  // again.
  return it->second.Active || clock().steadyNow() - it->second.Ended < kJustOut;
}

void combatReactAs(const Snapshot& world, const std::string& situation, const std::string& quote, bool first,
                   const Ped& p) {
  if (!C()->CombatState || unconscious(p) || p.Prot || p.Conv) return;
  if (fromPlayer(world, p) > nearbyRadius()) return;
  const bool companion = isCompanionID(p.ID);  // before the combat mutex: it takes the store lock
  {
    auto& state = combat();
    std::lock_guard lock(state.mutex);
    const SteadyTime now = clock().steadyNow();
    if (quote.empty()) {
      // The gap is shared by all people: 1.5 s before an opening reaction, 4 s before a later one.
      // Words the player says to the person, given as quote, skip these limits.
      if (state.anyReaction && now - state.lastReaction < (first ? kFirstGap : kReactionGap)) return;
      if (companion) {
        // Companions speak up only at the start of a fight, and one companion's shout silences all
        // of them for 30 s.
        if (!first) return;
        if (state.anyCompanionReaction && now - state.lastCompanionReaction < kCompanionGap) return;
        state.lastCompanionReaction = now;
        state.anyCompanionReaction = true;
      }
    }
    // Set for answers to the player as well, so the next unprompted shout waits its gap after
    // them.
    state.lastReaction = now;
    state.anyReaction = true;
  }
  const std::string player = npcs::playerName();
  std::string line;
  if (!quote.empty())
    line = "YOU are in a fight right now (" + situation + "). In the middle of it " + player + " says to you: \"" +
           std::string(trimSpace(quote)) +
           "\". Answer at once, still in the fight: one short line, a few words, not a "
           "conversation.";
  else if (companion)
    line = "YOU are in a fight right now, at " + player + "'s side. " + situation +
           " One quick line in the moment (a warning, a shout, a curse), a few words: this is not a conversation.";
  else
    line = "YOU are in a fight right now. " + situation +
           " React to what's happening to YOU, in the moment (pain, rage, fear, a threat, a plea, whatever fits you): "
           "this is not a conversation. One short line, a few words.";
  // The turn may run later, when the person passed in is out of date, so it keeps only the id and
  // the line and looks the person up again.
  dialogue::requestSpeak(dialogue::kUrgent, "combat-" + p.ID, line, 0,
                         [id = p.ID, line](const std::shared_ptr<dialogue::SpeechTurn>&) {
                           if (!npcs::claimReply(id)) return;
                           // Gives the claim back on every way out of the turn, including the
                           // early return below; otherwise the person would stay marked as
                           // replying.
                           struct Release {
                             std::string id;
                             ~Release() { npcs::releaseReply(id); }
                           } release{id};
                           SnapshotPtr now = currentWorld();
                           const Ped* live = now ? now->ped(id) : nullptr;
                           if (!live || live->Dead || unconscious(*live)) return;
                           dialogue::reactAs(*now, line, true, *live);
                         });
}

// Returns what stands between the first and the last quote mark, so quotes inside the speech
// survive. With no mark, or just one, the line comes back whole.
std::string stripTriggerQuote(std::string_view line) {
  std::size_t first = line.find('"');
  std::size_t last = line.rfind('"');
  if (first == std::string_view::npos || first == last) return std::string(line);
  return std::string(line.substr(first + 1, last - first - 1));
}

}  // namespace corvane::senses
