#pragma once
// What people's cars look like: a driver met at the wheel keeps the car they were driving as their own,
// with its paint and fitted parts read from the game (VLOOK), and an own car spawned or found again is
// given that look back (VFIT, or only its paint).
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "program/link/command_catalogue.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/vehicles/cars.h"

namespace corvane::vehicles {

// The name of the colour table's entry nearest to red, green and blue (weighted 0.3, 0.59, 0.11; the
// name that sorts first on a tie); "unknown colour" for fewer than three values.
std::string nearestColorName(std::span<const std::int64_t> rgb);

// The kind of car for the game table's class text ("van", "motorbike", ... "car").
std::string vehicleKindOf(std::string_view classText);

struct LivePartsSeen {
  std::vector<std::string> named;  // "aerial mounts", in the text's order
  std::int64_t other = 0;          // hidden or unknown slots, counted
};
// The parts text ("9233ba5e:00000001,...") as the parts that can be named and a count of the rest.
LivePartsSeen livePartsOf(std::string_view parts);

// The condition words for the snapshot's vehicle health (a fraction, or per cent above 1.5).
std::string conditionOf(std::optional<double> health);

// A person's own car made from the look of the car they drive: cls and health from the snapshot, police
// whether the driver is an officer.
Car carFromLook(const VLookReply& look, std::string_view personKey, std::optional<std::int64_t> cls,
                std::optional<double> health, bool police);

// Notes what the game shows of the person's car (parts, paint, tint) in the record; nothing without a car.
void noteLiveCar(std::string_view key, const VLookReply& look);

// One pass over the cars of the snapshot: a driver met in the last 3 minutes keeps the car they drive as
// their own (at most 2 VLOOK requests, each pair of driver and car asked once a run). Waits for the game.
void adoptSeenCars(const Snapshot& world, std::stop_token stop);

// Gives a spawned or found own car its look again: the police build, the parts and tint of a car taken
// from the game, or only its paint; 14 s later the look the game shows is noted. Nothing without a car
// or an id. Blocks for the paint (1.5 s): a task of its own.
void fitOwnCar(std::string_view vehicle, const npcs::NPC& npc);

}  // namespace corvane::vehicles
