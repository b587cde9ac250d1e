#pragma once
// People's own cars: the record kept in a person's record under "car", the built-in catalogue, and the
// choices drawn from stable hashes of the person's key, so a person keeps the same car across restarts
// and save chains.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/npcs/npc.h"

namespace corvane::vehicles {

struct Car {
  std::string Model, MK, Name, Kind, Color, Plate, Condition;
  bool Rental = false;
  std::vector<std::string> Trunk;
  std::string Why;
  bool Police = false;
  bool Seen = false;
  std::string Parts;
  std::vector<std::int64_t> Tint, Paint;
  std::string Preset, PoliceParts;
  std::string LiveColor;
  std::vector<std::int64_t> LivePaint, LiveTint;
  std::vector<std::string> LiveParts;
  std::int64_t LiveOther = 0;
  Time LiveAt;

  static constexpr auto jsonFields() {
    return std::tuple{field("model", &Car::Model),
                      field("mk", &Car::MK),
                      field("name", &Car::Name),
                      field("kind", &Car::Kind),
                      field("color", &Car::Color),
                      field("plate", &Car::Plate),
                      field("condition", &Car::Condition),
                      field("rental", &Car::Rental, Omit::Empty),
                      field("trunk", &Car::Trunk, Omit::Empty),
                      field("why", &Car::Why, Omit::Empty),
                      field("police", &Car::Police, Omit::Empty),
                      field("seen", &Car::Seen, Omit::Empty),
                      field("parts", &Car::Parts, Omit::Empty),
                      field("tint", &Car::Tint, Omit::Empty),
                      field("paint", &Car::Paint, Omit::Empty),
                      field("preset", &Car::Preset, Omit::Empty),
                      field("police_parts", &Car::PoliceParts, Omit::Empty),
                      field("live_color", &Car::LiveColor, Omit::Empty),
                      field("live_paint", &Car::LivePaint, Omit::Empty),
                      field("live_tint", &Car::LiveTint, Omit::Empty),
                      field("live_parts", &Car::LiveParts, Omit::Empty),
                      field("live_other", &Car::LiveOther, Omit::Empty),
                      field("live_at", &Car::LiveAt, Omit::Empty)};
  }
};

// The person's car as stored in the record, or none (no car, or a stored value that does not decode).
std::optional<Car> carOf(const npcs::NPC& npc);
// Stores the car in the record.
void setCar(npcs::NPC& npc, const Car& car);

struct CarPick {
  std::string_view model, kind;
};
// The catalogue by tier, rows in their fixed order (rows are picked by index).
std::span<const CarPick> carTier(std::string_view tier);
// The nine tier names in catalogue order.
std::span<const std::string_view> carTierNames();

struct Rgb {
  int r = 0, g = 0, b = 0;
};
// The paint table by colour name, or none.
std::optional<Rgb> colourRGB(std::string_view name);
std::span<const std::pair<std::string_view, Rgb>> colourNames();

struct CarTier {
  std::string tier;
  bool rental = false;
  std::string why;
};
// The tier of a person's car by look, group, occupation and wealth. Callable under the store lock.
CarTier carTierFor(const npcs::NPC& npc);
// A new car for the person (a patrol car for police when its model is usable). Callable under the store
// lock: it reads only the record and the read-only game tables.
Car assignCar(const npcs::NPC& npc);
// "KDK 6035": three letters without I, O or Q and four digits, from the key alone.
std::string plateFor(std::string_view key);
// The prompt text of a car; empty for none.
std::string carText(const std::optional<Car>& car);
// Two model keys that are both known and equal without their leading zeros, ignoring case (an empty key
// equals nothing here).
bool sameKnownModel(std::string_view a, std::string_view b);
// The usable game model key of a car, or empty.
std::string carMK(const std::optional<Car>& car);
// The model key of a basic car the game has, or empty.
std::string basicCarMK();

// Gives a stored person a car when they have none and are persistent or have a biography and a model
// name. Takes the store lock.
void ensureCar(std::string_view key);
// Gives a stored person a car whenever they have none. Takes the store lock.
void ensureCarAny(std::string_view key);

// A patrol car for a police officer, or none when the patrol model is unknown to the game's table.
std::optional<Car> policeCarFor(const npcs::NPC& npc);
// Gives a police officer a patrol car in place of a civilian one. Takes the store lock.
void ensurePoliceCar(std::string_view key);

// Rewrites stale model keys of stored cars and saves the store when one changed; the number changed.
int repairCars();

// The catalogue's kind and tier of a model key, or none for a model not in the catalogue.
std::optional<std::pair<std::string, std::string>> carKindOf(std::string_view modelKey);

}  // namespace corvane::vehicles

namespace corvane::vehicles {

// The vehicle models of the game's table for the assets route: key, model, name, class, catalogue tier
// and the names of the people who own one; sorted by model.
Json vehicleAssets();

}  // namespace corvane::vehicles
