#pragma once
// Visits: a known person coming over to the player, or to someone standing near the player, also to
// hurt them. The record and the store of visits (one per person, kept after the end), starting one, the
// ladder of ways the visitor is brought into the game, the loop that steers them in (visitcar.cpp), and
// the texts and the status list. The loop and the wait for the game are jobs (program/base/jobs.h);
// a refused start is startVisitFull's error.
//
// visitLock guards the store and every field of every visit; it is never held across a request to the
// game, a speech request or a sleep.
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::vehicles {

struct Visit {
  std::string Key, Name, Target, TargetName, Ent, Why, Bring;
  bool brought = false, Urgent = false;
  std::string State;  // setting_off, driving, walking, chasing, arrived, failed
  Time Started;
  bool texted = false, called = false, outOfCar = false;
  SteadyTime lastCmd{};
  std::string By;  // "car", "foot" or ""
  bool chasing = false;
  SteadyTime lastShout{}, slowSince{};
  double parkX = 0, parkY = 0, parkZ = 0;
  bool parkSet = false;
  std::string From;
  bool Hostile = false, companion = false, attacked = false;
  double DestX = 0, DestY = 0, DestZ = 0;
  bool destSet = false;
};
using VisitPtr = std::shared_ptr<Visit>;

std::mutex& visitLock();

// Starts a visit of the person to target ("player", "" for the player, or the entity id of a person in
// the snapshot); by is "car", "foot" or "". The status text, or why it cannot start. Blocks while the
// visitor is brought in (many requests): on the caller's task, never the line consumer.
Result<std::string> startVisitFull(const std::string& target, bool urgent, const std::string& why,
                                   const std::string& bring, const std::string& by, const npcs::NPC& npc, bool hostile);
Result<std::string> startVisitB(const std::string& target, bool urgent, const std::string& why,
                                const std::string& bring, const npcs::NPC& npc);
Result<std::string> startHostileVisit(const std::string& by, const std::string& why, const npcs::NPC& npc);

// A copy of the person's visit, or none.
std::optional<Visit> visitOf(std::string_view key);
// The person has a visit that neither arrived nor failed.
bool visiting(std::string_view key);
// The person's relation to the player is "enemy" or its affinity is -20 or lower.
bool hostileToPlayer(const npcs::NPC& npc);
// The visits started in the last 10 minutes: {name, target, state, started}.
Json visitStatus();
// A visit to the player arrived as a companion: the other open, friendly visits to the player started
// within 3 minutes of it whose visitor is within 250 m join as companions (the others come on and join
// as they arrive), then the group meets up. A task of its own.
void companionGroupOf(const std::string& key, const Time& started);

struct Brought {
  std::string ent, manner;
};
// Brings the visitor into the game near the player (the ladder). Blocks for many requests.
Result<Brought> visitorEntityFull(const Snapshot& world, const std::string& by, bool hostile, const npcs::NPC& npc);
// Spawns the visitor on foot beside a road 260-420 m away where their own car waits.
Result<Brought> spawnVisitorOnFootFar(const Snapshot& world, bool hostile, const npcs::NPC& npc);
// Waits (at most 90 s) for the entity to sit in a vehicle, then sends it driving to the player. Blocks:
// a job's work (see program/base/jobs.h).
void driveOverWhenIn(const std::string& entity, std::stop_token stop);

// The passer-by of the same look who plays a visitor who could not be spawned: the lowest score (the
// distance, less 200 at the wheel, plus 100 off screen under 30 m); none when nobody fits.
struct PasserBy {
  std::string ent;
  bool inVehicle = false;
  double score = 0;
};
std::optional<PasserBy> passerByFor(const Snapshot& world, const npcs::NPC& npc,
                                    const std::vector<std::string>& personas);

// The loop of one visit (visitcar.cpp), a job of its own; returns when the visit has ended or stop is
// signalled.
void runVisit(const VisitPtr& visit, std::stop_token stop);
// The short text the visitor sends on the way.
std::string visitText(bool inVehicle);
// The note that ties a visit to the player to the texts that arranged it: empty or beginning with ". ".
std::string visitReason(const Visit& visit);
// Asks the visitor to say what they say on walking up to the target.
void arrivalLine(const Visit& visit);
// The pause before the next bring-in attempt after that many attempts.
Duration bringPause(int attempts);
// Shows, updates or removes the visitor's map blip (slots 0-3).
void visitBlip(const Visit& visit, bool show);

// Forgets every visit and blip slot (tests).
void clearVisits();

}  // namespace corvane::vehicles
