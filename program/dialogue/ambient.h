#pragma once
// Ambient talk: people who speak without being spoken to. Bystanders react to a shout and comment on
// someone muttering, staff greet the player first, a lone person mutters, people remark on the weather.
// None of it makes words itself: each queues a speech turn whose work runs the reply pipeline with a
// situation text as the trigger. Also the time of the player's last line.
//
// The ambient mutex guards the player's last line time, the last shout reaction and the staff approach
// times; it is taken briefly and never across a call into another area. A reaction that comes later
// waits in a task of the program's pool that ends at shutdown.
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"
#include "program/dialogue/turns.h"
#include "program/link/snapshot.h"

namespace corvane::dialogue {

// Notes now as the time of the player's last line (every line, commands included). Any task.
void setPlayerLineAt();
// That time; none while the player has said nothing. Any task.
std::optional<SteadyTime> lastPlayerLineAt();

// The bystanders who hear speaker, best first: living humans, not protected, not excluded, within
// radius of the speaker and within the nearby radius + 5 m of the player; those cut off from the speaker
// only within 8 m. Out together with the speaker counts 100 m nearer, another floor 500 m farther.
std::vector<Ped> reactorsAround(const Snapshot& world, const std::vector<std::string>& excluded, double radius,
                                const Ped& speaker);
// Whom a reaction is addressed to: the preferred addressee when it is "player" or someone the reactor
// knows well enough, else the reactor's first companion, else "self".
std::string reactTarget(const Snapshot& world, std::string_view preferred, const Ped& reactor);

// A person shouted (to target, or to nobody): bystanders remember it, an "npc_shout" event goes out and,
// at most once in 10 s, up to two calm bystanders react aloud. Any task.
void shoutHeard(const std::string& shouter, const std::string& target, const std::string& line);
// A person muttered to themselves: bystanders within 6 m remember it and the nearest may comment.
void selfTalkHeard(const std::string& speaker, const std::string& line);
// The chance that a bystander comments on someone muttering: (0.15 + 0.5 x familiarity) x the smaller
// of 2 and the bystander's chattiness.
double selfTalkChance(double familiarity, double chattiness);

// Whether a person at work near the player was asked to speak to the player first. The ambient task.
bool staffApproach(const Snapshot& world);
// A lone person near the player may mutter to themselves. The ambient task.
void selfTalk(const Snapshot& world);

// A weather text's severity: 5 storms, 4 heavy rain, 3 rain, 2 fog and overcast, 1 clouds and haze, 0.
int weatherSeverity(std::string_view weather);

// The ambient loop (every 3 s) and the weather reactions (a subscriber of the bus); both return when
// stop is requested.
void runAmbient(std::stop_token stop);
void runWeatherReactions(std::stop_token stop);

// A turn's work in which a person (given a record first) answers target for trigger at depth 1.
TurnWork answerAtDepthOne(std::string id, std::string target, std::string trigger);
// More than d since at, or never.
inline bool passedSince(const std::optional<SteadyTime>& at, Duration d, SteadyTime now) {
  return !at || now - *at > d;
}

}  // namespace corvane::dialogue
