#pragma once
// Fist fights between a person and the player or another person: started by the Brawl action, watched
// every half second on the injected clock until one side is down to half its starting health or knocked
// down (or a fighter is gone, or 180 s passed), then both are calmed down and, 12 s later, let go, with a
// narration and memories of the winner. Brawls live for the program run only.
#include <cstdint>
#include <stop_token>
#include <string>
#include <thread>

#include "program/npcs/npc.h"

namespace corvane::senses {

// One running fight. a0 and b0 are the starting healths; after the end -1 marks the loser and -999 in a0
// a fight without a result.
struct Brawl {
  std::string a;  // the starter's entity id
  std::string b;  // the opponent's entity id, or "player"
  std::string aName, bName;
  std::int64_t a0 = 0, b0 = 0;
  SteadyTime start{};
};

// Starts a fist fight of the person with the target (an entity id, empty or "player" for the player).
// Refused silently for a companion against the player or another companion, and without a snapshot.
// Starts the watcher when none runs. Any task.
void startBrawl(const std::string& target, const npcs::NPC& person);
// The watcher: every 0.5 s until no fight is left or the program stops.
void runBrawls(std::stop_token stop);
// Calms both fighters, lets them go 12 s later and, on a result, tells of it and has them remember it.
void endBrawl(const Brawl& brawl);
// The share of the starting health left: 0 below 0 health; measured from 100 for a start above 120,
// else from 0; 1 when the start lies at or below that base.
double healthLeft(std::int64_t hp, std::int64_t hp0);
// How many fights run now (tests and the dashboard).
std::size_t brawlsRunning();
// How many checks the watcher made in this program run, each counted once its ended fights were handled.
std::uint64_t brawlPasses();
// The task that watches the fights now, none while no fight runs: a test asks the clock whether it sleeps.
std::thread::id brawlWatcher();

}  // namespace corvane::senses
