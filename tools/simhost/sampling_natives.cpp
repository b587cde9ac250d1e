// The natives the world sampler asks: bodies, vehicles and seats, the nearby lists, the camera, the
// clock, the weather and the readiness tests. A native missing here answers zeros, which the sampler
// reads as "no" or "none".
#include <cmath>
#include <cstring>

#include "tools/simhost/sim_host.h"
#include "tools/simhost/world.h"

namespace corvane::simhost {
namespace {

constexpr float kPi = 3.14159265f;

// Sets the call's return value and gives back the 0 that the handlers in this table return, so
// that a handler can answer in one statement.
std::int32_t answerBool(NativeArgs& a, bool value) {
  a.returnBool(value);
  return 0;
}
std::int32_t answerInt(NativeArgs& a, std::int32_t value) {
  a.returnInt(value);
  return 0;
}
std::int32_t answerFloat(NativeArgs& a, float value) {
  a.returnFloat(value);
  return 0;
}

// The game's list layout: 16 bytes, the count, 16 bytes, then the entries. The memory is the world's and
// keeps its capacity from one call to the next.
template <class T>
void layoutList(std::vector<std::uint64_t>& memory, const std::vector<T>& items, NativeArgs& a) {
  // In 64-bit words the count is word 2 and the entries start at word 5, two words an id. Two
  // items take 9 words, with the ids in words 5 and 6 and words 7 and 8. A list that outgrows the
  // capacity moves, so a pointer handed out by an earlier call doesn't outlast the next one.
  memory.assign(5 + 2 * items.size(), 0);
  memory[2] = items.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    memory[5 + 2 * i] = items[i].id.first;
    memory[6 + 2 * i] = items[i].id.second;
  }
  // The asking entity's id fills argument slots 0 and 1, so the pointer to the result is in slot
  // 2.
  auto* out = reinterpret_cast<std::uint64_t*>(a.u64(2));
  if (out) *out = reinterpret_cast<std::uintptr_t>(memory.data());
}

// No distance is tested: the whole people list is answered in its own order.
std::int32_t nearbyPeople(World& w, NativeArgs& a) {
  layoutList(w.peopleListMemory, w.people, a);
  return 0;
}

std::int32_t nearbyVehicles(World& w, NativeArgs& a) {
  layoutList(w.vehicleListMemory, w.vehicles, a);
  return 0;
}

// With 1 in slot 2, a person on foot is answered with the vehicle they last sat in; with another
// value only the present vehicle counts, and that is the zero id on foot. An unknown person leaves
// the return value unset.
std::int32_t personVehicle(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  if (p) a.returnId(a.i32(2) == 1 ? (p->vehicle.isZero() ? p->lastVehicle : p->vehicle) : p->vehicle);
  return 0;
}

// Added for the stories: the seat a person sits in (-1 the driver's) and whether a window is whole, so a
// car with the window at the person's seat rolled down counts as open.
std::int32_t seatOfPerson(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  // On foot and unknown both answer -2, because -1 already means the driver's seat.
  return answerInt(a, p && !p->vehicle.isZero() ? p->seat : -2);
}
std::int32_t windowIntact(World& w, NativeArgs& a) {
  Vehicle* v = w.findVehicle(a.id(0));
  const std::int32_t window = a.i32(2);
  // What isn't known to be rolled down counts as whole, so an unknown vehicle or a window outside
  // 0 to 3 answers true. The range test has to come before windowDown is indexed.
  return answerBool(a, !(v && window >= 0 && window < 4 && v->windowDown[window]));
}

std::int32_t inVehicle(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerBool(a, p && !p->vehicle.isZero());
}

std::int32_t seatOccupant(World& w, NativeArgs& a) {
  Vehicle* v = w.findVehicle(a.id(0));
  if (!v) return 0;
  std::int32_t seat = a.i32(2);
  // The driver is read from the vehicle's own field, the other seats by searching the people for
  // one with this vehicle and seat. An empty seat leaves the return value unset.
  if (seat == -1) {
    a.returnId(v->driver);
    return 0;
  }
  for (const auto& p : w.people)
    if (p.vehicle == v->id && p.seat == seat) a.returnId(p.id);
  // The player is tested apart from the people list and last, so the player's id wins if both
  // claim the seat.
  if (w.player.vehicle == v->id && w.player.seat == seat) a.returnId(w.player.id);
  return 0;
}

std::int32_t speed(World& w, NativeArgs& a) {
  if (Person* p = w.findPerson(a.id(0))) {
    // Someone in a vehicle moves at the vehicle's speed, and their own speed counts only when no
    // vehicle is found for them.
    if (Vehicle* v = w.findVehicle(p->vehicle)) return answerFloat(a, v->speed);
    return answerFloat(a, p->speed);
  }
  if (Vehicle* v = w.findVehicle(a.id(0))) return answerFloat(a, v->speed);
  return 0;
}

std::int32_t health(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerInt(a, p ? p->health : 0);
}
std::int32_t maxHealth(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerInt(a, p ? p->maxHealth : 0);
}
std::int32_t isMale(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerBool(a, p && p->male);
}
std::int32_t isHuman(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerBool(a, p && p->human);
}
std::int32_t isArmed(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerBool(a, p && p->armed);
}
std::int32_t weaponInHand(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  auto* out = reinterpret_cast<std::uint32_t*>(a.u64(2));
  // The weapon is written for any known person, also when it is 0, but an unknown person leaves
  // the caller's memory as it was.
  if (p && out) *out = p->weapon;
  return answerBool(a, p && p->weapon != 0);
}
std::int32_t phoneOut(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerBool(a, p && p->phoneOut);
}
std::int32_t relationshipGroup(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerInt(a, p ? static_cast<std::int32_t>(p->group) : 0);
}
std::int32_t walking(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  // The bands meet without overlapping: 0.1 m/s is neither walking nor running, 1.4 is walking,
  // and 3.0 is already running. Someone in a vehicle does neither, whatever their speed field
  // holds.
  return answerBool(a, p && p->vehicle.isZero() && p->speed >= 0.2f && p->speed < 3.0f);
}
std::int32_t running(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerBool(a, p && p->vehicle.isZero() && p->speed >= 3.0f);
}

Vehicle* vehicleArg(World& w, NativeArgs& a) { return w.findVehicle(a.id(0)); }
std::int32_t engineHealth(World& w, NativeArgs& a) {
  Vehicle* v = vehicleArg(w, a);
  return answerFloat(a, v ? v->engine : 0.0f);
}
std::int32_t bodyHealth(World& w, NativeArgs& a) {
  Vehicle* v = vehicleArg(w, a);
  return answerFloat(a, v ? v->body : 0.0f);
}
std::int32_t fuel(World& w, NativeArgs& a) {
  Vehicle* v = vehicleArg(w, a);
  auto* tank = reinterpret_cast<float*>(a.u64(2));
  auto* level = reinterpret_cast<float*>(a.u64(3));
  // Both values are written or neither, so a caller that passes one null pointer gets nothing.
  if (v && tank && level) {
    *tank = v->tank;
    *level = v->fuel;
  }
  return 0;
}
std::int32_t vehicleClass(World& w, NativeArgs& a) {
  Vehicle* v = vehicleArg(w, a);
  return answerInt(a, v ? v->vehicleClass : 0);
}
std::int32_t passengers(World& w, NativeArgs& a) {
  Vehicle* v = vehicleArg(w, a);
  int count = 0;
  if (v)
    for (const auto& p : w.people)
      if (p.vehicle == v->id && p.seat >= 0) ++count;
  return answerInt(a, count);
}
std::int32_t engineRunning(World& w, NativeArgs& a) {
  Vehicle* v = vehicleArg(w, a);
  return answerBool(a, v && v->engineRunning);
}
std::int32_t stolen(World& w, NativeArgs& a) {
  Vehicle* v = vehicleArg(w, a);
  return answerBool(a, v && v->stolen);
}

std::int32_t cameraPosition(World& w, NativeArgs& a) {
  a.returnVector(w.camera.position);
  return 0;
}
std::int32_t cameraRotation(World& w, NativeArgs& a) {
  a.returnVector(w.camera.rotation);
  return 0;
}
// The screen point of a world point for a camera looking along its yaw (rotation z, 0 = north) with a
// 90-degree field across a 16:9 screen; false (and -1, -1) behind the camera or off the screen.
std::int32_t worldToScreen(World& w, NativeArgs& a) {
  Position at = a.vector(0);
  auto* sx = reinterpret_cast<float*>(a.u64(2));
  auto* sy = reinterpret_cast<float*>(a.u64(3));
  const Position& cam = w.camera.position;
  float yaw = w.camera.rotation.z;
  float dx = at.x - cam.x, dy = at.y - cam.y, dz = at.z - cam.z;
  // Turns the offset into the camera's own axes, with yaw in radians: forward is (-sin, cos) and
  // right is (cos, sin). At yaw 0 a point 10 m north and 5 m east has depth 10 and lateral 5.
  // Pitch isn't taken into account.
  float depth = -std::sin(yaw) * dx + std::cos(yaw) * dy;
  float lateral = std::cos(yaw) * dx + std::sin(yaw) * dy;
  float x = -1.0f, y = -1.0f;
  bool on = false;
  // The half metre keeps the division away from zero and drops points at the camera itself.
  if (depth > 0.5f) {
    // Half the width per unit of lateral / depth makes the 90-degree field: lateral 5 at depth 10
    // gives x = 0.75, and lateral equal to depth lands on the edge at 1. The 16:9 factor stretches
    // the height to match: 2 m up at depth 10 gives y of about 0.32.
    x = 0.5f + 0.5f * lateral / depth;
    y = 0.5f - 0.5f * (16.0f / 9.0f) * dz / depth;
    on = x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f;
    // A point off the screen gives up both coordinates, even if only one was out of range.
    if (!on) x = y = -1.0f;
  }
  if (sx) *sx = x;
  if (sy) *sy = y;
  return answerBool(a, on);
}
std::int32_t gameTimer(World& w, NativeArgs& a) {
  // A frozen timer keeps answering the value stored when it was frozen, while the host's clock
  // goes on.
  return answerInt(a, w.timerFrozen ? w.frozenTimer : static_cast<std::int32_t>(SimHost::now()));
}
std::int32_t controlOn(World& w, NativeArgs& a) { return answerBool(a, w.controlOn); }
std::int32_t clockHour(World& w, NativeArgs& a) { return answerInt(a, w.clock.hour); }
std::int32_t clockMinute(World& w, NativeArgs& a) { return answerInt(a, w.clock.minute); }
std::int32_t clockDayOfWeek(World& w, NativeArgs& a) { return answerInt(a, w.clock.dayOfWeek); }
std::int32_t clockDay(World& w, NativeArgs& a) { return answerInt(a, w.clock.day); }
std::int32_t clockMonth(World& w, NativeArgs& a) { return answerInt(a, w.clock.month); }
std::int32_t clockYear(World& w, NativeArgs& a) { return answerInt(a, w.clock.year); }
std::int32_t weatherPrev(World& w, NativeArgs& a) { return answerInt(a, static_cast<std::int32_t>(w.weatherPrev)); }
std::int32_t weatherNext(World& w, NativeArgs& a) { return answerInt(a, static_cast<std::int32_t>(w.weatherNext)); }
std::int32_t rain(World& w, NativeArgs& a) { return answerFloat(a, w.rain); }
// Headings are kept in degrees; the game answers radians.
std::int32_t headingRadians(World& w, NativeArgs& a) {
  // People are looked up before vehicles. A heading of 90 degrees answers about 1.571, and an
  // unknown entity leaves the return value unset.
  if (Person* p = w.findPerson(a.id(0))) return answerFloat(a, p->heading * kPi / 180.0f);
  if (Vehicle* v = w.findVehicle(a.id(0))) return answerFloat(a, v->heading * kPi / 180.0f);
  return 0;
}

// The camera's probe finishes at once: handle 1, status 2 (done) with the hit, end and entity filled.
std::int32_t startProbe(World&, NativeArgs& a) { return answerInt(a, 1); }
std::int32_t readProbe(World& w, NativeArgs& a) {
  auto* hit = reinterpret_cast<std::uint8_t*>(a.u64(1));
  auto* end = reinterpret_cast<float*>(a.u64(2));
  auto* entity = reinterpret_cast<std::uint64_t*>(a.u64(4));
  // Without a hit nothing is written, yet the status is still 2, so the caller must have cleared
  // its memory beforehand. Slot 3 isn't read at all.
  if (hit && end && entity && w.lookHit) {
    hit[0] = 1;
    // A hit on an entity ends where that entity is now, so the probe follows it as it moves;
    // lookAt serves only a hit without an entity.
    Position at = w.lookEntity.isZero() ? w.lookAt : w.positionOf(w.lookEntity);
    end[0] = at.x;
    end[1] = at.y;
    end[2] = at.z;
    entity[0] = w.lookEntity.first;
    entity[1] = w.lookEntity.second;
  }
  return answerInt(a, 2);
}
// A story character's handle is its own id here; the character hash is read through it.
std::int32_t characterHandle(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  // Only a person with a story character gets a handle; for others the return value stays unset.
  // Because the handle is the person's id, characterHash can look it up with findPerson.
  if (p && p->storyCharacter != 0) a.returnId(p->id);
  return 0;
}
std::int32_t characterHash(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerInt(a, p ? static_cast<std::int32_t>(p->storyCharacter) : 0);
}

std::int32_t sirenOn(World& w, NativeArgs& a) {
  Vehicle* v = vehicleArg(w, a);
  return answerBool(a, v && v->siren);
}
// The scenario a person plays, by its hash (0 for none).
std::int32_t scenarioHash(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerInt(a, p ? static_cast<std::int32_t>(p->scenario) : 0);
}

std::int32_t entityKind(World& w, NativeArgs& a) {
  // 1 stands for a person, 2 for a vehicle and 0 for an id the world doesn't hold.
  if (w.findPerson(a.id(0))) return answerInt(a, 1);
  if (w.findVehicle(a.id(0))) return answerInt(a, 2);
  return answerInt(a, 0);
}

}  // namespace

// Ties each native's 64-bit key to its handler. The handlers are local to this file, so a new one
// is reachable only once it has an entry here. The table is built on the first call and lives
// until the program ends, so the reference stays valid.
const std::vector<WorldNative>& samplingNatives() {
  static const std::vector<WorldNative> natives = {
      {0x8173b594dc070a03ull, "", nearbyPeople},   {0x05def27d30079634ull, "", nearbyVehicles},
      {0xe5d157829f6b52feull, "", personVehicle},  {0xe2da35f466854298ull, "", inVehicle},
      {0xddd5ff1ab18934a8ull, "", seatOfPerson},   {0xc1fa4ed3f186ef59ull, "", windowIntact},
      {0x8f49ac9944bf22ddull, "", seatOccupant},   {0x5acc207e04945aefull, "", speed},
      {0x158c3f087dc97878ull, "", health},         {0x92e8f3c3ea28a89full, "", maxHealth},
      {0x8b7745b99260a055ull, "", isMale},         {0x566d8862467ff9e2ull, "", isHuman},
      {0xf5c1568e3496f097ull, "", isArmed},        {0x465fe2abc5781bb4ull, "", weaponInHand},
      {0x7d0da88ad501ad08ull, "", phoneOut},       {0x9d26a0fb82422fb7ull, "", relationshipGroup},
      {0xd464f8e521b3e7b4ull, "", walking},        {0xe890d75d3ad79003ull, "", running},
      {0xbc4ddf7e6f240053ull, "", engineHealth},   {0x81cc3e91bdeec47aull, "", bodyHealth},
      {0x9d3825ff88c2acf0ull, "", fuel},           {0xb9a1d69f41f0839eull, "", vehicleClass},
      {0x8832864da60c0e9aull, "", passengers},     {0xd33613cfe552cf8aull, "", engineRunning},
      {0x14e9193cddcca2cfull, "", stolen},         {0x13d4be90acad1fdaull, "", cameraPosition},
      {0x7a22d9359fd97a42ull, "", cameraRotation}, {0x3374f13934af2850ull, "", worldToScreen},
      {0x582c0998b0981713ull, "", gameTimer},      {0x0430b50dc8065bd9ull, "", controlOn},
      {0x3d4e6e6637d30df7ull, "", clockHour},      {0x47dc2440b1e9ddceull, "", clockMinute},
      {0x804cff89b22fd2b3ull, "", clockDayOfWeek}, {0x3abb7f5a20d02869ull, "", clockDay},
      {0x86154e53d2bb1703ull, "", clockMonth},     {0x73b5b7451ec9235dull, "", clockYear},
      {0x4358cd16b414bd51ull, "", weatherPrev},    {0x09d5557caefde2c9ull, "", weatherNext},
      {0x3ecfddb46ce4a0b3ull, "", rain},           {0x91d0aaf83dcf226aull, "", headingRadians},
      {0xc22b06f181160a27ull, "", startProbe},     {0xaef704e212175383ull, "", readProbe},
      {0x5b994b1f68096953ull, "", entityKind},     {0xc2afef69cd5e1c47ull, "", characterHandle},
      {0xe14d40f7f7b2b95dull, "", characterHash},  {0x2bd8340a7e0612f6ull, "", sirenOn},
      {0xaa78625dd2fa8e44ull, "", scenarioHash},
  };
  return natives;
}

}  // namespace corvane::simhost
