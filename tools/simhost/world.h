#pragma once
// The simulated game world: a player, people, vehicles, the game clock and the weather, and the natives
// that read and change them. A native is one entry of the table in natives.cpp and one small function;
// everything else of the simulated host stays as it is when a native is added.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/link_args.h"
#include "plugin/host/host_table.h"

namespace corvane::simhost {

using link::EntityId;

struct Position {
  float x = 0, y = 0, z = 0;
};

struct Person {
  EntityId id;
  std::uint32_t model = 0;  // name hash of the model
  Position position;
  float heading = 0;
  int health = 200;
  bool dead = false;
};

struct Vehicle {
  EntityId id;
  std::uint32_t model = 0;
  Position position;
  float heading = 0;
  EntityId driver;  // zero id: nobody
};

struct GameClock {
  int hour = 12;
  int minute = 0;
};

struct World {
  Person player;
  std::vector<Person> people;
  std::vector<Vehicle> vehicles;
  GameClock clock;
  std::string weather = "CLEAR";

  // A small town: the player, three people around and two cars.
  static World standard();

  // The person or vehicle with this id, or nullptr.
  Person* findPerson(const EntityId& id);
  Vehicle* findVehicle(const EntityId& id);
  bool exists(const EntityId& id);
  Position positionOf(const EntityId& id);
};

// Typed access to one call block: arguments in slot order, the result written in the host's encoding.
class NativeArgs {
 public:
  explicit NativeArgs(plugin::NativeCallBlock& block) : block_(block) {}
  std::uint32_t count() const { return block_.count; }
  std::uint64_t u64(int slot) const;
  std::int32_t i32(int slot) const;
  float f32(int slot) const;
  EntityId id(int slot) const;  // two slots
  const char* text(int slot) const;

  void returnBool(bool value);
  void returnInt(std::int32_t value);
  void returnU64(std::uint64_t value);
  void returnFloat(float value);
  void returnId(const EntityId& id);
  void returnVector(const Position& p);

 private:
  plugin::NativeCallBlock& block_;
};

// A native answers a status (0 = done) and writes its result into the block.
using NativeHandler = std::function<std::int32_t(World&, NativeArgs&)>;

struct WorldNative {
  std::uint64_t hash;
  const char* name;  // what the host's hash-by-name entry answers for; may be empty
  NativeHandler handler;
};

// Every native the simulated world knows.
const std::vector<WorldNative>& worldNatives();
const WorldNative* findNative(std::uint64_t hash);
const WorldNative* findNativeByName(std::string_view name);

}  // namespace corvane::simhost
