#pragma once
// Meeting phone contacts in person: a task watches every contact every 3 s while the game plays; when the
// player and a contact come together, their thread gets a note of how (a ride, a visit, an arranged
// meeting or chance) and where; 45 s after they part, the model sums up what was said in person into the
// thread and the person's memory. Also the prompt notes of recent texts and of chance run-ins, and whether
// the player spoke to someone lately. Encounters live for the program run only.
#include <stop_token>
#include <string>
#include <vector>

#include "program/base/clock.h"
#include "program/base/timestamp.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::phone {

struct Encounter {
  SystemTime start{};  // the epoch while no encounter runs (only how is kept)
  SystemTime lastNear{};
  std::string place;
  std::string how;  // "ride", "visit", "meeting" or empty (chance)
};

// How the next encounter with the person (record key) comes about. Any task.
void encounterHow(const std::string& key, const std::string& how);
// The encounter task: one pass every 3 s until stopped.
void runEncounters(std::stop_token stop);
// One pass over the contacts against a snapshot (the task's body; tests and benchmarks call it).
void encounterPass(const Snapshot& world);
// The closing summary of an encounter: model call (role "meta"), else the minutes spent; into the thread
// and the person's memory. Waits for the model in the caller's task.
void endEncounter(const npcs::NPC& npc, const Encounter& encounter, std::stop_token stop = {});
// The running encounter of a key, if any (tests and the dashboard).
std::optional<Encounter> encounterOf(const std::string& key);

// The lines said in person between the player and the person since a time, the last max of them, each
// "speaker: text".
std::vector<std::string> inPersonSince(const Time& since, int max, const npcs::NPC& npc);
// The recent texts with the person beside the player, as one note (none when there are none).
std::vector<std::string> textsNote(const npcs::NPC& npc);
// What a persistent acquaintance the player ran into by chance is told; empty when it was planned.
std::string chanceMeetNote(const std::string& who);
// Whether the player said something to the person less than within ago (the last 80 lines of the log).
bool playerAskedRecently(const std::string& id, Duration within);

}  // namespace corvane::phone
