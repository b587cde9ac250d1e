#include "tools/simhost/world.h"

#include <cstring>

namespace corvane::simhost {

World World::standard() {
  World w;
  w.player = Person{EntityId{0x0000000100000001ull, 0x00000000000000a1ull}, 0x0d7114c9u, {100.0f, 200.0f, 30.0f}, 90.0f};
  w.people = {
      Person{EntityId{0x0000000200000001ull, 0x00000000000000b1ull}, 0x14d7b4e0u, {105.0f, 202.0f, 30.0f}, 180.0f},
      Person{EntityId{0x0000000200000002ull, 0x00000000000000b2ull}, 0x2e5b6d90u, {120.0f, 190.0f, 30.5f}, 0.0f},
      Person{EntityId{0x0000000200000003ull, 0x00000000000000b3ull}, 0x3a1b5c7eu, {90.0f, 240.0f, 29.0f}, 270.0f},
  };
  w.vehicles = {
      Vehicle{EntityId{0x0000000300000001ull, 0x00000000000000c1ull}, 0xb779a091u, {110.0f, 205.0f, 30.0f}, 90.0f, {}},
      Vehicle{EntityId{0x0000000300000002ull, 0x00000000000000c2ull}, 0x2b26f456u, {60.0f, 180.0f, 30.0f}, 0.0f,
              w.people[1].id},
  };
  return w;
}

EntityId World::addPerson(Position at) {
  EntityId id{0x0000000200000000ull + people.size() + 1, 0x0000000000001000ull + people.size() + 1};
  Person p;
  p.id = id;
  p.model = 0x14d7b4e0u;
  p.position = at;
  people.push_back(p);
  return id;
}

EntityId World::addVehicle(Position at) {
  EntityId id{0x0000000300000000ull + vehicles.size() + 1, 0x0000000000002000ull + vehicles.size() + 1};
  Vehicle v;
  v.id = id;
  v.model = 0xb779a091u;
  v.position = at;
  vehicles.push_back(v);
  return id;
}

void World::seat(const EntityId& personId, const EntityId& vehicleId, int seatIndex) {
  Person* p = findPerson(personId);
  if (!p) return;
  if (Vehicle* old = findVehicle(p->vehicle); old && old->driver == p->id) old->driver = {};
  if (!p->vehicle.isZero()) p->lastVehicle = p->vehicle;
  p->vehicle = {};
  Vehicle* v = findVehicle(vehicleId);
  if (!v) return;
  p->vehicle = v->id;
  p->seat = seatIndex;
  p->position = v->position;
  if (seatIndex == -1) v->driver = p->id;
}

Person* World::findPerson(const EntityId& id) {
  if (id.isZero()) return nullptr;
  if (player.id == id) return &player;
  for (auto& p : people)
    if (p.id == id) return &p;
  return nullptr;
}

Vehicle* World::findVehicle(const EntityId& id) {
  if (id.isZero()) return nullptr;
  for (auto& v : vehicles)
    if (v.id == id) return &v;
  return nullptr;
}

bool World::exists(const EntityId& id) { return findPerson(id) || findVehicle(id); }

Position World::positionOf(const EntityId& id) {
  if (auto* p = findPerson(id)) return p->position;
  if (auto* v = findVehicle(id)) return v->position;
  return {};
}

std::uint64_t NativeArgs::u64(int slot) const {
  return slot >= 0 && static_cast<std::uint32_t>(slot) < block_.count ? block_.arguments[slot] : 0;
}
std::int32_t NativeArgs::i32(int slot) const { return static_cast<std::int32_t>(u64(slot)); }
float NativeArgs::f32(int slot) const {
  auto bits = static_cast<std::uint32_t>(u64(slot));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
EntityId NativeArgs::id(int slot) const { return EntityId{u64(slot), u64(slot + 1)}; }
const char* NativeArgs::text(int slot) const { return reinterpret_cast<const char*>(u64(slot)); }

void NativeArgs::returnBool(bool value) { block_.result[0] = value ? 1 : 0; }
void NativeArgs::returnInt(std::int32_t value) { std::memcpy(block_.result, &value, 4); }
void NativeArgs::returnU64(std::uint64_t value) { std::memcpy(block_.result, &value, 8); }
void NativeArgs::returnFloat(float value) { std::memcpy(block_.result, &value, 4); }
void NativeArgs::returnId(const EntityId& id) {
  std::memcpy(block_.result, &id.first, 8);
  std::memcpy(block_.result + 8, &id.second, 8);
}
void NativeArgs::returnVector(const Position& p) {
  float v[4] = {p.x, p.y, p.z, 0.0f};
  std::memcpy(block_.result, v, 16);
}

const WorldNative* findNative(std::uint64_t hash) {
  for (const auto& n : samplingNatives())
    if (n.hash == hash) return &n;
  for (const auto& n : worldNatives())
    if (n.hash == hash) return &n;
  return nullptr;
}

const WorldNative* findNativeByName(std::string_view name) {
  for (const auto& n : worldNatives())
    if (n.name && *n.name && name == n.name) return &n;
  return nullptr;
}

}  // namespace corvane::simhost
