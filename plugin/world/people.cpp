// The people around the player: the list built at the start of every snapshot pass from the game's
// nearby list and the managed people, and one "peds" object per listed person.
#include <algorithm>
#include <cstring>

#include "platform/process_memory.h"
#include "plugin/host/checked_memory.h"
#include "plugin/host/frame.h"
#include "plugin/host/host.h"
#include "plugin/host/native_call.h"
#include "plugin/world/snapshot_internal.h"
#include "plugin/world/snapshot_line.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {
namespace {

PeopleList people;
// What this pass's list read of each listed person, for the later keys and tests that need the same
// answer again in the same pass. Never carried into the next pass.
struct ListedFacts {
  Vec3 at;
  std::uint32_t pc = 0;
  std::int8_t fights = -1;  // the combat test against anyone; -1 until asked
};
ListedFacts listed[kPeopleListSize];

// What the game never changes for the entity a handle names: its sex and whether it is human, both
// given by its model. Read when a pass first lists the person, then carried from pass to pass while
// every pass lists the same 128-bit handle with the same model (which every pass reads for its keys);
// a handle that was off the list, a list emptied in between or another model is read afresh, so an
// entity the game puts on a reused handle is not taken for the one before it.
struct LastingFacts {
  EntityId id;
  std::uint64_t model = 0;
  std::uint8_t known = 0;  // kMaleKnown, kHumanKnown
  bool male = false;
  bool human = false;
};
constexpr std::uint8_t kMaleKnown = 1, kHumanKnown = 2;
LastingFacts lasting[kPeopleListSize];
// The last list's lasting facts while a new list is built.
LastingFacts previous[kPeopleListSize];
int previousCount = 0;
float radius = 45.0f;
bool storyScene = false;
std::uint32_t partner = 0;
bool threatEvents = false;
bool voiceLineOfSight = true;
WorldHooks hooks;
GameFunctions functions;

constexpr std::uint64_t kExists = 0xd1f0e9882bd42914ull;
constexpr std::uint64_t kIsPerson = 0xd225b15a307e896eull;
constexpr std::uint64_t kIsPlayerControlled = 0x73934974edacb3cbull;
constexpr std::uint64_t kPosition = 0x6c660bb25792a0f9ull;
constexpr std::uint64_t kPersonVehicle = 0xe5d157829f6b52feull;
constexpr std::uint64_t kInVehicle = 0xe2da35f466854298ull;
constexpr std::uint64_t kModel = 0x6def2c9a2589560cull;
constexpr std::uint64_t kCombat = 0x9959d871b7a60e03ull;
constexpr std::uint64_t kHealth = 0x158c3f087dc97878ull;
constexpr std::uint64_t kRagdoll = 0xa7e3a4aab81b1688ull;
constexpr std::uint64_t kDriverSeat = 0x8f49ac9944bf22ddull;
constexpr std::uint64_t kOnBike = 0x94c74948338d2a83ull;
constexpr std::uint64_t kSeat = 0xddd5ff1ab18934a8ull;
constexpr std::uint64_t kWindowIntact = 0xc1fa4ed3f186ef59ull;
constexpr std::uint64_t kLineOfSight = 0xd2dc5e5303200848ull;
constexpr std::uint64_t kFacing = 0xf5aba55c28e9b624ull;

bool isListed(const EntityId& id) {
  for (int i = 0; i < people.count; ++i)
    if (people.entries[i] == id) return true;
  return false;
}

// The tests every listed person passes: not zero, not the player, not listed yet, exists, a person and
// not player-controlled.
bool admissible(const EntityId& id, const EntityId& player) {
  if (id.isZero() || id == player || isListed(id)) return false;
  if (!entityBool<kExists>(id)) return false;
  if (!entityBool<kIsPerson>(id)) return false;
  return !entityBool<kIsPlayerControlled>(id);
}

Vec3 positionOf(const EntityId& id) { return native<kPosition>().id(id).integer(0).run().vec3(); }

// The lasting facts the last list held for id, or none; a person mostly keeps its place in the list.
LastingFacts carriedFacts(const EntityId& id, int place) {
  if (place < previousCount && previous[place].id == id) return previous[place];
  for (int i = 0; i < previousCount; ++i)
    if (previous[i].id == id) return previous[i];
  return LastingFacts{id};
}

void addListed(const EntityId& id, const Vec3& at) {
  listed[people.count] = ListedFacts{at};
  lasting[people.count] = carriedFacts(id, people.count);
  people.entries[people.count++] = id;
}

// The lasting facts of the listed person at index, whose model this pass read: those of the last
// pass for the same model, else none.
void checkLastingModel(int index, std::uint64_t model) {
  LastingFacts& facts = lasting[index];
  if (facts.known != 0 && facts.model == model) return;
  facts.model = model;
  facts.known = 0;
}

// A lasting fact of the listed person at index: the kept answer, else the native's, kept while the
// native is on. A native switched off since answers zeros, as its call would.
template <std::uint64_t Hash>
bool lastingBool(int index, std::uint8_t bit, bool LastingFacts::*field) {
  LastingFacts& facts = lasting[index];
  if (facts.known & bit) return again(nativeSite<Hash>, facts.*field);
  const bool value = entityBool<Hash>(facts.id);
  if (!findNative(nativeSite<Hash>).switchedOff()) {
    facts.*field = value;
    facts.known |= bit;
  }
  return value;
}

// pcHash of the listed person at index as the list read it; 0 where pcHash now answers 0 untried.
std::uint32_t listedPc(int index) {
  if (!usable<0xC2AFEF69CD5E1C47ull>() || !usable<0xE14D40F7F7B2B95Dull>()) return 0;
  return again(nativeSite<0xE14D40F7F7B2B95Dull>, listed[index].pc);
}

// The game's list of nearby entities behind the address the native wrote: its entries, or nullptr
// when the address or any byte of it cannot be trusted. Memory is readable by whole pages, so the test
// of the head's pages also stands for the entries that end on them, as a short list's do: one question
// to the system instead of two.
const EntityId* gameList(std::uint64_t address, std::uint64_t limit, std::uint64_t& count) {
  constexpr std::uint64_t kPage = platform::kPageSize;
  if (address < 0x10000 || address > ~std::uint64_t{0} - 4 * kPage) return nullptr;
  const std::uint64_t headPagesEnd = (address + 48 + kPage - 1) & ~(kPage - 1);
  if (!isReadableRange(static_cast<std::uintptr_t>(address), static_cast<std::size_t>(headPagesEnd - address)))
    return nullptr;
  const auto* head = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
  std::uint64_t n;
  std::memcpy(&n, head + 16, 8);
  if (n > limit) return nullptr;
  const std::uint64_t entriesEnd = address + 40 + 16 * n;
  if (entriesEnd < address) return nullptr;
  if (entriesEnd > headPagesEnd &&
      !isReadableRange(static_cast<std::uintptr_t>(headPagesEnd), static_cast<std::size_t>(entriesEnd - headPagesEnd)))
    return nullptr;
  count = n;
  return reinterpret_cast<const EntityId*>(head + 40);
}

}  // namespace

const PeopleList& peopleList() { return people; }
void clearPeopleList() {
  people.count = 0;
  driverState().peopleCount = 0;
}
bool storySceneFlag() { return storyScene; }
std::uint32_t partnerGroup() { return partner; }
void setWorldHooks(const WorldHooks& h) { hooks = h; }
const WorldHooks& worldHooks() { return hooks; }
void setGameFunctions(const GameFunctions& f) { functions = f; }
const GameFunctions& gameFunctions() { return functions; }
void setPeopleRadius(float metres) {
  if (metres >= 5.0f && metres <= 150.0f) radius = metres;
}
float peopleRadius() { return radius; }
void setThreatEvents(bool on) { threatEvents = on; }
void setVoiceLineOfSight(bool on) { voiceLineOfSight = on; }

std::uint64_t copyGameList(std::uint64_t hash, const EntityId& player, bool withFlag, EntityId* out,
                           std::uint64_t capacity) {
  alignas(8) std::uint8_t buffer[64] = {};
  Native call(hash);
  call.id(player).address(buffer);
  if (withFlag) call.integer(-1);
  call.run();
  std::uint64_t address;
  std::memcpy(&address, buffer, 8);
  std::uint64_t count = 0;
  const EntityId* entries = gameList(address, capacity, count);
  if (!entries) return 0;
  std::memcpy(out, entries, static_cast<std::size_t>(count) * sizeof(EntityId));
  return count;
}

void buildPeopleList(const EntityId& player, const Vec3& at) {
  previousCount = people.count;
  std::copy(lasting, lasting + previousCount, previous);
  people.count = 0;
  constexpr std::uint64_t kNearbyPeople = 0x8173b594dc070a03ull;
  if (!usable<kNearbyPeople>()) return;
  static EntityId entries[512];
  const std::uint64_t n = copyGameList(kNearbyPeople, player, true, entries, 512);
  for (std::uint64_t i = 0; i < n && people.count < 32; ++i) {
    EntityId id = entries[i];
    if (!admissible(id, player)) continue;
    Vec3 p = positionOf(id);
    if (distance3(p, at) > radius) continue;
    addListed(id, p);
  }
  if (hooks.managedPeople) {
    if (const EntityId* slots = hooks.managedPeople()) {
      for (int i = 0; i < kManagedPeopleSlots && !slots[i].isZero() && people.count <= kPeopleListSize - 1; ++i) {
        if (!admissible(slots[i], player)) continue;
        Vec3 p = positionOf(slots[i]);
        if (distance3(p, at) > 300.0f) continue;
        addListed(slots[i], p);
      }
    }
  }

  // The pass read the player's person and position just before.
  EntityId me = again(nativeSite<0x6471f11ff69d8a77ull>, player);
  Vec3 mine = again(nativeSite<kPosition>, at);
  storyScene = false;
  EntityId group = entityEntity<0x4b18598a0e9d1eccull>(me);
  if (people.count == 0) return;
  for (int i = 0; i < people.count; ++i) {
    const EntityId& id = people.entries[i];
    listed[i].pc = pcHash(id);
    if (listed[i].pc == 0) continue;
    Vec3 p = listedPosition(i);
    if (squared(p.x - mine.x) + squared(p.y - mine.y) < 900.0f) storyScene = true;
    if (!group.isZero() && usable<0xcb98ee6e644fe1c7ull>() &&
        native<0xcb98ee6e644fe1c7ull>().id(id).id(group).integer(0).run().boolean()) {
      std::uint32_t g = native<0x9d26a0fb82422fb7ull>().id(id).run().uint32();
      if (g != 0) partner = g;
    }
  }
  for (int i = 0; i < people.count; ++i)
    people.protectedFlag[i] = isProtectedPerson(people.entries[i], listedPc(i)) ? 1 : 0;
}

Vec3 listedPosition(int index) { return again(nativeSite<kPosition>, listed[index].at); }

bool listedFightsAnyone(int index) {
  ListedFacts& facts = listed[index];
  if (facts.fights >= 0) return again(nativeSite<kCombat>, facts.fights != 0);
  const bool fights = native<kCombat>().id(people.entries[index]).id(EntityId{}).run().boolean();
  facts.fights = fights ? 1 : 0;
  return fights;
}

namespace {

// "tgt": whom a fighting person fights.
// fightsAnyone: the person's combat test against anyone, as "combat" read it.
void writeTarget(int index, const EntityId& person, const EntityId& player, const Vec3& at, bool fightsAnyone) {
  if (!usable<kCombat>()) return;
  if (!fightsAnyone) return;
  if (native<kCombat>().id(person).id(player).run().boolean()) {
    keyString("tgt", "player");
    return;
  }
  for (int j = 0; j < people.count; ++j) {
    if (j == index) continue;
    const EntityId& other = people.entries[j];
    if (distance3(listedPosition(j), at) > 60.0f) continue;
    if (native<kCombat>().id(person).id(other).run().boolean()) {
      keyId("tgt", other);
      return;
    }
  }
}

void writePerson(int i, const SnapshotPass& pass) {
  const EntityId& person = people.entries[i];
  const EntityId& player = pass.player;
  lineAppendChar('{');
  keyId("id", person);
  const Vec3 at = listedPosition(i);
  float d = distance3(at, pass.position);
  keyFloat("x", at.x);
  keyFloat("y", at.y);
  keyFloat("z", at.z);
  keyFloat("h", entityFloat<0x91d0aaf83dcf226aull>(person) * kDegreesPerRadian);
  const std::uint64_t model = native<kModel>().id(person).run().uint64();
  keyUint("model", static_cast<std::uint32_t>(model));
  checkLastingModel(i, model);
  keyBool("male", lastingBool<0x8b7745b99260a055ull>(i, kMaleKnown, &LastingFacts::male));
  keyBool("human", lastingBool<0x566d8862467ff9e2ull>(i, kHumanKnown, &LastingFacts::human));
  const std::int32_t health = entityInt<kHealth>(person);
  keyInt("hp", health);
  keyBool("dead", native<0x7736afc7cce82124ull>().id(person).integer(1).run().boolean());
  // The ragdoll test serves the calm test and "ragdoll"; asked once, where it is first needed.
  int ragdoll = -1;
  auto isRagdoll = [&] {
    if (ragdoll < 0) return (ragdoll = entityBool<kRagdoll>(person) ? 1 : 0) != 0;
    return again(nativeSite<kRagdoll>, ragdoll) != 0;
  };
  if (usable<0x7b4746ad264ef619ull>()) {
    bool healthy = health >= 160 && !isNativeSwitchedOff(kHealth);
    bool calm = healthy && !isRagdoll() && d >= 30.0f;
    if (!calm) {
      std::int32_t state = entityInt<0x7b4746ad264ef619ull>(person);
      if (state != 0) keyInt("ds", state);
    }
  }
  const bool veh = native<kInVehicle>().id(person).integer(0).integer(0).integer(0).run().boolean();
  auto inVehicle = [&] { return again(nativeSite<kInVehicle>, veh); };
  keyBool("veh", veh);
  EntityId vehicle;
  bool vehicleRead = false;
  if (veh && d < 80.0f) {
    vehicle = native<kPersonVehicle>().id(person).integer(0).run().entity();
    vehicleRead = true;
    if (!vehicle.isZero()) {
      keyFloat("vs", entityFloat<0x5acc207e04945aefull>(vehicle));
      if (usable<kModel>()) keyModel("vmk", native<kModel>().id(vehicle).run().uint64());
      if (usable<kDriverSeat>() && native<kDriverSeat>().id(vehicle).integer(-1).run().entity() == person)
        keyTrue("drv");
      if (again(nativeSite<kPersonVehicle>, pass.vehicle) == vehicle) keyTrue("inpv");
      if (nativeEntityBool<0x03f9f3b7c0afd657ull>(vehicle)) keyTrue("bo");
      if (nativeEntityBool<0x379ec409c764e2e7ull>(person)) keyTrue("hn");
      if (nativeEntityBool<0xac4b03aa1bbe659cull>(vehicle)) keyTrue("vf");
      if (nativeEntityBool<0xe8c4a6c5dc9806c9ull>(vehicle)) keyTrue("vr");
      if (nativeEntityBool<0x38b06f0020e78ae1ull>(vehicle)) keyTrue("vc");
      if (nativeEntityBool<kOnBike>(person)) keyTrue("bike");
    }
  }
  if (d < 60.0f && nativeEntityBool<0x219a3bdc96a283d9ull>(person)) keyTrue("hitv");
  const bool fightsAnyone = listedFightsAnyone(i);
  keyBool("combat", fightsAnyone);
  keyBool("flee", entityBool<0xc7e07b7d44331ff4ull>(person));
  keyBool("shoot", entityBool<0x32f80e5ecb9e97d7ull>(person));
  bool armed = native<0xf5c1568e3496f097ull>().id(person).integer(7).run().boolean();
  keyBool("armed", armed);
  if (d <= 60.0f) {
    if (const char* word = movementKind(person, veh)) keyString("mv", word);
  }
  if (d < 40.0f) {
    if (!veh && nativeEntityBool<0x4a3021953243129dull>(person)) keyTrue("aimg");
    if (nativeEntityBool<0xe152aea6b1df64d3ull>(person)) keyTrue("mel");
    if (nativeEntityBool<0x4bec7117b045331cull>(person)) keyTrue("stun");
    if (armed && usable<0x465fe2abc5781bb4ull>()) {
      alignas(8) std::uint8_t weapon[16] = {};
      native<0x465fe2abc5781bb4ull>().id(person).address(weapon).integer(0).integer(0).run();
      std::uint32_t hash;
      std::memcpy(&hash, weapon, 4);
      if (hash != 0) keyUint("wpn", hash);
    }
    if (!veh && nativeEntityBool<0x53bb98dc221a3edaull>(person)) keyTrue("wat");
  }
  if (d < 35.0f && !veh && ((pass.count ^ static_cast<std::uint32_t>(i)) & 3u) == 0) {
    if (const char* word = roadKind(at)) keyString("foot", word);
  }
  if (d < 40.0f && usable<0x4b18598a0e9d1eccull>()) {
    EntityId group = entityEntity<0x4b18598a0e9d1eccull>(person);
    if (!group.isZero()) keyId("gix", group);
  }
  keyBool("ragdoll", isRagdoll());
  keyBool("dmg", usable<0xeebc537984918413ull>() &&
                     native<0xeebc537984918413ull>().id(person).id(player).integer(1).integer(1).run().boolean());
  if (hooks.lastMovedMs) {
    std::uint64_t moved = hooks.lastMovedMs(person);
    if (moved != 0 && pass.now - moved < 8000) keyTrue("wrp");
  }
  keyUint("rel", usable<0xf1508ede145a52c5ull>() ? native<0xf1508ede145a52c5ull>().id(person).id(player).run().uint32()
                                                 : 255u);
  people.voice[i] = 0;
  keyInt("voice", 0);
  keyUint("grp", usable<0x9d26a0fb82422fb7ull>() ? native<0x9d26a0fb82422fb7ull>().id(person).run().uint32() : 0u);
  keyUint("pc", listedPc(i));
  keyBool("prot", people.protectedFlag[i] != 0);
  keyInt("int", usable<0xa89b909e4be89767ull>() ? entityInt<0xa89b909e4be89767ull>(person) : -1);
  if (threatEvents && d < 25.0f && usable<0xbcc0d32988ada440ull>() && !inVehicle())
    keyBool("thr", entityBool<0xbcc0d32988ada440ull>(person));
  if (voiceLineOfSight && d < 25.0f && usable<kLineOfSight>())
    keyBool("los", native<kLineOfSight>().id(player).id(person).integer(17).integer(0).run().boolean());
  if (inVehicle()) {
    bool open = false;
    if (usable<kOnBike>() && entityBool<kOnBike>(person)) {
      open = true;
    } else if (usable<kPersonVehicle>() && usable<kSeat>() && usable<kWindowIntact>()) {
      EntityId v = vehicleRead ? vehicle : native<kPersonVehicle>().id(person).integer(0).run().entity();
      std::int32_t seat = entityInt<kSeat>(person);
      auto index = static_cast<std::uint32_t>(seat + 1);
      if (!v.isZero() && index <= 3)
        open = !native<kWindowIntact>().id(v).integer(static_cast<std::int32_t>(index)).run().boolean();
    }
    keyBool("open", open);
  }
  keyBool("scen",
          usable<0x7f07aebca854b5cfull>() && native<0x7f07aebca854b5cfull>().id(person).integer(0).run().boolean());
  if (usable<0xee263907ab4e780eull>() && d < 30.0f)
    keyBool("conv", native<0xee263907ab4e780eull>().id(person).integer(0).run().boolean());
  if (usable<0xaa78625dd2fa8e44ull>()) keyUint("scnt", native<0xaa78625dd2fa8e44ull>().id(person).run().uint32());
  if (usable<0x7d0da88ad501ad08ull>())
    keyBool("ph", native<0x7d0da88ad501ad08ull>().id(person).integer(0).run().boolean());
  if (pass.stealth && d < 45.0f) {
    bool sees = false;
    if (usable<kFacing>() && usable<kLineOfSight>())
      sees = native<kFacing>().id(person).id(player).real(120.0f).run().boolean() &&
             native<kLineOfSight>().id(person).id(player).integer(17).integer(0).run().boolean();
    keyBool("sees", sees);
  }
  writeTarget(i, person, player, at, fightsAnyone);
  bool guard = false;
  bool follower = hooks.companionSlot && hooks.companionSlot(person, &guard);
  keyBool("follower", follower);
  keyBool("guard", follower && guard);
  keyModel("mk", usable<kModel>() ? again(nativeSite<kModel>, model) : 0);
  if (usable<0x492847a4521d779dull>()) keyUint("pop", native<0x492847a4521d779dull>().id(person).run().uint32());
  if (usable<0x3374f13934af2850ull>() && d < 45.0f) {
    float sx = -1.0f, sy = -1.0f;
    Vec3 head{at.x, at.y, at.z + 0.65f};
    if (native<0x3374f13934af2850ull>().vector(head).address(&sx).address(&sy).run().boolean()) {
      keyFloat("sx", sx);
      keyFloat("sy", sy);
    }
  }
  lineAppendChar('}');
}

}  // namespace

void writePeople(const SnapshotPass& pass) {
  key("peds");
  lineAppendChar('[');
  for (int i = 0; i < people.count; ++i) {
    if (i > 0) lineAppendChar(',');
    writePerson(i, pass);
  }
  lineAppendChar(']');
}

}  // namespace corvane::plugin::world
