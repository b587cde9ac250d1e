// The natives of spawning, driving and weapons: DOVU's create natives and the model streaming they wait
// for (by name), the settle steps of a fresh entity, seats, driving orders that move cars, timed vehicle
// actions, tints, the wanted level, and what people carry: the best weapon, giving, dropping, shooting
// and ammunition.
#include <algorithm>

#include "tools/simhost/sim_host.h"
#include "tools/simhost/world.h"

namespace corvane::simhost {
namespace {

constexpr std::uint32_t kUnarmed = 0xa2719263u;

std::int32_t answerBool(NativeArgs& a, bool value) {
  a.returnBool(value);
  return 0;
}
std::int32_t answerInt(NativeArgs& a, std::int32_t value) {
  a.returnInt(value);
  return 0;
}
Person* personArg(World& w, NativeArgs& a) { return w.findPerson(a.id(0)); }

// DOVU::_CREATE_PED(model, point, heading): 1 when taken.
std::int32_t createPerson(World& w, NativeArgs& a) {
  if (w.personCreateAnswer == 1)
    w.creating.push_back({false, a.u64(0), a.vector(1), a.f32(3), SimHost::now() + w.createShowMs});
  return answerInt(a, w.personCreateAnswer);
}
// DOVU::_CREATE_VEHICLE(model, point, heading): 0 while the queue is busy, above 0 when taken.
std::int32_t createVehicle(World& w, NativeArgs& a) {
  if (w.vehicleQueueBusy > 0) {
    --w.vehicleQueueBusy;
    return answerInt(a, 0);
  }
  if (w.vehicleCreateAnswer > 0)
    w.creating.push_back({true, a.u64(0), a.vector(1), a.f32(3), SimHost::now() + w.createShowMs});
  return answerInt(a, w.vehicleCreateAnswer);
}
std::int32_t requestModel(World& w, NativeArgs& a) {
  w.modelRequests.emplace(a.u64(0), SimHost::now());
  return 0;
}
std::int32_t modelLoaded(World& w, NativeArgs& a) {
  auto found = w.modelRequests.find(a.u64(0));
  return answerBool(a, found != w.modelRequests.end() && SimHost::now() >= found->second + w.modelLoadMs);
}
std::int32_t modelReleased(World& w, NativeArgs& a) {
  w.modelsReleased.push_back(a.u64(0));
  w.modelRequests.erase(a.u64(0));
  return 0;
}
// A fresh entity counts as settled at once.
std::int32_t settled(World& w, NativeArgs& a) { return answerBool(a, w.exists(a.id(0))); }

std::int32_t slideOver(World& w, NativeArgs& a) {  // person, vehicle, 0
  w.seat(a.id(0), a.id(2), -1);
  return 0;
}
// person, vehicle, destination, speed, 1, 0, style, stop distance, -1.0
std::int32_t driveTo(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  if (!p || !w.findVehicle(a.id(2))) return 0;
  p->task = Person::Task::GoTo;
  p->taskTarget = {};
  p->taskPoint = a.vector(4);
  p->taskSpeed = a.f32(6);
  p->stopDistance = a.f32(10);
  p->taskUntil = 0;
  return 0;
}
std::int32_t vehicleAction(World& w, NativeArgs& a) {  // person, vehicle, action, ms
  if (Vehicle* v = w.findVehicle(a.id(2))) {
    v->action = a.i32(4);
    v->actionMs = a.i32(5);
  }
  if (Person* p = personArg(w, a); p && a.i32(4) == 6) {
    p->task = Person::Task::None;
    p->speed = 0;
  }
  return 0;
}
std::int32_t tint(World& w, NativeArgs& a) {  // vehicle, r, g, b
  if (Vehicle* v = w.findVehicle(a.id(0))) {
    for (int i = 0; i < 3; ++i) v->tint[i] = a.i32(2 + i);
    ++v->tints;
  }
  return 0;
}
std::int32_t missionVehicle(World& w, NativeArgs& a) {
  a.returnId(w.missionVehicle);
  return 0;
}
std::int32_t clearWanted(World& w, NativeArgs& a) {
  if (Person* p = personArg(w, a)) p->wanted = 0;
  return 0;
}

// The weapon the person carries that the game ranks best: the last one given here; unarmed without one.
std::int32_t bestWeapon(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  return answerInt(a, static_cast<std::int32_t>(p && !p->weapons.empty() ? p->weapons.back() : kUnarmed));
}
std::int32_t giveWeapon(World& w, NativeArgs& a) {  // person, hash, ammo
  Person* p = personArg(w, a);
  if (!p || p->dead) return 0;
  auto hash = static_cast<std::uint32_t>(a.i32(2));
  if (std::find(p->weapons.begin(), p->weapons.end(), hash) == p->weapons.end()) p->weapons.push_back(hash);
  p->ammo[hash] += a.i32(3);
  p->weapon = hash;
  p->armed = true;
  return 0;
}
std::int32_t hasWeapon(World& w, NativeArgs& a) {  // person, hash
  Person* p = personArg(w, a);
  auto hash = static_cast<std::uint32_t>(a.i32(2));
  return answerInt(a, p && std::find(p->weapons.begin(), p->weapons.end(), hash) != p->weapons.end() ? 1 : 0);
}
std::int32_t addAmmo(World& w, NativeArgs& a) {  // person, hash, count, 0
  if (Person* p = personArg(w, a)) p->ammo[static_cast<std::uint32_t>(a.i32(2))] += a.i32(3);
  return 0;
}
// person, point, ms, 0, 1: fires at the point.
std::int32_t shootAt(World& w, NativeArgs& a) {
  Person* p = personArg(w, a);
  if (!p || !p->armed) return 0;
  p->shooting = true;
  p->shotAt = a.vector(2);
  ++p->shots;
  return 0;
}

}  // namespace

const std::vector<WorldNative>& drivingNatives() {
  static const std::vector<WorldNative> natives = {
      {0x5e7a1c0f00000010ull, "DOVU::_CREATE_PED", createPerson},
      {0x5e7a1c0f00000011ull, "DOVU::_CREATE_VEHICLE", createVehicle},
      {0x5e7a1c0f00000012ull, "STREAMING::REQUEST_MODEL", requestModel},
      {0x5e7a1c0f00000013ull, "STREAMING::HAS_MODEL_LOADED", modelLoaded},
      {0x5e7a1c0f00000014ull, "STREAMING::SET_MODEL_AS_NO_LONGER_NEEDED", modelReleased},
      {0xad4630a3414e9ff6ull, "", settled},
      {0x4259bc148557fdf6ull, "", slideOver},
      {0x9a6288581d5d55d0ull, "", driveTo},
      {0x4cc61ed63bd62311ull, "", vehicleAction},
      {0xf572d40e6e37c972ull, "", tint},
      {0xf4f4e615d069188dull, "", missionVehicle},
      {0x6d738559b1b46693ull, "", clearWanted},
      {0x7477751d7b7c1671ull, "", bestWeapon},
      {0x338da2fb7665fb50ull, "", giveWeapon},
      {0xcd94608b80152c74ull, "", hasWeapon},
      {0xee189281a02e1e0full, "", addAmmo},
      {0xf3b516b4becdc0b1ull, "", shootAt},
  };
  return natives;
}

}  // namespace corvane::simhost
