// The natives the companions' upkeep asks and gives: sight through walls, interiors, the state of the
// follow task, the player's stealth and settle moments, staying on the spot, the nudge, seats, entering
// and leaving vehicles, attaching to an entity, group membership and removing a person.
#include <algorithm>

#include "tools/simhost/world.h"

namespace corvane::simhost {
namespace {

// The answer goes back through the argument block; the 0 that each handler here returns is not the
// answer.
std::int32_t answerBool(NativeArgs& a, bool value) {
  a.returnBool(value);
  return 0;
}
std::int32_t answerInt(NativeArgs& a, std::int32_t value) {
  a.returnInt(value);
  return 0;
}

// An id fills two argument slots, so the second entity is read at 2. Both must exist before their
// positions are asked for; a missing one answers false.
std::int32_t lineOfSight(World& w, NativeArgs& a) {  // person, other, 17, 0
  if (!w.exists(a.id(0)) || !w.exists(a.id(2))) return answerBool(a, false);
  return answerBool(a, w.inSight(w.positionOf(a.id(0)), w.positionOf(a.id(2))));
}
std::int32_t interiorOf(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerInt(a, p ? w.interiorAt(p->position) : 0);
}
// 1 while the follow task runs; 7 (the task is over) otherwise.
std::int32_t taskState(World& w, NativeArgs& a) {
  // A person who is not found also answers 7, the same as one whose task is not Follow.
  Person* p = w.findPerson(a.id(0));
  return answerInt(a, p && p->task == Person::Task::Follow ? 1 : 7);
}
std::int32_t stealth(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerBool(a, p && p->stealth);
}
// Asking uses the moment up: the flag is cleared on reading, so a second call answers false until
// something sets it again. settleGoesOn, in contrast, leaves its flag alone.
std::int32_t settleStarts(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  bool starts = p && p->settleStarts;
  if (p) p->settleStarts = false;
  return answerBool(a, starts);
}
std::int32_t settleGoesOn(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  return answerBool(a, p && p->settleGoesOn);
}
// Replacing the task ends any follow, so taskState answers 7 from here on.
std::int32_t stayOnSpot(World& w, NativeArgs& a) {  // person, -1
  if (Person* p = w.findPerson(a.id(0))) {
    p->task = Person::Task::Stand;
    p->taskUntil = 0;
    p->speed = 0;
  }
  return 0;
}
// Only counts the call; the person does not move.
std::int32_t nudge(World& w, NativeArgs& a) {
  if (Person* p = w.findPerson(a.id(0))) ++p->nudges;
  return 0;
}
std::int32_t passengerSeats(World& w, NativeArgs& a) {
  Vehicle* v = w.findVehicle(a.id(0));
  return answerInt(a, v ? v->passengerSeats : 0);
}
// Seat -1 is the driver's and is answered from the vehicle itself. Passenger seats count from 0,
// so with passengerSeats 3, seat 2 can be free while seat 3 answers false.
std::int32_t seatFree(World& w, NativeArgs& a) {  // vehicle, seat
  Vehicle* v = w.findVehicle(a.id(0));
  if (!v) return answerBool(a, false);
  std::int32_t seat = a.i32(2);
  if (seat == -1) return answerBool(a, v->driver.isZero());
  if (seat >= v->passengerSeats) return answerBool(a, false);
  // The player is checked apart from w.people. Vehicle and seat must both match, since the same
  // seat number can be taken in another car.
  bool taken = w.player.vehicle == v->id && w.player.seat == seat;
  for (const Person& p : w.people) taken = taken || (p.vehicle == v->id && p.seat == seat);
  return answerBool(a, !taken);
}
// Only records the order; nobody is seated here. The two ids fill slots 0 to 3 and the -1 slot 4,
// which puts the seat at 5 and the speed at 6.
std::int32_t enterVehicle(World& w, NativeArgs& a) {  // person, vehicle, -1, seat, speed, flags
  Person* p = w.findPerson(a.id(0));
  if (!p || !w.findVehicle(a.id(2))) return 0;
  p->task = Person::Task::Enter;
  p->taskTarget = a.id(2);
  p->enterSeat = a.i32(5);
  p->taskSpeed = a.f32(6);
  p->taskUntil = 0;
  return 0;
}
// Puts the person 2 units along x from the vehicle: one at x 10 leaves them at 12. The vehicle's
// position is read first, while p->vehicle still names it.
std::int32_t leaveVehicle(World& w, NativeArgs& a) {
  Person* p = w.findPerson(a.id(0));
  if (!p || p->vehicle.isZero()) return 0;
  Position at = w.positionOf(p->vehicle);
  w.seat(p->id, {}, -1);
  p->position = Position{at.x + 2.0f, at.y, at.z};
  return 0;
}
// person, entity, bone, offset (2 slots), rotation (2 slots), 0, 0, 0, 1, 2
std::int32_t attach(World& w, NativeArgs& a) {
  // The offset is added along the world's axes, whatever the entity's heading: an entity at (10,
  // 5, 0) with offset (0, 1, 2) gives (10, 6, 2). Bone and rotation are ignored.
  Person* p = w.findPerson(a.id(0));
  if (!p || !w.exists(a.id(2))) return 0;
  p->attachedTo = a.id(2);
  p->attachOffset = a.vector(5);
  Position on = w.positionOf(p->attachedTo);
  p->position = Position{on.x + p->attachOffset.x, on.y + p->attachOffset.y, on.z + p->attachOffset.z};
  return 0;
}
std::int32_t groupMember(World& w, NativeArgs& a) {  // person, group, 0
  if (Person* p = w.findPerson(a.id(0))) p->gameGroup = a.id(2);
  return 0;
}
// Takes the handle by value, unlike removeBlip, which takes its address.
std::int32_t blipExists(World& w, NativeArgs& a) {
  for (const Blip& b : w.blips)
    if (b.handle == a.i32(0)) return answerBool(a, true);
  return answerBool(a, false);
}
std::int32_t blipLabel(World& w, NativeArgs& a) {  // handle, label hash
  for (Blip& b : w.blips)
    if (b.handle == a.i32(0)) b.label = static_cast<std::uint32_t>(a.i32(1));
  return 0;
}
// Erasing shifts the later people, so a Person pointer held from before this call must be looked
// up again. An unknown id removes nobody.
std::int32_t removePerson(World& w, NativeArgs& a) {
  const EntityId id = a.id(0);
  w.people.erase(std::remove_if(w.people.begin(), w.people.end(), [&](const Person& p) { return p.id == id; }),
                 w.people.end());
  return 0;
}

}  // namespace

// The table is built on the first call and shared by reference afterwards. The handlers are local
// to this file, so a new one can be reached only through an entry here.
const std::vector<WorldNative>& companionNatives() {
  static const std::vector<WorldNative> natives = {
      {0xd2dc5e5303200848ull, "", lineOfSight},    {0xa89b909e4be89767ull, "", interiorOf},
      {0x79cd772a880e4147ull, "", taskState},      {0xd694cd2b5ed980b4ull, "", stealth},
      {0xc81a652a609a243aull, "", settleStarts},   {0x95ccff1ac6674ed8ull, "", settleGoesOn},
      {0x679453dc5eb4a040ull, "", stayOnSpot},     {0xbcaeed0e7626033dull, "", nudge},
      {0xea19d1f9563aa0e3ull, "", passengerSeats}, {0x355b131b1fad3e4eull, "", seatFree},
      {0xb92f63573df1af55ull, "", enterVehicle},   {0xc090ddb8afb2ab20ull, "", leaveVehicle},
      {0x54f86920946442c7ull, "", attach},         {0x4c0db9b8d1d0bdbfull, "", groupMember},
      {0x18df83e9a16b15f6ull, "", removePerson},   {0xbf7f4c4e327d05e8ull, "", blipExists},
      {0xddbb343e2839e45eull, "", blipLabel},
  };
  return natives;
}

}  // namespace corvane::simhost
