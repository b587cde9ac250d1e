/*
 * Plays short everyday scenes for people near the player, driven by world snapshots, random draws
 * and game commands. ambientScene works in stages: it picks a kind of scene, sends the person to a
 * spot, polls snapshots until they are close, hands the words to the dialogue code, and finally
 * lets them wander. inRoutine is the quick counterpart: it starts one person's trip to their
 * scheduled place and queues a remark. The waits go through nap, so a stopping program ends a
 * scene between steps. World snapshots are fetched again after long waits, because people may have
 * moved, died or gone.
 */
#include "program/companions/ambient.h"

#include <cmath>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "program/actions/vehicles_port.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/companions/friends/friends.h"
#include "program/companions/cameos.h"
#include "program/companions/packages.h"
#include "program/companions/plugins_port.h"
#include "program/companions/vehicles_port.h"
#include "program/config/config.h"
#include "program/dialogue/ambient.h"
#include "program/dialogue/gamemaster.h"
#include "program/dialogue/nearby.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/commands.h"
#include "program/memory/relations.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/npcs/schedule.h"
#include "program/npcs/story_peds.h"
#include "program/persona/pedtype.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

// False when the sleep was cut short or a stop was requested by its end; callers then give up
// without sending further commands.
bool nap(Duration d) {
  return clock().sleepFor(d, Program::current().stopToken()) && !Program::current().stopToken().stop_requested();
}

double nearbyRadius() { return dialogue::nearbyRadiusOf(*C()); }

bool coin() { return randomUnit() < 0.5; }

void dirNote(const std::string& text) { portOf<PluginsPort>()->dirNote(text); }

// The text form of a position for a command: 10, -4.5, 3 becomes "10.0,-4.5,3.0".
std::string at3(double x, double y, double z) { return fmt::format("{:.1f},{:.1f},{:.1f}", x, y, z); }

// "work at the Malibu Club", or "their day" when the usual day has nothing with a place now.
std::string outingOf(const Snapshot& world, const npcs::NPC& npc) {
  // The schedule is asked with a fractional hour, so 14:30 is looked up as 14.5. An entry with a
  // place but no category reads as "errands at" that place.
  const GameClock& c = world.Clock;
  auto entry =
      npcs::scheduleNow(static_cast<int>(c.DOW), static_cast<double>(c.H) + static_cast<double>(c.M) / 60.0, npc);
  if (!entry || entry->LocationName.empty()) return "their day";
  return lowerAscii(entry->Category.empty() ? std::string("errands") : entry->Category) + " at " + entry->LocationName;
}

// A friend of a fitting look spawned beside the person, tailing it; empty when none could come.
std::string friendFor(const npcs::NPC& npc, const std::string& entity, double x, double y, double z) {
  // A record without a model name gets one looked up from its model key, so that a fitting friend
  // can still be chosen.
  const std::string own = npc.ModelName.empty() ? persona::modelNameFor(npc.ModelKey) : npc.ModelName;
  const std::string model = pickFriendModel(own, "");
  if (model.empty()) return "";
  auto spawned = portOf<actions::VehiclesPort>()->spawnAt(modelKeyOf(model), x + 1.5, y + 1, z, 0);
  if (!spawned) return "";
  npcs::keepAlive(*spawned);
  // Blocks the calling scene for a second before the tail command; the result is ignored, so the
  // friend's id is returned even when the program is stopping.
  nap(1s);
  sendCmd(cmd::act(ActVerb::Tail, *spawned, entity, ""));
  return *spawned;
}

void speakAlone(const std::string& entity, const char* key, const std::string& target, const std::string& trigger,
                bool callGoesOn) {
  // The callback may run after this function has returned, so it holds copies of the strings. With
  // callGoesOn, a background task waits five seconds after npcRespondT returns and then asks for a
  // second line of the same call.
  dialogue::requestSpeak(4, key, trigger, 0,
                         [entity, target, trigger, callGoesOn](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                           dialogue::npcRespondT(entity, target, trigger, 1, turn);
                           if (!callGoesOn) return;
                           runInBackground("ambientCallGoesOn", [entity](std::stop_token) {
                             if (!nap(5s)) return;
                             dialogue::npcRespond(entity, "phone",
                                                  "(Still on the same call. They said something back; answer, then "
                                                  "maybe wrap it up.)",
                                                  1);
                           });
                         });
}

}  // namespace

SceneKind pickSceneKind(bool someoneKnown) {
  // The draw covers 0 to 2, so RunsInto can come from the coin alone. With someone known it gets
  // 1/2 and the other kinds 1/6 each; otherwise each of the three gets 1/3.
  const auto kind = static_cast<SceneKind>(randomBelow(3));
  return someoneKnown && coin() ? SceneKind::RunsInto : kind;
}

void ambientScene(const std::string& key, const std::string& entity, double x, double y) {
  if (!nap(1500ms)) return;
  const SnapshotPtr world = currentWorld();
  if (!world) return;
  const npcs::NPC npc = npcs::npcSnapshot(key);
  const Player& player = world->PlayerState;

  // Beside the player's line of sight to the person, never on it.
  const double b = std::atan2(y - player.Y, x - player.X);
  // The offset is 70 to 110 degrees to either side of the direction from player to person, at 14
  // to 18 m from the player. With the person due east (b = 0), an offset of 90 degrees and a reach
  // of 16, the spot is 16 m along +y from the player.
  double offset = (70 + 40 * randomUnit()) * std::numbers::pi / 180;
  if (coin()) offset = -offset;
  const double reach = 14 + 4 * randomUnit();
  const double asideX = player.X + reach * std::cos(b + offset), asideY = player.Y + reach * std::sin(b + offset);

  std::optional<Ped> known;
  // Takes the first match in the order storyPeds gives, not the nearest. People within 10 m of the
  // player are passed over, as are those without a store key or without any familiarity with this
  // person.
  for (const Ped& p : npcs::storyPeds(*world, 30 + nearbyRadius())) {
    if (p.ID == entity) continue;
    if (std::hypot(p.X - player.X, p.Y - player.Y, p.Z - player.Z) < 10) continue;
    const std::string otherKey = npcs::npcKeyFor(p.ID);
    if (otherKey.empty() || memory::getRelation(key, otherKey).Familiarity <= 0) continue;
    known = p;
    break;
  }

  SceneKind kind = pickSceneKind(known.has_value());
  const std::string outing = outingOf(*world, npc);
  std::string friendId;
  // A friend is spawned only once this kind is drawn. If none comes, the scene falls back to
  // self-talk or a call at even odds, so the WithFriend case below has a friend id to work with.
  if (kind == SceneKind::WithFriend) {
    friendId = friendFor(npc, entity, x, y, player.Z);
    if (friendId.empty()) kind = coin() ? SceneKind::SelfTalk : SceneKind::PhoneCall;
  }

  // known holds a value here, since pickSceneKind returns RunsInto only when told that someone is
  // known.
  if (kind == SceneKind::RunsInto) sendCmd(cmd::act(ActVerb::Approach, entity, known->ID, ""));
  else sendCmd(cmd::act(ActVerb::Goto, entity, kPlayerId, at3(asideX, asideY, player.Z)));

  // Checks about once a second for arrival within 4 m. Running out of tries does not cancel the
  // scene: the words are then spoken wherever the person has got to. A missing snapshot, or a
  // person gone or dead, ends it.
  for (int second = 0; second < 25; ++second) {
    const SnapshotPtr now = currentWorld();
    const Ped* self = now ? now->ped(entity) : nullptr;
    if (!self || self->Dead) return;
    // The goal is worked out anew on each pass because the person being met may be walking too; if
    // they have left the snapshot, the spot beside the player is used.
    double gx = asideX, gy = asideY;
    if (kind == SceneKind::RunsInto)
      if (const Ped* other = now->ped(known->ID)) gx = other->X, gy = other->Y;
    if (std::hypot(self->X - gx, self->Y - gy) < 4) break;
    if (!nap(1s)) return;
  }

  switch (kind) {
    case SceneKind::SelfTalk:
      dirNote(npc.Name + " is around, talking to themselves");
      speakAlone(entity, "ambient-self", "self",
                 "(You're out for " + outing +
                     ". Nobody's with you. Mutter something to yourself about what's on your mind right now: "
                     "something going on in your own life.)",
                 false);
      break;
    case SceneKind::PhoneCall: {
      const std::string caller = kSceneCallers[randomBelow(std::size(kSceneCallers))];
      dirNote(npc.Name + " is around, on a call with " + caller);
      speakAlone(entity, "ambient-phone", "phone",
                 fmt::format("(You're out for {}. Your phone rings: it's {}, about a problem in your life. Say your "
                             "side of the call.)",
                             outing, caller),
                 coin());
      break;
    }
    case SceneKind::WithFriend:
      dirNote(npc.Name + " is around with a friend");
      dialogue::triggerGameMasterTopic(npc.Name + " is out with a friend for " + outing +
                                           "; the two of them talk about something from their own lives (not about "
                                           "anyone around them)",
                                       entity, friendId);
      // The friend's farewell runs in the background so this scene need not wait three minutes for
      // it. The id is copied because the scene may have ended by then.
      runInBackground("ambientFriendLeaves", [friendId](std::stop_token) {
        if (!nap(180s)) return;
        sendCmd(cmd::act(ActVerb::Wander, friendId, kPlayerId, ""));
        sendCmd(cmd::act(ActVerb::Release, friendId, kPlayerId, ""));
      });
      break;
    case SceneKind::RunsInto: {
      const std::string name = npcs::npcName(known->ID);
      dirNote(npc.Name + " runs into " + name);
      dialogue::triggerGameMasterTopic(
          fmt::format("{} runs into {} in their usual part of town; they talk about something from their own life",
                      npc.Name, name),
          entity, known->ID);
      break;
    }
  }

  if (!nap(50s)) return;
  const SnapshotPtr later = currentWorld();
  const Ped* self = later ? later->ped(entity) : nullptr;
  // Someone who has meanwhile become a follower or guard, or is in a talk package, is left alone;
  // a wander command would pull them out of it.
  if (!self || self->Follower || self->Guard || hasPackage(entity, kTalkPackage)) return;
  sendCmd(cmd::act(ActVerb::Wander, entity, kPlayerId, ""));
}

bool inRoutine(const Snapshot& world) {
  const GameClock& c = world.Clock;
  const double hour = static_cast<double>(c.H) + static_cast<double>(c.M) / 60.0;
  for (const Ped& p : npcs::storyPeds(world, nearbyRadius())) {
    if (p.Veh) continue;
    // People with Scen set are passed over half the time, so they leave for their schedule less
    // often than the others.
    if (p.Scen && coin()) continue;
    const npcs::NPC npc = npcs::npcSnapshot(p.ID);
    auto entry = npcs::scheduleNow(static_cast<int>(c.DOW), hour, npc);
    if (!entry) continue;
    const auto& at = entry->LocationCoords;
    const double d = std::hypot(p.X - at[0], p.Y - at[1]);
    // At under 120 m they count as already there, and beyond 6000 m the trip is not started.
    // Distance is measured on the map plane, without height.
    if (d < 120 || d > 6000) continue;
    portOf<VehiclesPort>()->travel(false, at[0], at[1], at[2], npc);
    dirNote(npc.Name + " heads off: " + entry->Category + " at " + entry->LocationName);
    const std::string prompt = fmt::format(
        "(It's about time for {} at {}, like most days. You're heading there now. Mutter something about it, or "
        "tell whoever you're with.)",
        entry->Category, entry->LocationName);
    const std::string addressee = dialogue::reactTarget(world, "", p);
    // The remark may be spoken after this function has returned, so the callback copies the id,
    // addressee and prompt and keeps no reference to the snapshot.
    dialogue::requestSpeak(4, "routine", prompt, 0,
                           [id = p.ID, addressee, prompt](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                             dialogue::npcRespondT(id, addressee, prompt, 1, turn);
                           });
    // One departure per call: the first person who fits ends the search.
    return true;
  }
  return false;
}

}  // namespace corvane::companions
