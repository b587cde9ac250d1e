/*
 * Defines the fear, fight and police actions and registers each as a built-in record with its run
 * function. A run checks companionship where that matters, finds its target, sends a verb and
 * returns the notice, which is empty when there is nothing to tell. Calming down and calling the
 * police also start delayed work, which carries copies of the id and name because the person
 * passed to the run may be gone by then. The state shared between runs is the time each person
 * last fought at the player's side; it decides on the notice, not on the command.
 */
#include "program/actions/fights.h"

#include <charconv>
#include <map>
#include <mutex>

#include "program/actions/act.h"
#include "program/actions/builtins.h"
#include "program/actions/people.h"
#include "program/actions/run_args.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/events/bus.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/npcstore.h"
#include "program/senses/brawls.h"

namespace corvane::actions {
namespace {

// The last FightAlongsidePlayer run of each person (a part of the program). Entries older than the quiet
// time say nothing any more and are dropped, so the map stays as small as the fights of the last minutes.
struct FightAlongside {
  std::mutex mutex;  // guards lastRun
  // Keyed by storeKey(person), not by the person's ID that the commands use.
  std::map<std::string, SystemTime> lastRun;
};
FightAlongside& fightAlongside() { return part<FightAlongside>(); }

// Stores now for the key and says whether its previous run lies within the quiet time.
bool stampFightAlongside(const std::string& key) {
  auto& f = fightAlongside();
  const SystemTime now = clock().now();
  std::lock_guard lock(f.mutex);
  // An entry exactly 180 s old is dropped too. Erasing first means that an entry try_emplace still
  // finds lies within the quiet time, so fresh alone gives the answer.
  std::erase_if(f.lastRun, [&](const auto& entry) { return now - entry.second >= kFightAlongsideQuiet; });
  auto [it, fresh] = f.lastRun.try_emplace(key, now);
  // A quiet run renews the time as well: with runs at 0, 100 and 200 s the last is still quiet,
  // being 100 s after the one before.
  it->second = now;
  return !fresh;
}

// For actions that need no target, argument or notice. The verb is captured by value because the
// record's run is called after this function has returned.
ActionDef oneVerb(ActVerb verb, std::string description, std::string when, std::string effect) {
  return builtinRecord("Fear & fight", std::move(description), std::move(when), std::move(effect),
                       [verb](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
                         act(verb, "", "", person);
                         return std::string();
                       });
}

// A companion, or a description that matches nobody, ends the run with no command and no notice;
// there is no other target to fall back on.
std::string attackPerson(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  if (isCompanion(person)) return {};
  auto target = findPedByDescription(world.get(), person.ID, lowerAscii(paramText(params, "target")));
  if (!target) return {};
  act(ActVerb::Attack, target->ID, "", person);
  return person.Name + " attacks " + npcs::npcName(target->ID);
}

std::string fightAlongsidePlayer(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  // Without a world, or with a person it doesn't hold, ped is null and the car check is passed
  // over; the companion check still applies.
  const Ped* ped = world ? world->ped(person.ID) : nullptr;
  if ((ped && ped->Veh) || isCompanion(person)) {
    refuse(person, "FightAlongsidePlayer: skipped (in a car, or you're in one)");
    return {};
  }
  // The target is the named person, else whoever the player aims at, else empty, which leaves the
  // choice among the player's enemies to the game. A name that matches nobody also falls through
  // to the aim.
  std::string target;
  const std::string wanted = lowerAscii(paramText(params, "target"));
  if (!wanted.empty())
    if (auto found = findPedByDescription(world.get(), person.ID, wanted)) target = found->ID;
  if (target.empty() && world) {
    const std::string& aim = world->PlayerState.Aim;
    // The player may be aiming at this very person, who must not be sent against themselves.
    if (!aim.empty() && aim != kPlayerId && aim != person.ID) target = aim;
  }
  act(ActVerb::FightAlongside, target, "", person);
  // The command is already sent; from here on only the notice is decided. The time is stored
  // before the combat check below, so a run silenced there also keeps the next one quiet.
  if (stampFightAlongside(storeKey(person))) return {};
  ped = world ? world->ped(person.ID) : nullptr;
  // A follower or guard who is in combat in this snapshot is already fighting, so there is no news
  // to tell.
  if (ped && (ped->Follower || ped->Guard) && ped->Combat) return {};
  return person.Name + " is fighting by your side";
}

// Sends two commands: CalmDown now, and Unblock for the same person 15 s later, to end the time in
// which they ignore the fighting around them.
std::string calmDown(const npcs::NPC& person) {
  act(ActVerb::CalmDown, "", "", person);
  (void)afterDelay("calmDownUnblock", kCalmDownUnblock,
                   [id = person.ID] { sendCmd(cmd::act(ActVerb::Unblock, id, kPlayerId, "")); });
  return person.Name + " calmed down";
}

std::string brawl(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  const std::string target = lowerAscii(trimSpace(paramText(params, "target")));
  std::string opponent;
  // Blanks were trimmed, so a blank target means the player too. The player's name is lowered
  // because target already is.
  if (target.empty() || target == "player" || target == "me" || target == lowerAscii(npcs::playerName())) {
    opponent = "player";
  } else {
    auto found = findPedByDescription(world.get(), person.ID, target);
    if (!found || !found->Human) return {};
    opponent = found->ID;
  }
  // Checked only once the opponent is known, because a companion may still brawl with others.
  if (opponent == "player" && isCompanion(person)) return {};
  senses::startBrawl(opponent, person);
  return {};
}

// The stars always go out as a number: text that wantedStars can't read is sent as 0.
std::string raiseWantedLevel(const npcs::NPC& person, const Params& params) {
  if (isCompanion(person)) {
    refuse(person, person.Name + " won't call it in on you: they're with you");
    return {};
  }
  act(ActVerb::RaiseWanted, "", wantedStars(paramText(params, "stars")), person);
  return "Officer " + officerWord(person.Name) + " called it in: you're wanted";
}

// The call goes through after the delay unless the caller died, the player is wanted already or the
// caller became a companion meanwhile. Works on copies; no lock is held while it waits.
void policeCall(std::string id, std::string name, Duration delay, std::stop_token stop) {
  // A sleep cut short by the stop request returns false, and the call ends without a notice.
  if (!clock().sleepFor(delay, stop)) return;
  // Read after the wait, since up to 30 s have passed and the checks below must see the present
  // state.
  SnapshotPtr world = currentWorld();
  if (!world) return;
  // Only a person known to be dead stops the call; one the world no longer holds is null here, and
  // their call still goes through.
  if (const Ped* ped = world->ped(id); ped && ped->Dead) {
    publish("action", name, name + " didn't get to finish the call to the police");
    return;
  }
  if (world->PlayerState.Wanted > 0) return;
  const npcs::NPC now = npcs::npcSnapshot(id);
  if (isCompanion(now)) {
    publish("action", name, name + " hung up: they're with you now");
    return;
  }
  // The ID is set again so that the command names the person who began the call, whatever the
  // snapshot holds.
  npcs::NPC caller = now;
  caller.ID = id;
  act(ActVerb::CallPolice, "", "", caller);
  publish("action", name, name + "'s call went through: the police are looking for you");
  events::emitEvent({.Type = "police_called",
                     .Data = nullptr,
                     .Originator = id,
                     .Target = "player",
                     .Text = name + " reported " + npcs::playerName() + " to the police",
                     .Importance = 3,
                     .ShortLived = false});
}

std::string callPolice(const npcs::NPC& person) {
  if (isCompanion(person)) {
    refuse(person, person.Name + " won't call the police on you: they're with you");
    return {};
  }
  const Duration delay = std::chrono::seconds(randomBetween(kCallPoliceMin, kCallPoliceMax));
  // If the job can't start, no call will follow, so the reason is both passed to refuse and
  // returned in place of the usual notice.
  if (auto calling = startJob("callPolice", [id = person.ID, name = person.Name,
                                             delay](std::stop_token stop) { policeCall(id, name, delay, stop); });
      !calling) {
    refuse(person, "CallPolice: " + calling.error().message);
    return person.Name + " can't call the police now: " + calling.error().message;
  }
  return person.Name + " is calling the police on you";
}

}  // namespace

std::string wantedStars(std::string_view text) {
  std::string_view digits = text;
  // from_chars reads a minus sign but no plus, so a leading one is taken off: "+2" gives "2".
  if (digits.starts_with('+')) digits.remove_prefix(1);
  long long stars = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), stars);
  // The whole text must be a number: "3 stars" stops at the blank and gives 0, as does a value too
  // large for long long. A negative number is kept, so "-1" stays "-1".
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) stars = 0;
  return std::to_string(stars);
}

std::string officerWord(std::string_view name) {
  // Without trimming, a blank at the end would be the last one found and leave an empty word.
  std::string_view trimmed = trimSpace(name);
  const auto at = trimmed.find_last_of(" \t\r\n");
  return std::string(at == std::string_view::npos ? trimmed : trimmed.substr(at + 1));
}

// Drops nothing itself, so entries past the quiet time still count until the next run clears them.
std::size_t fightAlongsideKept() {
  auto& f = fightAlongside();
  std::lock_guard lock(f.mutex);
  return f.lastRun.size();
}

// The texts of a record are its group, description, condition and effect. The condition is plain
// text here, so a run that must hold to one checks it itself, as AttackPlayer does with
// isCompanion.
void addFightActions() {
  addBuiltin(BuiltinAction::Flee,
             oneVerb(ActVerb::Flee, "Run away from the player in fear.", "not a bodyguard", "flees the player"));
  addBuiltin(BuiltinAction::HandsUp,
             oneVerb(ActVerb::HandsUp, "Put your hands up and surrender (e.g. at gunpoint, or a cop arresting you).",
                     "on foot", "hands up 10 s"));
  addBuiltin(BuiltinAction::Cower, oneVerb(ActVerb::Cower, "Cower in fear where you are.", "on foot", "cowers 10 s"));
  addBuiltin(
      BuiltinAction::AttackPlayer,
      builtinRecord("Fear & fight", "Start a fight with the player. Only if truly provoked.", "not a companion",
                    "TASK_COMBAT_PED on the player", [](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
                      if (isCompanion(person)) return std::string();
                      // For Attack an empty target means the player; attackPerson passes an ID
                      // instead.
                      act(ActVerb::Attack, "", "", person);
                      return person.Name + " is attacking you";
                    }));
  addBuiltin(BuiltinAction::AttackPerson,
             builtinRecord("Fear & fight", "Attack another person nearby.", "someone else is around",
                           "TASK_COMBAT_PED on them", attackPerson, false,
                           R"json({"target": "name or description of who"})json"));
  addBuiltin(BuiltinAction::FightAlongsidePlayer,
             builtinRecord("Fear & fight",
                           "Fight on the player's side against whoever they're fighting (or a named enemy). Not again "
                           "while you're already fighting at their side.",
                           "the player is fighting, aiming or wanted, or someone else is around",
                           "TASK_COMBAT_PED on the target, else on the player's enemies around", fightAlongsidePlayer,
                           false, R"json({"target": "who to fight (optional)"})json"));
  addBuiltin(
      BuiltinAction::CalmDown,
      builtinRecord("Fear & fight",
                    "Stop fighting (or fleeing, or cowering) and calm down, because you were talked down, "
                    "convinced it's not worth it, or the threat is gone. Use it when {{ player.name }} "
                    "de-escalates and you believe them.",
                    "fighting, fleeing or on the ground",
                    "clears the fight, ignores the fighting around them for 15 s, faces the player",
                    [](const SnapshotPtr&, const npcs::NPC& person, const Params&) { return calmDown(person); }));
  addBuiltin(
      BuiltinAction::Brawl,
      builtinRecord(
          "Combat",
          "Throw hands: a fist fight, no weapons, that stops when one of you is down to half health. "
          "Only when it's that kind of moment (an insult, a grudge, a bet). Never with the player if "
          "you're their companion.",
          "on foot, not fighting",
          "both fight bare-handed until one is at half health; the winner is narrated and remembered", brawl, false,
          R"json({"target": "who to fight with your fists: a name or description; empty = the player"})json"));
  addBuiltin(BuiltinAction::ClearWantedLevel,
             builtinRecord("Police",
                           "As a cop: let the player go and call off the chase, because they talked you out of it, "
                           "bribed you or convinced you it was a misunderstanding.",
                           "you're police and the player is wanted", "CLEAR_PLAYER_WANTED_LEVEL",
                           [](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
                             act(ActVerb::ClearWanted, "", "", person);
                             return "Officer " + officerWord(person.Name) + " let you off: wanted level cleared";
                           }));
  addBuiltin(BuiltinAction::RaiseWantedLevel,
             builtinRecord(
                 "Police",
                 "As a cop: the player is irritating you, resisting, lying or committed a crime: call it in "
                 "and make them wanted (or more wanted).",
                 "you're police", "VI_RAISE_PLAYER_WANTED_LEVEL",
                 [](const SnapshotPtr&, const npcs::NPC& person, const Params& params) {
                   return raiseWantedLevel(person, params);
                 },
                 false, R"json({"stars": "1-5 (optional)"})json"));
  addBuiltin(BuiltinAction::CallPolice,
             builtinRecord(
                 "Police", "As a civilian: call the cops on the player. Only for real crimes.",
                 "not police, player not wanted", "VI_RAISE_PLAYER_WANTED_LEVEL to 1",
                 [](const SnapshotPtr&, const npcs::NPC& person, const Params&) { return callPolice(person); }, true));
}

}  // namespace corvane::actions
