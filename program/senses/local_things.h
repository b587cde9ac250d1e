#pragma once
// The things a person could do right where it stands: copy someone nearby, sit or lean, use a spot of the
// runtime list, or go into a shop and buy something. The numbered list goes into the person's reply
// prompt; an item the model picks is carried out through ACT lines, and what was done counts as done for
// 25 minutes so that the person moves on. The offered and done tables live for the program run only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::senses {

struct LocalThing {
  std::string ID;         // "L1" to "L12"
  std::string Label;      // the words the model sees
  std::string Kind;       // "do", "seat", "thing" or "shop"
  std::int64_t Scen = 0;  // "do": the other person's scenario hash
  double X = 0, Y = 0, Z = 0;
  double D = 0;  // metres from the person when the list was made; 0 for "seat"

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &LocalThing::ID),     field("label", &LocalThing::Label),
                      field("kind", &LocalThing::Kind), field("scen", &LocalThing::Scen, Omit::Empty),
                      field("x", &LocalThing::X),       field("y", &LocalThing::Y),
                      field("z", &LocalThing::Z),       field("d", &LocalThing::D)};
  }
};

// How long a done item counts as done.
inline constexpr Duration kLocalDoneFor = std::chrono::minutes(25);

// The sorted, numbered list (at most 12) for a person of the snapshot. Any task.
std::vector<LocalThing> localThingsFor(const Snapshot& world, const Ped& person);
// The prompt lines for the person of the current snapshot (empty without it); the list is kept as what
// the person was offered. Any task.
std::string localThingsText(const std::string& id);
// Keeps the list as what the person was offered (a story hands a person its own choices). Any task.
void offerLocalThings(const npcs::NPC& person, std::vector<LocalThing> things);
// The list last offered to the person (by store key) in the last 25 minutes; none without one. Any task.
std::optional<std::vector<LocalThing>> thingsOffered(const std::string& key);
// Carries out an offered item ("L3"); what to buy in a shop. The action log's text, empty when nothing
// was started or for a "do" item. Runs in the action's task; the walk to an item goes on in a task of
// its own.
std::string localInteraction(const SnapshotPtr& world, const std::string& item, const std::string& what,
                             const npcs::NPC& person);

// The done key of a label: its part before the first " (", trimmed, in lower case.
std::string localDoneKey(std::string_view label);
void localDone(const std::string& key, std::string_view label);
// Time since the label was done, and whether that lies within 25 minutes.
std::pair<Duration, bool> localDoneAgo(const std::string& key, std::string_view label);
// "a moment" below 60 s, else whole minutes ("3 min").
std::string humanDur(Duration d);

// The staff member serving at (x, y): the nearest living human, no companion or protected character,
// under 12 m away, of the service group or in a scenario under 6 m away. Empty when none.
std::string staffNear(const Snapshot* world, const std::string& id, double x, double y);
// Living humans other than leaveOut less than r metres (flat) from (x, y); 0 without a snapshot.
int peopleNear(const Snapshot* world, const std::string& leaveOut, double x, double y, double r);

}  // namespace corvane::senses
