/*
 * Finds or makes a ped to play a persistent character and brings it to the player. recallPersona
 * calls recallPersonaNow at once during play, or from a job that waits for play. recallPersonaNow
 * tries in turn the ped bound to the record, another ped that inWorld recognises, a spawn through
 * spawnPersonAt and spawnAt, and an ambient ped of the same model; the first that works ends the
 * search, and a newly chosen ped is bound with linkEntity. Moves go through placePed, which limits
 * companions by the times kept in Placements. Replies and sleeps block the caller.
 */
#include "program/npcs/recall_person.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <numbers>
#include <unordered_map>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/npcs/events_port.h"
#include "program/npcs/names.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/npcs/persistent.h"
#include "program/sessionlog/doclog.h"

namespace corvane::npcs {
namespace {

using namespace std::chrono_literals;

std::optional<NPC> byCVID(std::string_view cvID) {
  return newestNPCWhere([&](const NPC& npc) { return npc.CVID == cvID; });
}

double distance(const Player& player, const Ped& ped) {
  return std::sqrt(std::pow(ped.X - player.X, 2) + std::pow(ped.Y - player.Y, 2) + std::pow(ped.Z - player.Z, 2));
}

// "Maria Lopez" gives "maria"; a name without a space is taken whole, and an empty one stays
// empty. The cast to unsigned char is needed because tolower is undefined for negative values.
std::string lowerFirstWord(const NPC& npc) {
  std::string from = npc.First.empty() ? npc.Name : npc.First;
  std::string word = from.substr(0, from.find(' '));
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

// True for a key made only of zeros and also for an empty key, since all_of holds on an empty
// range.
bool noModel(std::string_view mk) {
  return std::ranges::all_of(mk, [](char c) { return c == '0'; });
}

void approach(bool walkUp, std::string_view entity) {
  if (walkUp) sendCmd(cmd::act(ActVerb::Approach, entity, kZeroId, ""));
}

RecallResult answer(std::string_view cvID, std::string entity, std::string how, std::string message) {
  return RecallResult{std::string(cvID), std::move(entity), std::move(how), std::move(message)};
}

constexpr auto kCompanionMoveGap = std::chrono::minutes(4);
constexpr auto kRefusalLogGap = std::chrono::seconds(60);

// When each companion was last placed next to the player and last refused (a part of the program).
struct Placement {
  SystemTime placed{};   // zero: never
  SystemTime refused{};  // zero: never
};
struct Placements {
  std::mutex mutex;                                   // the placement lock: guards people
  std::unordered_map<std::string, Placement> people;  // entity id -> times
};
Placements& placements() { return part<Placements>(); }

// Following or guarding in its record, or a follower or guard in the current snapshot.
bool isCompanion(std::string_view entity) {
  {
    // lookup gives a pointer into the store, so the flags are read while its lock is held. The
    // lock is released before the snapshot is fetched.
    std::lock_guard lock(storeMutex());
    if (const NPC* npc = lookup(entity); npc && (npc->Following || npc->Guard)) return true;
  }
  auto world = currentWorld();
  const Ped* ped = world ? world->ped(entity) : nullptr;
  return ped && (ped->Follower || ped->Guard);
}

// Waits until a snapshot holds the entity, looking every 250 ms for at most 2.5 s.
bool showsUp(const std::string& entity) {
  // Eleven looks with ten waits between them; the last look has no wait after it, so a failure is
  // reported at once.
  for (int i = 0; i <= 10; ++i) {
    if (auto world = currentWorld(); world && world->ped(entity)) return true;
    if (i < 10) clock().sleepFor(250ms);
  }
  return false;
}

}  // namespace

Position pointNearPlayer(const Player& player, double d) {
  double h = player.H * std::numbers::pi / 180;
  return Position{player.X + d * std::sin(h), player.Y - d * std::cos(h), player.Z};
}

// Only companions are limited; other peds are moved on every call. The check and the new time are
// set under one lock, so two tasks can't both move the same companion within the gap. The log
// lines are written after that lock is released.
bool placePed(std::string_view entity, const Position& at) {
  if (isCompanion(entity)) {
    const SystemTime now = clock().now();
    std::optional<double> logRefusal;  // seconds since the last move, when the refusal is written
    bool refused = false;
    {
      auto& state = placements();
      std::lock_guard lock(state.mutex);
      // Entries past both windows say nothing any more: the table keeps only the people moved lately.
      std::erase_if(state.people, [&](const auto& entry) {
        // These tests are the exact opposites of the two below, so dropping an entry never allows
        // a move or a log line early. A time still at zero counts as long past.
        return now - entry.second.placed >= kCompanionMoveGap && now - entry.second.refused > kRefusalLogGap;
      });
      Placement& person = state.people[std::string(entity)];
      if (person.placed != SystemTime{} && now - person.placed < kCompanionMoveGap) {
        refused = true;
        if (person.refused == SystemTime{} || now - person.refused > kRefusalLogGap)
          logRefusal = std::chrono::duration<double>(now - person.placed).count();
        // Set on every refusal, logged or not, so the quiet minute starts again each time:
        // refusals at 30, 50 and 95 s after a move log only the first, because the later ones
        // follow the previous refusal by 20 and 45 s.
        person.refused = now;
      } else {
        person.placed = now;
      }
    }
    if (logRefusal)
      writeSessionLog("follow",
                      fmt::format("{}: not moved (your companion was last moved {:.0f} s ago; at most once every 4 "
                                  "minutes)",
                                  npcName(entity), *logRefusal));
    if (refused) return false;
    writeSessionLog("follow", npcName(entity) + ": moved to you (companion; next move allowed in 4 minutes)");
  }
  sendCmd(cmd::act(ActVerb::Place, entity, kZeroId, cmd::position(at)));
  return true;
}

std::optional<std::string> inWorld(const Snapshot& world, const NPC& npc) {
  auto alive = [](const Ped& ped) { return ped.Human && !ped.Dead; };
  // The entity id in the record is tried first and is enough alone, if that ped is human and
  // alive. The loop below is for a person whose ped now has another id.
  if (!npc.ID.empty())
    if (const Ped* own = world.ped(npc.ID); own && alive(*own)) return own->ID;
  std::string first = lowerFirstWord(npc);
  for (const Ped& ped : world.Peds) {
    if (!alive(ped)) continue;
    NPC record = npcSnapshot(ped.ID);
    if (!npc.Key.empty() && record.Key == npc.Key) return ped.ID;
    // The weaker match, for a ped that has a record of its own under another key: same first word
    // of the name, same model, and less than 200 from the player. Names of one letter or none are
    // too vague to count, and a missing model key on either side rules it out.
    if (first.size() > 1 && !record.Key.empty() && lowerFirstWord(record) == first && !ped.MK.empty() &&
        !npc.ModelKey.empty() && sameModel(ped.MK, npc.ModelKey) && distance(world.PlayerState, ped) < 200)
      return ped.ID;
  }
  return std::nullopt;
}

// Sends one request and waits for its reply. A missing reply gives the request's error; a reply
// that isn't OK or has no id gives the game's reason. The extra value is used for a person only: a
// vehicle's command is built without it.
Result<std::string> spawnAt(SpawnKind kind, std::string_view modelKey, const Position& at, double heading,
                            std::string_view extra) {
  if (modelKey.empty()) return fail("no model key");
  const bool person = kind == SpawnKind::Person;
  auto reply = request(
      [&](std::string_view req) {
        return person ? cmd::spawn(req, modelKey, at, heading, extra) : cmd::spawnVeh(req, modelKey, at, heading);
      },
      kSpawnTimeout);
  if (!reply) return std::unexpected(reply.error());
  SpawnedReply spawned = parseReply<SpawnedReply>(*reply).value_or(SpawnedReply{});
  if (!spawned.OK || spawned.ID.empty()) return fail(spawned.Why.empty() ? "unknown" : spawned.Why);
  writeSessionLog("spawn", fmt::format("{} {} at {:.0f},{:.0f} -> {}", person ? "SPAWN" : "SPAWNVEH", modelKey, at.X,
                                       at.Y, spawned.ID));
  return spawned.ID;
}

// Any one of the three signs is enough. The answer decides whether spawnPersonAt first looks for a
// ped to move, so a wrong yes could pull in an ambient ped that merely has the same model.
bool uniqueCharacter(const NPC& npc) {
  if (!npc.GameName.empty()) return true;
  const std::uint32_t pc = parsePC(npc.PCHash);
  return pc == 0x072B3FF4u || pc == 0xD058819Fu || nonAmbientModel(npc.ModelName);
}

Result<std::string> spawnPersonAt(double x, double y, double z, double heading, const NPC& npc) {
  const Position at{x, y, z};
  if (uniqueCharacter(npc))
    if (auto world = currentWorld()) {
      for (const Ped& ped : world->Peds) {
        // These peds are passed over even when their id or look matches, so a follower or guard is
        // never taken from its place by a spawn.
        if (ped.Dead || !ped.Human || ped.Follower || ped.Guard || ped.InPV || ped.Prot) continue;
        // An unrecorded look is nobody's look: without both keys only the entity id counts.
        bool looksLike = !ped.MK.empty() && !npc.ModelKey.empty() && sameModel(ped.MK, npc.ModelKey);
        if (!(!npc.ID.empty() && ped.ID == npc.ID) && !looksLike) continue;
        sendCmd(cmd::act(ActVerb::Clear, ped.ID, kZeroId, ""));
        placePed(ped.ID, at);
        writeSessionLog("spawn", npc.Name + ": moved here instead of spawned (there's only one of them)");
        return ped.ID;
      }
    }
  // The outfit is sent only when it has exactly 24 characters and was saved for the current model;
  // otherwise the person is spawned without one.
  const bool outfitFits = npc.Outfit.size() == 24 && sameModel(npc.OutfitMK, npc.ModelKey);
  return spawnAt(SpawnKind::Person, npc.ModelKey, at, heading, outfitFits ? std::string_view(npc.Outfit) : "");
}

// Blocks while it asks the game and waits for a spawned ped to appear. An unknown id, a dead
// person or a missing snapshot ends it before any command is sent.
Result<RecallResult> recallPersonaNow(std::string_view cvID, bool walkUp) {
  auto found = byCVID(cvID);
  if (!found) return fail("no persistent NPC " + std::string(cvID));
  const NPC npc = *found;
  const std::string& name = npc.Name;
  if (npc.Deceased) return fail(name + " is dead");
  auto world = currentWorld();
  if (!world) return fail("the game isn't connected");
  const Player player = world->PlayerState;  // a copy: world may be replaced by a newer picture below

  if (!npc.ID.empty()) {
    auto reply = request([&](std::string_view req) { return cmd::exists(req, npc.ID); });
    // A failed request ends the recall: without an answer the old ped may still be there, and
    // going on could spawn a second one.
    if (!reply) return std::unexpected(reply.error());
    auto there = parseReply<ExistsReply>(*reply);
    if (there && there->Exists) {
      if (!sameModel(there->MK, npc.ModelKey)) {
        docWrite("persist", fmt::format("{}: entity {} is another ped now (model {}, not {}): respawning", name, npc.ID,
                                        there->MK, npc.ModelKey));
      } else {
        if (auto latest = currentWorld()) world = latest;  // the picture may have moved on during the wait
        const Ped* ped = world->ped(npc.ID);
        std::string how = "nearby";
        // The game can know an entity that the snapshot doesn't hold; it is treated as far away. A
        // ped at 59 stays where it is and is "nearby", one at 61 is sent to a point 18 from the
        // player.
        if (!ped || distance(world->PlayerState, *ped) > 60) {
          placePed(npc.ID, pointNearPlayer(world->PlayerState, 18));
          how = "moved";
        }
        approach(walkUp, npc.ID);
        return answer(cvID, npc.ID, how, name + " is on the way");
      }
    }
  }

  if (auto latest = currentWorld()) world = latest;
  // inWorld tries the recorded id too, but that ped was just reported gone or of another model, so
  // a match on the same id is not accepted.
  if (auto playing = inWorld(*world, npc); playing && *playing != npc.ID) {
    linkEntity(npc.Key, *playing);
    approach(walkUp, *playing);
    return answer(cvID, *playing, "nearby", name + " is on the way");
  }

  // Checked only now because a ped found above needs no recorded model. Both ways left, the spawn
  // and the same-model search, depend on it.
  if (noModel(npc.ModelKey)) return fail(name + " can't be respawned: their model wasn't recorded");

  std::string entity;
  Error spawnError;
  // Only a ped that fails to show up leads to the second, closer try. An error from the spawn
  // itself ends the loop, and both cases go on to the same-model search.
  for (double d : {9.0, 5.0}) {
    Position at = pointNearPlayer(player, d);
    auto spawned = spawnPersonAt(at.X, at.Y, at.Z, player.H, npc);
    if (!spawned) {
      spawnError = spawned.error();
      break;
    }
    if (showsUp(*spawned)) {
      entity = *spawned;
      break;
    }
    // A ped that never appeared is nobody the player can meet: reported, not counted as a success.
    spawnError = Error{"the spawned ped didn't show up"};
    if (d == 9.0) docWrite("persist", name + ": the spawned ped didn't show up, spawning again closer");
  }

  if (!entity.empty()) {
    linkEntity(npc.Key, entity);
    keepAlive(entity);
    approach(walkUp, entity);
    // Respawns counts only this way of coming back; a person recast below has just the Despawned
    // mark cleared.
    withNPC(npc.Key, [](NPC& record) {
      ++record.Respawns;
      record.Despawned = false;
    });
    portOf<EventsPort>()->emitEvent(Event{.Type = "npc_respawned",
                                          .Data = Json{{"cv_id", std::string(cvID)}},
                                          .Originator = entity,
                                          .Target = "player",
                                          .Text = name + " is back"});
    return answer(cvID, entity, "respawned",
                  name + " was respawned (same model; the game may dress them differently than before)");
  }

  docWrite("persist", fmt::format("{}: spawn failed ({}): a same-model ped nearby, if any", name, spawnError.message));
  if (auto now = currentWorld()) {
    std::vector<std::string> bound;
    // Entities bound to any persona are collected first, so the search can't take a ped that
    // already plays somebody else.
    for (const NPC& p : personas()) bound.push_back(p.ID);
    const Ped* best = nullptr;
    // Serves as the search radius and then as the best distance so far: with matching peds at 120,
    // 80 and 100, the first is taken, the second replaces it and the third is passed over.
    double bestD = 150;
    for (const Ped& ped : now->Peds) {
      double d = distance(now->PlayerState, ped);
      if (d >= bestD || ped.Dead || !ped.Human || ped.Prot || ped.PC != 0 || ped.Follower || ped.Guard || ped.Veh)
        continue;
      if (std::ranges::find(bound, ped.ID) != bound.end() || ped.MK.empty() || !sameModel(ped.MK, npc.ModelKey))
        continue;
      best = &ped;
      bestD = d;
    }
    if (best) {
      linkEntity(npc.Key, best->ID);
      keepAlive(best->ID);
      if (bestD > 40) placePed(best->ID, pointNearPlayer(now->PlayerState, 14));
      approach(walkUp, best->ID);
      withNPC(npc.Key, [](NPC& record) { record.Despawned = false; });
      docWrite("persist", fmt::format("{}: an ambient ped of the same model ({}) took their place", name, best->ID));
      return answer(cvID, best->ID, "recast", name + " is on the way");
    }
  }
  return fail("spawn failed: " + spawnError.message + "; and nobody of the same look is nearby to play them");
}

// When the game isn't being played, only an unknown id fails right away. Everything else, such as
// the person being dead, comes out later as a notification from the job.
Result<RecallResult> recallPersona(std::string_view cvID, bool walkUp) {
  if (gameState() == kPlaying) return recallPersonaNow(cvID, walkUp);
  auto found = byCVID(cvID);
  if (!found) return fail("no persistent NPC " + std::string(cvID));
  std::string name = found->Name;
  // It waits (up to 15 minutes) for the game to play: a job.
  (void)startJob("recall", [id = std::string(cvID), walkUp, name](std::stop_token stop) {
    // The deadline uses the steady clock, so a change of the system time neither shortens nor
    // lengthens the wait.
    auto until = clock().steadyNow() + 15min;
    while (gameState() != kPlaying) {
      // Reaching the deadline or being stopped ends the job without a notification.
      if (clock().steadyNow() >= until || !clock().sleepFor(500ms, stop)) return;
    }
    if (!clock().sleepFor(1500ms, stop)) return;
    // The record is looked up again by id, so changes during the wait count: someone who died
    // meanwhile is reported as dead. The name in the failure notice is the one from when the job
    // was queued.
    auto recalled = recallPersonaNow(id, walkUp);
    if (!recalled) notify("Couldn't bring " + name + ": " + recalled.error().message);
    else notify(recalled->Message);
  });
  return answer(cvID, "", "queued", name + " will be brought to you as soon as you're back in the game");
}

}  // namespace corvane::npcs
