/*
 * Makes people near the player speak up by two routes, both ending in a requested speech turn. One
 * task reads the event stream and lets at most one person react to an event. The other looks at
 * intervals whether a companion should talk, offers a decision the options the current world
 * allows, and turns the chosen key into a line to someone, a phone call or a mutter. The
 * reaction's times belong to its loop, while the companions' lull and phone times sit in a shared
 * part of the program. Neither task starts anything while speech is busy.
 */
#include "program/dialogue/gm_chatter.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "program/ai/scene.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/config/config.h"
#include "program/dialogue/actions_port.h"
#include "program/dialogue/ambient.h"
#include "program/dialogue/decisions.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/gamemaster.h"
#include "program/dialogue/nearby.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/points.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/senses_port.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/gamedata/data.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/npcs/npcstore.h"
#include "program/persona/familiarity.h"
#include "program/persona/roles.h"
#include "program/persona/traits.h"
#include "program/speech/speaker_state.h"
#include "program/speech/utterances.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

constexpr auto kFirstLook = 20s;
constexpr auto kQuietAfterPlayer = 25s;
constexpr auto kPhoneGap = 360s;
constexpr std::uint32_t kPhoneScenario = 0xA98783F1u;
// Measured from the event, while the bystanders' range is measured from the player.
constexpr double kReactRange = 12;
constexpr double kBystanderRange = 10;

constexpr std::string_view kCompanionInstructions =
    "You are the Game Master. Decide whether one of the player's companions says something right now, and to whom. "
    "Companions are people spending time with the player, and being together is the point: they comment on the "
    "place and what is around, on people passing by and on what just happened, ask the player questions, share "
    "stories from their own life (funny ones too) and tease each other. If the player mentioned a plan, they go "
    "along with it and add to it. They do not push errands, food, drinks or going somewhere else (least of all right "
    "after arriving somewhere) unless the player brought it up. Now and then, in a lull, one of them makes a short "
    "phone call or mutters to themselves. The player not talking is normal: nobody remarks on the silence, calls the "
    "player quiet or pushes for an answer. People out together are quiet much of the time, so when nothing new has "
    "happened, \"none\" is usually right. Mostly they talk to the player and to each other (with two or more, often "
    "to each other), only now and then to someone else close by. Their traits decide how chatty they are. A "
    "plug-in's lenses may have given one of them something on their mind: they should raise it.";

// The followers' task's own times.
struct Chatter {
  // Moves only when talk came out of a lull, not when an event prompted it.
  std::optional<SteadyTime> lastLull;
  std::optional<SteadyTime> lastPhone;
};
Chatter& chatter() { return part<Chatter>(); }

bool passed(const std::optional<SteadyTime>& at, Duration d, SteadyTime now) { return passedSince(at, d, now); }

// A missing interior and any value below 1 become 0, so they compare as the same place.
int interiorOf(const std::optional<std::int64_t>& interior) {
  return interior && *interior >= 1 ? static_cast<int>(*interior) : 0;
}

TurnWork answer(std::string id, std::string target, std::string trigger) {
  return answerAtDepthOne(std::move(id), std::move(target), std::move(trigger));
}

// Splits the events' text back into one entry per line, without the empty ones, for the decision's
// JSON state.
std::vector<std::string> eventLineList(const std::vector<events::Event>& list) {
  std::vector<std::string> out;
  std::istringstream lines(events::eventLines(list));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Finds the one best-placed witness of an event and requests a reaction. The two reference
// arguments belong to the caller's loop and change only when somebody was found.
void react(const events::Event& event, SteadyTime& lastReaction, bool& anyReaction) {
  ConfigRef c = C();
  if (!c->GameMaster || !c->GMReactions || gameState() != "playing") return;
  const bool gameLine = event.Type == "vanilla_line";
  // A game line passes on its type alone; other events must meet all four conditions.
  if (!gameLine && (event.Source != "builtin" || !event.ShortLived || event.Narrate || event.Importance < 2)) return;
  const SteadyTime now = clock().steadyNow();
  // Until the first reaction lastReaction holds no real time, so the flag keeps the gap from being
  // measured against it.
  if (anyReaction && now - lastReaction < std::chrono::seconds(c->GMReactGapS)) return;
  // A chance of 0.3 lets about three in ten events through.
  if (speech::speechBusy() || randomUnit() > c->GMReactChance) return;
  SnapshotPtr world = currentWorld();
  if (!world) return;
  const Player& player = world->PlayerState;
  const Ped* origin =
      !event.Originator.empty() && event.Originator != "player" ? world->ped(event.Originator) : nullptr;
  // Without an originator in the snapshot, or when it is the player, the player's interior is the
  // one to match.
  const int reference = origin ? interiorOf(origin->Int) : static_cast<int>(player.Interior);
  // From importance 3 the vehicle, interior and isolation checks fall away, so people in closed
  // cars can react too; the distances still hold. A game line never counts as big.
  const bool big = !gameLine && event.Importance >= 3;
  const double radius = nearbyRadiusOf(*c);
  const Ped* best = nullptr;
  double bestScore = std::numeric_limits<double>::infinity();
  for (const Ped& p : world->Peds) {
    if (!eligibleForGM(*world, p) || p.ID == event.Originator || p.ID == event.Target) continue;
    if (!big) {
      // A missing Open counts as closed.
      if (p.Veh && !p.Open.value_or(false) && !p.InPV) continue;
      // A missing or negative interior does not rule a person out; only a known one is compared.
      if (p.Int && *p.Int >= 0 && interiorOf(p.Int) != reference) continue;
      if (origin && persona::isolatedFromPed(p, *origin)) continue;
    }
    double d = distance3(p.X, p.Y, p.Z, event.X, event.Y, event.Z);
    if (d >= kReactRange || toPlayer(p, player) > radius) continue;
    double score = d;
    if (gameLine && origin) {
      double f = persona::familiarity(p.ID, origin->ID);
      // Below a familiarity of 0.5 a person must win a draw first: at a chattiness of 1 about 35
      // in 100 do.
      if (f < 0.5 && randomUnit() > 0.35 * persona::chattiness(p)) continue;
      // Knowing the speaker outweighs distance: familiarity 1 at 10 away scores 4 and beats a
      // stranger at 5.
      score -= 6 * f;
    }
    if (score < bestScore) {
      best = &p;
      bestScore = score;
    }
  }
  // Leaving before the times are set keeps the gap unspent, so the next event can still get a
  // reaction.
  if (!best) return;
  lastReaction = now;
  anyReaction = true;
  std::string target = "player";
  // An originator who is gone, dead or has Prot set is not spoken to; the words go to the player
  // instead.
  if (!event.Originator.empty() && event.Originator != "player")
    if (const Ped* o = world->ped(event.Originator); o && !o->Prot && !o->Dead) target = o->ID;
  std::string trigger = event.Text;
  if (gameLine) trigger += " (said near you; answer or comment only if you'd naturally do so, briefly)";
  requestSpeak(kReaction, "", event.Text, 1, answer(best->ID, target, trigger));
}

}  // namespace

void runGMReactions(std::stop_token stop) {
  events::EventStream stream = events::subscribeEvents();
  SteadyTime lastReaction{};
  bool anyReaction = false;
  while (!stop.stop_requested()) {
    // The hour only bounds a single wait; an empty result goes round to check for stop again.
    auto next = stream->popFor(std::chrono::hours(1), stop);
    if (next) react(**next, lastReaction, anyReaction);
  }
}

bool somethingHappened(Duration window) {
  const SystemTime now = clock().now();
  for (const events::Event& e : events::allEvents()) {
    // Relies on the newest events coming first: the first one older than the window ends the
    // search.
    if (now - e.Time.at() > window) break;
    // Every line added to the dialogue log becomes an event itself, so counting those could let
    // talk set off more talk.
    if (e.Importance >= 2 && !e.Type.starts_with("dialogue") && e.Kind != "speech" && e.Type != "memory_created" &&
        !e.Type.starts_with("package"))
      return true;
  }
  return false;
}

void companionAside(const std::string& id, bool phone) {
  SnapshotPtr world = currentWorld();
  const Ped* ped = world ? world->ped(id) : nullptr;
  // An injured companion mutters instead of phoning. When the person is not in the snapshot this
  // is not checked and the call goes ahead.
  if (phone && ped && portOf<SensesPort>()->injuredNow(*ped)) phone = false;
  const std::string name = npcs::npcName(id);
  std::string trigger;
  if (phone) {
    // Noted when the call is requested, so the gap before the next one runs from here, whoever
    // called this function.
    chatter().lastPhone = clock().steadyNow();
    std::uint32_t scenario = portOf<ActionsPort>()->bestPhoneScenario(id);
    // The fixed scenario stands in when none was found for this person.
    if (scenario == 0) scenario = kPhoneScenario;
    sendCmd(cmd::act(ActVerb::Scenario, id, kPlayerId, fmt::format("{}:{}", scenario, 22000)));
    publish("gm", "Game Master", name + " takes a call");
    trigger = fmt::format(
        "(Your phone: you're on a short call with someone from your own life (a friend, family, work: whoever fits "
        "you), not {}. Say your side of it, in the moment, a line or two; we only hear you. Then you'll hang up.)",
        npcs::playerName());
  } else {
    publish("gm", "Game Master", name + " mutters to themselves");
    trigger =
        "(Mutter something to yourself, under your breath: a thought out loud about something around you or on your "
        "mind. Not to anyone; a few words.)";
  }
  requestSpeak(kDirected, "gmf", trigger, 0, answer(id, "player", trigger));
}

// True only when a turn was requested; every other way out means that nobody speaks this time.
bool companionsTalk() {
  ConfigRef c = C();
  SnapshotPtr world = currentWorld();
  if (!world || speech::speechBusy() || playerTurnsRunning() > 0 || world->PlayerState.Conv) return false;
  const SteadyTime now = clock().steadyNow();
  // When the player has not said a line yet, this holds nobody back.
  if (auto said = lastPlayerLineAt(); said && now - *said < kQuietAfterPlayer) return false;
  auto& state = chatter();
  const bool happened = somethingHappened(90s);
  const auto idle = std::chrono::seconds(std::max<std::int64_t>(30, c->FollowerIdleS));
  // Something new in the last 90 s is enough at any look; otherwise the idle time, never under 30
  // s, must have passed since the last lull talk.
  if (!happened && !passed(state.lastLull, idle, now)) return false;
  const Player& player = world->PlayerState;
  const double radius = nearbyRadiusOf(*c);
  std::vector<const Ped*> companions, talkers, bystanders;
  for (const Ped& p : world->Peds) {
    if (!(p.Follower || p.Guard) || p.Dead || p.Combat || speech::unconsciousPed(p) || toPlayer(p, player) > radius)
      continue;
    companions.push_back(&p);
  }
  // Each companion draws separately. Those who lose can still be spoken to, but get no options of
  // their own to speak.
  for (const Ped* p : companions)
    if (randomUnit() < persona::talkChance(c->GMFollowersChance, npcs::npcSnapshot(p->ID))) talkers.push_back(p);
  // With no talkers the look ends here, before a decision is asked for.
  if (talkers.empty()) return false;
  for (const Ped& p : world->Peds) {
    // These are the first two in snapshot order, not the two nearest.
    if (bystanders.size() == 2) break;
    if (!p.Human || p.Dead || p.Combat || p.Flee || p.Follower || p.Guard || p.Prot || p.PC != 0) continue;
    if (toPlayer(p, player) <= kBystanderRange) bystanders.push_back(&p);
  }
  struct Pick {
    std::string a, b;
  };
  // Ties each option key to its speaker and target, so the answer is looked up and never parsed:
  // "c1_c2" is the first companion speaking to the second.
  std::map<std::string, Pick> picks;
  DecisionAsk ask;
  ask.kind = "companion_talk";
  ask.answerField = "choice";
  ask.label = "Game Master (companions)";
  ask.instructions = std::string(kCompanionInstructions);
  ask.options["none"] = "Nobody says anything right now: nothing worth saying, or they just spoke.";
  const std::string playerName = npcs::playerName();
  // Calls are offered only while the player is on foot and almost still, and 360 s after the last
  // one.
  const bool phoneLull = !player.Veh && player.Speed < 0.5 && passed(state.lastPhone, kPhoneGap, now);
  Json profiles = Json::object();
  for (std::size_t i = 0; i < companions.size(); ++i) {
    Json profile = shortProfile(*world, *companions[i]);
    // Profiles go in for all companions, since a silent one may be the target; the numbering from
    // 1 matches the option keys.
    profiles[fmt::format("c{}", i + 1)] = profile;
    if (std::find(talkers.begin(), talkers.end(), companions[i]) == talkers.end()) continue;
    const std::string& id = companions[i]->ID;
    const std::string name = profile.value("name", npcs::npcName(id));
    // Writes the option and its pick under the same key, so whatever is offered here can be found
    // again below.
    auto add = [&](std::string key, std::string text, std::string target) {
      ask.options[key] = std::move(text);
      picks[key] = {id, std::move(target)};
    };
    add(fmt::format("c{}_player", i + 1), fmt::format("{} says something to {}", name, playerName), "player");
    for (std::size_t j = 0; j < companions.size(); ++j) {
      if (j == i) continue;
      add(fmt::format("c{}_c{}", i + 1, j + 1),
          fmt::format("{} says something to {} (another companion)", name, npcs::npcName(companions[j]->ID)),
          companions[j]->ID);
    }
    if (phoneLull && !companions[i]->Veh)
      add(fmt::format("c{}_phone", i + 1),
          fmt::format("{} gets on their phone for a short call with someone from their own life (only now and then, in "
                      "a lull)",
                      name),
          "@phone");
    add(fmt::format("c{}_self", i + 1),
        fmt::format("{} mutters something to themselves (now and then: a thought out loud)", name), "@self");
    for (std::size_t k = 0; k < bystanders.size(); ++k)
      add(fmt::format("c{}_o{}", i + 1, k + 1),
          fmt::format("{} says something to {}, who's close by (only now and then, when it fits)", name,
                      npcs::npcName(bystanders[k]->ID)),
          bystanders[k]->ID);
  }
  ask.state = Json{{"companions", profiles},
                   {"recent_dialogue", recentDialogueState(8)},
                   {"recent_events", eventLineList(events::recentEvents("", 5))},
                   {"location", describeLocation(player.Interior > 0, player.X, player.Y)},
                   {"scene", ai::sceneDescription()}};
  std::string chosen;
  // Without a decision a random talker addresses the player four times in five; otherwise the
  // choice stays empty.
  if (auto decided = decideOrMeta(ask)) {
    chosen = *decided;
  } else if (randomUnit() >= 0.2) {
    const Ped* talker = talkers[randomBelow(talkers.size())];
    // The keys count companions, not talkers: when only the second companion may talk, the key
    // must be "c2_player".
    std::size_t index = std::find(companions.begin(), companions.end(), talker) - companions.begin();
    chosen = fmt::format("c{}_player", index + 1);
  }
  // An empty choice, "none" and an unknown key all have no pick and end here.
  auto pick = picks.find(chosen);
  if (pick == picks.end()) return false;
  // Reached only with a real pick, so after "none" the lull stays open and the next look may ask
  // again.
  if (!happened) state.lastLull = now;
  const auto& [a, b] = pick->second;
  // These two targets are markers, not ids, and must be caught before a name is looked up for
  // them.
  if (b == "@phone" || b == "@self") {
    companionAside(a, b == "@phone");
    return true;
  }
  const std::string targetName = b == "player" ? playerName : npcs::npcName(b);
  publish("gm", "Game Master", npcs::npcName(a) + " talks to " + targetName);
  std::string trigger = fmt::format(
      "(You're spending time with {}. Say something to {} now, naturally: something you notice around you, someone "
      "passing, what just happened, a question, a jab or a joke, a story from your own life. Not a new plan, an "
      "errand, food, or going somewhere else; not a question you already asked.)",
      playerName, targetName);
  requestSpeak(kDirected, "gmf", trigger, 0, answer(a, b, trigger));
  return true;
}

void runGMFollowers(std::stop_token stop) {
  SteadyTime next = clock().steadyNow() + kFirstLook;
  while (clock().sleepFor(1s, stop)) {
    ConfigRef c = C();
    // While this holds the task back, next stays put, so an overdue look follows within about a
    // second of play resuming.
    if (!c->GameMaster || !c->GMFollowers || gameState() != "playing") continue;
    const SteadyTime now = clock().steadyNow();
    if (now < next) continue;
    // Set before the talk, so the gap runs from the start of the look and a look that ends in
    // silence uses it up too.
    next = now + std::chrono::seconds(c->GMFollowersS);
    companionsTalk();
  }
}

}  // namespace corvane::dialogue
