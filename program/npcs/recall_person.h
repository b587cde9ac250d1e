#pragma once
// Recalling a persistent character to the player: the ped that still plays them, moved close when far;
// else another living ped found to be them; else the same model spawned near the player; else an
// ordinary ped of the same look taking over the role. Queued while the game is not being played.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/link/command_catalogue.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

struct RecallResult {
  std::string CVID;
  std::string Entity;
  std::string How;  // nearby, moved, respawned, recast or queued
  std::string Message;

  static constexpr auto jsonFields() {
    return std::tuple{field("cv_id", &RecallResult::CVID), field("entity", &RecallResult::Entity),
                      field("how", &RecallResult::How), field("message", &RecallResult::Message)};
  }
};

// While playing the same as recallPersonaNow; else a background wait for play (up to 15 minutes) and
// the answer "queued". Blocks its caller while playing (up to 3 s plus 2 x 2.5 s).
Result<RecallResult> recallPersona(std::string_view cvID, bool walkUp);
Result<RecallResult> recallPersonaNow(std::string_view cvID, bool walkUp);

// The living ped that plays the person now, by entity id, record key, or first name and model nearby.
std::optional<std::string> inWorld(const Snapshot& world, const NPC& npc);
// Spawns a person (SPAWN) or a vehicle (SPAWNVEH) of the model at the point and waits up to 12 s for the
// game: the new entity id, or the game's reason ("unknown" when it gave none), the reply time-out's
// error, or "no model key" (nothing sent). The extra value, when not empty, goes out as the sixth field.
// Not on the line consumer.
enum class SpawnKind { Person, Vehicle };
Result<std::string> spawnAt(SpawnKind kind, std::string_view modelKey, const Position& at, double heading,
                            std::string_view extra = {});
// The person exists only once in the game: a name the game gives them, one of the two player characters,
// or a model that is not an ambient one.
bool uniqueCharacter(const NPC& npc);
// Brings the person in at the point: a one-of-a-kind character whose ped (or look) is around is moved
// there instead; else their model is spawned, in their saved outfit when it belongs to that model. The
// entity id or spawnAt's error. Not on the line consumer.
Result<std::string> spawnPersonAt(double x, double y, double z, double heading, const NPC& npc);
// Moves a ped to a point ("%.2f,%.2f,%.2f"); whether the command was sent. A companion (following or
// guarding in its record, or a follower or guard in the snapshot) is moved at most once every 4 minutes;
// a refused move is written to the session log at most once a minute. Any task.
bool placePed(std::string_view entity, const Position& at);
// The point d metres ahead of the player (heading h in degrees).
Position pointNearPlayer(const Player& player, double d);

}  // namespace corvane::npcs
