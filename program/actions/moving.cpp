/*
 * Fills in the built-in movement and activity actions and holds the functions that run them.
 * addMovingActions registers the records at install. When an action is chosen, its function reads
 * the model's parameters as text and then sends a verb to the game, starts an emote in the
 * background, or hands over to the local-things, phone or vehicle code. Those that only send a
 * verb or start an emote return an empty string; the others pass on the text they get. No state is
 * kept here between calls.
 */
#include "program/actions/moving.h"

#include <charconv>
#include <string>

#include "program/actions/act.h"
#include "program/actions/builtins.h"
#include "program/actions/gestures/emotes.h"
#include "program/actions/phone_port.h"
#include "program/actions/run_args.h"
#include "program/actions/vehicles_port.h"
#include "program/base/background.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/npcstore.h"
#include "program/senses/local_things.h"

namespace corvane::actions {
namespace {

// A record that only sends its one verb.
ActionDef oneVerb(ActVerb verb, std::string description, std::string when, std::string effect,
                  bool experimental = false) {
  return builtinRecord(
      "Movement", std::move(description), std::move(when), std::move(effect),
      [verb](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
        // Both texts stay empty: the verb alone says what to do, and the person who does it.
        act(verb, "", "", person);
        return std::string();
      },
      experimental);
}

std::string approachPlayer(const npcs::NPC& person, const Params& params) {
  // Urgent talk makes them run even when the model asked for a walk. Any pace other than "run",
  // after trimming and lower-casing, means walking.
  const bool run = lowerAscii(trimSpace(paramText(params, "pace"))) == "run" || npcs::talkUrgent(person.ID);
  act(ActVerb::Approach, "", run ? "run" : "walk", person);
  return {};
}

std::string performActivity(const npcs::NPC& person, const Params& params) {
  std::string activity(trimSpace(paramText(params, "activity")));
  // Without words there is nothing to match an animation to.
  if (activity.empty()) return {};
  const int seconds = activitySeconds(paramText(params, "seconds"));
  // The task can outlive this call, so it takes copies of the person's fields instead of the
  // reference. The action returns without waiting for the emote.
  runInBackground("performActivity",
                  [id = person.ID, name = person.Name, activity, male = person.Male, seconds](std::stop_token) {
                    playEmote(id, name, "", activity, male, std::chrono::seconds(seconds));
                  });
  return {};
}

// The interaction comes first and its text is returned in any case; endTime only adds the
// arrangement for afterwards.
std::string localInteractionRun(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  std::string text = senses::localInteraction(world, paramText(params, "id"), paramText(params, "what"), person);
  const std::string endTime(trimSpace(paramText(params, "endTime")));
  // endTime counts only for someone who follows or guards; from anybody else it is ignored. It is
  // handed on as text, so "20 minutes" and "9 PM" both go through unparsed.
  if (!endTime.empty() && (person.Following || person.Guard)) portOf<PhonePort>()->localUntil(endTime, person);
  return text;
}

std::string goSeePerson(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  const std::string wanted = lowerAscii(trimSpace(paramText(params, "name")));
  // An empty name would be found within every name, and the person would set off to whoever comes
  // first.
  if (wanted.empty() || !world) return {};
  for (const Ped& p : world->Peds) {
    if (p.ID == person.ID || !p.Human || p.Dead) continue;
    // Part of a name is enough, in any letter case: "ann" fits Joanna.
    if (lowerAscii(npcs::npcName(p.ID)).find(wanted) == std::string::npos) continue;
    auto visit =
        portOf<VehiclesPort>()->startVisitFull(p.ID, npcs::talkUrgent(person.ID), "decided to", "", "", person, false);
    // When no visit comes about, the search goes on to the next person whose name fits, so the
    // first visit that starts wins, in snapshot order.
    if (visit) return *visit;
  }
  return {};
}

}  // namespace

// Turns the model's text into 5 to 60 seconds. "5" gives 5 and "90" gives 60; "4", "-3", "20 s",
// empty text and a number too large for an int all give 15.
int activitySeconds(std::string_view text) {
  text = trimSpace(text);
  int seconds = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars stops without an error at the first character that doesn't fit, so the end is
  // tested as well; otherwise "20 s" would pass as 20.
  if (ec != std::errc() || end != text.data() + text.size()) seconds = 0;
  if (seconds < 5) return 15;
  return seconds > 60 ? 60 : seconds;
}

// The true after a run function, or at the end of a oneVerb call, marks a record as experimental.
// The JSON text after it describes the parameters, and its keys must match the ones the run
// functions read with paramText.
void addMovingActions() {
  addBuiltin(BuiltinAction::Wait, oneVerb(ActVerb::Wait, "Stop and stand still for a moment (e.g. when asked to wait).",
                                          "on foot", "stands still 15 s"));
  addBuiltin(BuiltinAction::WalkAway, oneVerb(ActVerb::WalkAway, "End the conversation and walk away.",
                                              "on foot, not following", "wanders off"));
  addBuiltin(
      BuiltinAction::ApproachPlayer,
      builtinRecord(
          "Movement", "Walk over to the player (run only when it's urgent).", "on foot, more than 3 m away",
          "TASK_GO_TO_ENTITY at walking pace, or running",
          [](const SnapshotPtr&, const npcs::NPC& person, const Params& params) {
            return approachPlayer(person, params);
          },
          true, R"json({"pace": "walk (default) or run (only when it's urgent: danger, anger, excitement)"})json"));
  addBuiltin(BuiltinAction::StopEmote,
             oneVerb(ActVerb::StopEmote, "Stop what you're doing (sitting, dancing, smoking...).",
                     "doing a scenario/emote", "clears the scenario"));
  // Differs from FindSeat in its verb and, by the effect texts, in its range: 8 m here and 30 m
  // there.
  addBuiltin(
      BuiltinAction::SitDown,
      oneVerb(ActVerb::Sit, "Sit down on a chair, bench or stool nearby (or take a seat when invited to).",
              "on foot, not already doing something, not fighting", "TASK_USE_NEAREST_SCENARIO_TO_COORD (8 m)", true));
  addBuiltin(
      BuiltinAction::FindSeat,
      oneVerb(ActVerb::SeatNear, "Look for the nearest chair, bench or stool around (up to 30 m) and go sit on it.",
              "on foot, not fighting", "TASK_USE_NEAREST_SCENARIO_TO_COORD (30 m)", true));
  // Builds its command directly because it has to name the player as the target, while oneVerb
  // passes only empty texts.
  addBuiltin(
      BuiltinAction::StandUp,
      builtinRecord("Movement",
                    "Get up from where you're sitting, or stop what you're doing, and turn to face who you're "
                    "talking to (only when you want to give them your attention: otherwise you talk from where "
                    "you are, as you are).",
                    "on foot or sitting, not a companion", "clears what they're doing and turns them to the person",
                    [](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
                      // Always toward the player, whoever the person was talking to.
                      sendCmd(cmd::act(ActVerb::StandFace, person.ID, kPlayerId, ""));
                      return std::string();
                    }));
  // The range 5-60 in the hint is the one activitySeconds enforces, so the two must change
  // together.
  addBuiltin(
      BuiltinAction::PerformActivity,
      builtinRecord(
          "Emotes",
          "Actually do a physical activity or gesture on the spot (drink what you're holding, put on "
          "sunscreen, take a selfie, smoke, stretch, dance...). The game's matching animation plays. "
          "Use it whenever you say or decide you're doing something like that.",
          "on foot", "the best matching game animation (group and name) plays on you",
          [](const SnapshotPtr&, const npcs::NPC& person, const Params& params) {
            return performActivity(person, params);
          },
          false,
          R"json({"activity": "what you do with your body right now, in plain words: drink from your cup, apply sunscreen, take a selfie, smoke, stretch, check your phone, dance, cross your arms, wave someone over", "seconds": "optional: how long (5-60)"})json"));
  addBuiltin(
      BuiltinAction::LocalInteraction,
      builtinRecord(
          "Movement",
          "Do something around you for real: what someone near you is doing (smoke, lean on the wall, "
          "sit at the bar, get on the phone, dance), sit down, walk to a shop and buy something. Use it "
          "whenever you say you'll do one of those. If you're with the player and it will take a "
          "while, give endTime AND tell them out loud how long you'll be: you leave them meanwhile and "
          "catch up after (or text them where to meet).",
          "on foot, not fighting",
          "the game's scenario at that spot, or walking there (a buy goes into your inventory)", localInteractionRun,
          false,
          R"json({"id": "the ID from 'Things you can do here' (L1, L2...)", "what": "what you do or buy there (optional), e.g. an apple, a coffee", "endTime": "optional, for a follower: how long it'll take, e.g. '20 minutes', 'an hour', '9 PM' (game time); say it out loud so the player knows"})json"));
  addBuiltin(
      BuiltinAction::GoSeePerson,
      builtinRecord("Movement",
                    "Go over to someone nearby to talk to them (you walk; you drive if you're in a car and it's "
                    "far).",
                    "someone else you know is around", "the visit sequence: drive or walk up, call out, then talk",
                    goSeePerson, true, R"json({"name": "who to go and see: a person near the player, by name"})json"));
}

}  // namespace corvane::actions
