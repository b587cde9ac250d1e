/*
 * Keeps the simulated people and vehicles, moves them on with the clock, and finds the handler for
 * a native's hash. A pending create waits until step turns it into an entity; step then carries
 * out the people's tasks, walking them with moveToward and seating them with seat. Entities refer
 * to one another by id and are looked up on use, because pointers into the lists break when the
 * lists grow. Handlers read arguments and write results through NativeArgs, and findNative answers
 * from an index in which the order of the tables decides who wins a shared hash.
 */
#include "tools/simhost/world.h"

#include <array>
#include <cmath>
#include <cstring>

namespace corvane::simhost {

World World::standard() {
  World w;
  w.player =
      Person{EntityId{0x0000000100000001ull, 0x00000000000000a1ull}, 0x0d7114c9u, {100.0f, 200.0f, 30.0f}, 90.0f};
  w.people = {
      Person{EntityId{0x0000000200000001ull, 0x00000000000000b1ull}, 0x14d7b4e0u, {105.0f, 202.0f, 30.0f}, 180.0f},
      Person{EntityId{0x0000000200000002ull, 0x00000000000000b2ull}, 0x2e5b6d90u, {120.0f, 190.0f, 30.5f}, 0.0f},
      Person{EntityId{0x0000000200000003ull, 0x00000000000000b3ull}, 0x3a1b5c7eu, {90.0f, 240.0f, 29.0f}, 270.0f},
  };
  // The people must be filled in first, since the second car takes its driver's id from people[1].
  w.vehicles = {
      Vehicle{EntityId{0x0000000300000001ull, 0x00000000000000c1ull}, 0xb779a091u, {110.0f, 205.0f, 30.0f}, 90.0f, {}},
      Vehicle{EntityId{0x0000000300000002ull, 0x00000000000000c2ull},
              0x2b26f456u,
              {60.0f, 180.0f, 30.0f},
              0.0f,
              w.people[1].id},
  };
  return w;
}

// With three people listed, the next id is 0x200000004 with 0x1004. If that person is dropped and
// peopleDropped becomes 1, the next newcomer gets the same first word but 0x1005 as the second.
EntityId World::addPerson(Position at) {
  // The second word counts the people dropped too: an entity gone for good never lends its id to a
  // newcomer, as the game's handles carry a generation.
  EntityId id{0x0000000200000000ull + people.size() + 1, 0x0000000000001000ull + people.size() + 1 + peopleDropped};
  Person p;
  p.id = id;
  p.model = 0x14d7b4e0u;
  p.position = at;
  people.push_back(p);
  return id;
}

EntityId World::addVehicle(Position at) {
  // The low half of the first word is the place in the list counted from 1, which findById tries
  // first; the 3 above it keeps these ids apart from the people's 2.
  EntityId id{0x0000000300000000ull + vehicles.size() + 1, 0x0000000000002000ull + vehicles.size() + 1};
  Vehicle v;
  v.id = id;
  v.model = 0xb779a091u;
  v.position = at;
  vehicles.push_back(v);
  return id;
}

// The person always leaves the old vehicle before the new one is looked up, so a zero or unknown
// vehicle id leaves them on foot.
void World::seat(const EntityId& personId, const EntityId& vehicleId, int seatIndex) {
  Person* p = findPerson(personId);
  if (!p) return;
  // Only the driver clears the driver field; a passenger getting out must not leave the car
  // without its driver.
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

void World::takeInThroughDriversDoor(const EntityId& personId, const EntityId& vehicleId) {
  Vehicle* v = findVehicle(vehicleId);
  if (!v) return;
  if (!v->driver.isZero() && v->driver != personId) {
    // The id is copied because seat takes it by reference and clears v->driver on the way.
    EntityId pushed = v->driver;
    seat(pushed, {}, -1);
    if (Person* p = findPerson(pushed)) p->position = {v->position.x - 2.0f, v->position.y, v->position.z};
  }
  seat(personId, vehicleId, -1);
}

void World::throwOut(const EntityId& personId) {
  Person* p = findPerson(personId);
  if (!p) return;
  // Read before seat runs, which clears p->vehicle and with it the way to the car's position.
  Position at = positionOf(p->vehicle);
  seat(personId, {}, -1);
  p->position = {at.x + 2.0f, at.y, at.z};
}

namespace {

// Heading 0 faces +y and grows counter-clockwise: a goal straight toward -x gives 90, one toward
// +x gives -90, which becomes 270.
float headingToward(const Position& from, const Position& to) {
  float degrees = std::atan2(-(to.x - from.x), to.y - from.y) * 57.29578f;
  return degrees < 0 ? degrees + 360.0f : degrees;
}

// Moves the person toward goal at its task speed for ms; answers true once within the stop distance.
bool moveToward(Person& p, const Position& goal, float stop, std::uint64_t ms) {
  float dx = goal.x - p.position.x, dy = goal.y - p.position.y, dz = goal.z - p.position.z;
  float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The small slack absorbs rounding after a step that was cut to end on the stop distance. It
  // also catches a distance of zero before the divisions below.
  if (distance <= stop + 0.001f) {
    p.speed = 0;
    return true;
  }
  // At 3 m/s, 500 ms gives 1.5 m. The cut on the next line keeps a long step from overshooting the
  // goal.
  float step = p.taskSpeed * static_cast<float>(ms) / 1000.0f;
  if (step > distance - stop) step = distance - stop;
  p.heading = headingToward(p.position, goal);
  p.position.x += dx / distance * step;
  p.position.y += dy / distance * step;
  p.position.z += dz / distance * step;
  p.speed = p.taskSpeed;
  // False even if this step got there; the next call reports the arrival and sets the speed to 0.
  return false;
}

}  // namespace

void World::step(std::uint64_t ms, std::uint64_t now) {
  controlsPressed.clear();
  // The index moves on only past entries that still wait, because erase shifts the next entry into
  // the current place.
  for (std::size_t i = 0; i < creating.size();) {
    if (createShowsNothing || now < creating[i].dueAt) {
      ++i;
      continue;
    }
    // Copied out, as the erase below would invalidate a reference to the entry.
    const PendingCreate c = creating[i];
    creating.erase(creating.begin() + static_cast<std::ptrdiff_t>(i));
    if (c.vehicle) {
      EntityId id = addVehicle(c.at);
      Vehicle* v = findVehicle(id);
      v->model = c.model;
      v->heading = c.heading;
    } else {
      EntityId id = addPerson(c.at);
      Person* p = findPerson(id);
      p->model = static_cast<std::uint32_t>(c.model);
      p->heading = c.heading;
      p->settlingUntil = now + kSettleMs;
    }
  }
  // Nobody may be added to people inside this loop, or its references would dangle; the creates
  // are finished above. The player is not in the list, so no task of the player's is carried out
  // here.
  for (Person& p : people) {
    if (!p.attachedTo.isZero()) {
      Position on = positionOf(p.attachedTo);
      p.position = Position{on.x + p.attachOffset.x, on.y + p.attachOffset.y, on.z + p.attachOffset.z};
      p.speed = 0;
      continue;
    }
    // The task is kept, so a person freed later goes on with it. Timed tasks compare against the
    // clock, so their time runs on meanwhile.
    if (p.dead || p.frozen || p.stuck) {
      p.speed = 0;
      continue;
    }
    // taskUntil serves both timed tasks and scenarios, so a scenario ends here only when no task
    // is set.
    if (p.scenario != 0 && p.taskUntil != 0 && now >= p.taskUntil && p.task == Person::Task::None) {
      p.scenario = 0;
      p.taskUntil = 0;
    }
    // Noted before the switch, because arriving clears the task, and the car must still receive
    // the final position and the speed of 0.
    const bool driving = p.task == Person::Task::GoTo;
    switch (p.task) {
      case Person::Task::GoTo: {
        Position goal = p.taskTarget.isZero() ? p.taskPoint : positionOf(p.taskTarget);
        // positionOf answers the origin for a missing entity, so without this check the person
        // would head there.
        if (!p.taskTarget.isZero() && !exists(p.taskTarget)) {
          p.task = Person::Task::None;
          p.speed = 0;
        } else if (moveToward(p, goal, p.stopDistance, ms)) {
          p.task = Person::Task::None;
        }
        break;
      }
      case Person::Task::Follow: {
        Person* leader = findPerson(p.taskTarget);
        if (!leader) break;
        // The offset turns with the leader: right and forward of where it faces.
        float radians = leader->heading * 0.01745329f;
        // Forward is (-sin, cos), and right is (forwardY, -forwardX). For a leader at heading 90,
        // forward is (-1, 0), and an offset of 1 right and -2 forward puts the goal 2 m toward +x
        // and 1 m toward +y.
        float forwardX = -std::sin(radians), forwardY = std::cos(radians);
        Position goal{leader->position.x + p.followOffset.x * forwardY + p.followOffset.y * forwardX,
                      leader->position.y - p.followOffset.x * forwardX + p.followOffset.y * forwardY,
                      leader->position.z};
        // The answer is dropped on purpose of the task: reaching the place does not end following,
        // as the leader may move on.
        moveToward(p, goal, p.stopDistance, ms);
        break;
      }
      case Person::Task::Fight:
        if (exists(p.taskTarget)) moveToward(p, positionOf(p.taskTarget), p.stopDistance, ms);
        break;
      case Person::Task::Flee: {
        Position from = positionOf(p.taskTarget);
        // The goal mirrors the threat through the person: at x 10 with the threat at 7 it is 13.
        // One step therefore covers at most the present distance to the threat.
        Position away{2 * p.position.x - from.x, 2 * p.position.y - from.y, p.position.z};
        moveToward(p, away, 0.0f, ms);
        break;
      }
      case Person::Task::Wander: {
        float radians = p.heading * 0.01745329f;
        // The goal is set anew 10 m ahead in every step, so wandering goes straight on and has no
        // end of its own.
        Position ahead{p.position.x - std::sin(radians) * 10.0f, p.position.y + std::cos(radians) * 10.0f,
                       p.position.z};
        moveToward(p, ahead, 0.0f, ms);
        break;
      }
      case Person::Task::Stand:
      case Person::Task::Cower:
      case Person::Task::HandsUp:
        p.speed = 0;
        if (p.taskUntil != 0 && now >= p.taskUntil) p.task = Person::Task::None;
        break;
      case Person::Task::Enter:
        // Looked up as a vehicle rather than with exists, since a person's id is no seat to enter.
        if (!findVehicle(p.taskTarget)) {
          p.task = Person::Task::None;
        } else if (moveToward(p, positionOf(p.taskTarget), 1.5f, ms)) {
          p.task = Person::Task::None;
          seat(p.id, p.taskTarget, p.enterSeat);
        }
        break;
      case Person::Task::None: break;
    }
    // A driver on a drive carries the car along.
    if (Vehicle* v = p.vehicle.isZero() || !driving ? nullptr : findVehicle(p.vehicle); v && v->driver == p.id) {
      // On a drive the position flows from driver to car, the reverse of seat. Riders are those
      // with seat 0 or higher, which leaves out the driver at -1.
      v->position = p.position;
      v->heading = p.heading;
      v->speed = p.speed;
      // Its passengers (the player among them) ride along.
      if (player.vehicle == v->id && player.seat >= 0) player.position = v->position;
      for (Person& rider : people)
        if (rider.vehicle == v->id && rider.seat >= 0) rider.position = v->position;
    }
  }
}

bool World::inSight(const Position& a, const Position& b) const {
  auto side = [](float ax, float ay, float bx, float by, float cx, float cy) {
    float cross = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    return cross > 0 ? 1 : cross < 0 ? -1 : 0;
  };
  for (const Wall& w : walls) {
    int s1 = side(a.x, a.y, b.x, b.y, w.x1, w.y1), s2 = side(a.x, a.y, b.x, b.y, w.x2, w.y2);
    int s3 = side(w.x1, w.y1, w.x2, w.y2, a.x, a.y), s4 = side(w.x1, w.y1, w.x2, w.y2, b.x, b.y);
    // The lines cross when each one's ends lie on different sides of the other. From (0,0) to
    // (10,0), a wall from (5,-1) to (5,1) gives -1 and 1, then 1 and -1, so it blocks. A wall
    // lying along the line gives only zeros and does not; height plays no part.
    if (s1 != s2 && s3 != s4) return false;
  }
  return true;
}

// The first area in list order wins where areas overlap, and a point exactly on the radius is
// inside.
std::int32_t World::interiorAt(const Position& at) const {
  for (const InteriorArea& area : interiors) {
    float dx = at.x - area.centre.x, dy = at.y - area.centre.y, dz = at.z - area.centre.z;
    if (dx * dx + dy * dy + dz * dz <= area.radius * area.radius) return area.id;
  }
  return 0;
}

namespace {

// The place that addPerson and addVehicle (and the standard town) encode in the low half of the first
// word, from 1; tried before the search, which keeps every other id working.
template <class T>
T* findById(std::vector<T>& list, const EntityId& id) {
  // 0x200000003 gives place 2. A low half of 0 wraps to a huge number and fails the size test.
  // Comparing the whole id keeps a place that has since changed hands from answering for the wrong
  // entity.
  std::uint64_t place = (id.first & 0xffffffffull) - 1;
  if (place < list.size() && list[place].id == id) return &list[place];
  for (auto& item : list)
    if (item.id == id) return &item;
  return nullptr;
}

}  // namespace

Person* World::findPerson(const EntityId& id) {
  // A zero id means nobody, so it must not match an entry whose id was left at its default.
  if (id.isZero()) return nullptr;
  if (player.id == id) return &player;
  return findById(people, id);
}

Vehicle* World::findVehicle(const EntityId& id) {
  if (id.isZero()) return nullptr;
  return findById(vehicles, id);
}

bool World::exists(const EntityId& id) { return findPerson(id) || findVehicle(id); }

Position World::positionOf(const EntityId& id) {
  if (auto* p = findPerson(id)) return p->position;
  if (auto* v = findVehicle(id)) return v->position;
  return {};
}

std::uint64_t NativeArgs::u64(int slot) const {
  // A slot outside the call's arguments reads as 0, so the typed readers below turn a missing
  // argument into 0, a zero id or a null text.
  return slot >= 0 && static_cast<std::uint32_t>(slot) < block_.count ? block_.arguments[slot] : 0;
}
std::int32_t NativeArgs::i32(int slot) const { return static_cast<std::int32_t>(u64(slot)); }
float NativeArgs::f32(int slot) const {
  // The low 32 bits are the float's own bit pattern, so they are copied rather than converted as a
  // number.
  auto bits = static_cast<std::uint32_t>(u64(slot));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
EntityId NativeArgs::id(int slot) const { return EntityId{u64(slot), u64(slot + 1)}; }
Position NativeArgs::vector(int slot) const {
  std::uint64_t words[2] = {u64(slot), u64(slot + 1)};
  float v[4];
  std::memcpy(v, words, 16);
  return {v[0], v[1], v[2]};
}
const char* NativeArgs::text(int slot) const { return reinterpret_cast<const char*>(u64(slot)); }

void NativeArgs::returnBool(bool value) { block_.result[0] = value ? 1 : 0; }
// Only four bytes are written; the rest of the result keeps what it held.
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

namespace {

// Open addressing over a power of two at most a quarter full: a multiply and a probe or two per call,
// where a node-based map would divide and chase pointers.
class NativeIndex {
 public:
  NativeIndex() {
    for (const auto& n : uiNatives()) add(n);
    for (const auto& n : taskNatives()) add(n);  // game control's natives first: they keep the world's state
    for (const auto& n : companionNatives()) add(n);
    for (const auto& n : drivingNatives()) add(n);
    for (const auto& n : rideNatives()) add(n);
    for (const auto& n : samplingNatives()) add(n);
    for (const auto& n : worldNatives()) add(n);  // a sampling native of the same hash stays
    for (const auto& n : commandNatives()) add(n);
    for (const auto& n : voiceNatives()) add(n);
  }
  const WorldNative* find(std::uint64_t hash) const {
    // The loop ends only at the hash or at an empty slot, so the table must never fill up. The
    // step wraps from slot 2047 to 0.
    for (std::size_t i = home(hash);; i = (i + 1) % kSlots) {
      if (!slots_[i] || slots_[i]->hash == hash) return slots_[i];
    }
  }

 private:
  static constexpr int kBits = 11;
  static constexpr std::size_t kSlots = std::size_t{1} << kBits;
  // The shift by 53 keeps the product's top 11 bits, which always gives a slot from 0 to 2047.
  static std::size_t home(std::uint64_t hash) { return (hash * 0x9e3779b97f4a7c15ull) >> (64 - kBits); }
  void add(const WorldNative& native) {
    std::size_t i = home(native.hash);
    while (slots_[i] && slots_[i]->hash != native.hash) i = (i + 1) % kSlots;
    // The first table to bring a hash keeps it. The slot holds the entry's address, so the tables
    // must stay unchanged as long as the index lives.
    if (!slots_[i]) slots_[i] = &native;
  }
  std::array<const WorldNative*, kSlots> slots_{};
};

}  // namespace

const WorldNative* findNative(std::uint64_t hash) {
  static const NativeIndex index;
  return index.find(hash);
}

// Goes through the tables one by one in an order of its own, so a name shared by two entries may
// lead elsewhere than the index's order would. Entries with a null or empty name are skipped, and
// an empty query finds nothing.
const WorldNative* findNativeByName(std::string_view name) {
  for (const auto* list : {&worldNatives(), &commandNatives(), &taskNatives(), &voiceNatives(), &companionNatives(),
                           &uiNatives(), &drivingNatives(), &rideNatives()})
    for (const auto& n : *list)
      if (n.name && *n.name && name == n.name) return &n;
  return nullptr;
}

}  // namespace corvane::simhost
