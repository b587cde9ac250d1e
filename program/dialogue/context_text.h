#pragma once
// The short English texts the language model reads in almost every prompt: the game clock, the
// temperature, what a person or the player is doing, the world block, the people around a speaker and
// the vehicles around. Pure readers of a snapshot or a record copy, except the label table of
// nearbyText; any task.
#include <map>
#include <string>
#include <string_view>

#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::dialogue {

std::string clockText(const Snapshot& world);
std::string temperatureText(const Snapshot& world, std::string_view weather);
std::string pedState(const Ped& ped);
std::string playerText(const Snapshot& world);
// The world block, each line ending in a line feed; "No game data yet." without a snapshot.
std::string worldContext(const Snapshot* world);
// The people around the speaker (its view when it is in the snapshot, with P-labels), at most max lines.
std::string nearbyText(const Snapshot& world, std::string_view speaker, int max);
// The labels of the speaker's latest nearbyText ("P1" -> entity id).
std::map<std::string, std::string> nearbyLabels(std::string_view speaker);
std::string vehiclesText(const Snapshot& world, int max, double x, double y);

}  // namespace corvane::dialogue
