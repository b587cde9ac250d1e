#pragma once
// The actor and player objects: how templates, the mod API and the action rules see a known person and
// the player, as string-keyed maps (an object prints as its "__str__", the name). And the small
// operations every person-related template function shares: an id to a person, the position of an id,
// the people near an id.
//
// An id is text: an entity id (32 hexadecimal digits), a store key, an id the store maps to a key or a
// record's UUID; "player" and "" are the player. The all-zero entity id names nobody here.
//
// Every function may run on any task, many at once. Objects are built from the current snapshot (never
// changed after publication) and from copies of records taken under the store lock, which is held only
// while a record is found and copied.
#include <optional>
#include <string>
#include <string_view>

#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/templates/jinja_value.h"

namespace corvane::templates {

// What an id stands for now: a copy of the person's record (none when unknown), and the person's entry
// in the current snapshot (none when absent). A person of the snapshot without a record gets one.
struct ResolvedActor {
  std::optional<npcs::NPC> record;
  SnapshotPtr world;         // the snapshot looked at; null before the first
  const Ped* ped = nullptr;  // lives as long as world
  bool inWorld() const { return ped != nullptr; }
};
// The words for a snapshot's movement code ("walk" -> "walking") and footing code ("road" -> "in the
// road"); empty for codes without words.
std::string_view movementWords(std::string_view code);
std::string_view footingWords(std::string_view code);

ResolvedActor resolveActor(std::string_view id);

// The actor object of an id ("player" and "" give playerInfo()).
Value actorInfo(std::string_view id);
// The player object.
Value playerInfo();

// The same objects, built once per render and reused by its later calls (see render_memo.h).
Value actorObjectOnce(std::string_view id);
Value playerObjectOnce();

struct Position {
  double X = 0, Y = 0, Z = 0;
};
// The position of an id: the player's for "player" and "", else the person's snapshot entry; none
// before the first snapshot or when the person is not in it.
std::optional<Position> posOf(std::string_view id);

// The living humans within radius metres (3-D) of an id, nearest first, each {UUID, name, distance};
// for any id other than the player's, the player comes first whatever the distance. Empty when the
// id's position is unknown.
List nearbyList(std::string_view id, double radius);

// The id a template function's argument stands for: an object's "UUID" entry (as attributes are read),
// any other value as text; none gives "".
std::string actorID(const Value& value);

// The key relations, memories and phone threads are filed under: "" for "" and the all-zero id,
// "player" for "player", the record's store key for a known person, else the id itself.
std::string relationKey(std::string_view id);

// "just now", "%d minutes ago", "%d hours ago", "%d days ago".
std::string humanAgo(const corvane::Time& t);

}  // namespace corvane::templates
