// The small classifiers of the snapshot ("mv", "foot", "vinfo", "pc") and the person tests.
#include <cmath>

#include "plugin/host/native_call.h"
#include "plugin/world/snapshot_internal.h"
#include "plugin/world/snapshot_line.h"
#include "plugin/world/world.h"

namespace corvane::plugin::world {

float distance3(const Vec3& a, const Vec3& b) {
  return std::sqrt(squared(a.x - b.x) + squared(a.y - b.y) + squared(a.z - b.z));
}

bool nativeEntityBool(std::uint64_t hash, const EntityId& entity) {
  if (!usable(hash)) return false;
  return entityBool(hash, entity);
}

// The table is tried from the top and the first true test gives the word, so its order is the
// priority: when both the "sprint" and the "walk" test hold, the word is "sprint". In a vehicle
// none of these tests run.
const char* movementKind(const EntityId& person, bool inVehicle) {
  if (inVehicle) return nativeEntityBool<0xF73BB8B4588F1292ull>(person) ? "boat" : nullptr;
  struct Test {
    NativeSite* site;
    const char* word;
  };
  static constexpr Test kTests[] = {
      {&nativeSite<0xAC66D0CB3FDB7965ull>, "underwater"}, {&nativeSite<0xED6A4B3D621CD89Cull>, "swim"},
      {&nativeSite<0x4972AD4AA69BCBDBull>, "ladder"},     {&nativeSite<0xB74019DCAC1734B0ull>, "climb"},
      {&nativeSite<0x0E3B205C046D5EFDull>, "fall"},       {&nativeSite<0xFF5F4068312543A6ull>, "jump"},
      {&nativeSite<0xD3F03E97A81BA832ull>, "sprint"},     {&nativeSite<0xE890D75D3AD79003ull>, "run"},
      {&nativeSite<0xD464F8E521B3E7B4ull>, "walk"},
  };
  for (const Test& test : kTests)
    if (nativeEntityBool(*test.site, person)) return test.word;
  // Reached only when every test in the table failed: 0.1 gives "still", 0.2 or more gives no
  // word.
  return entityFloat<0x5ACC207E04945AEFull>(person) < 0.2f ? "still" : nullptr;
}

const char* roadKind(const Vec3& position) {
  if (native<0x03AC94F6EDA40B54ull>().vector(position).run().boolean()) return "road";
  float a[4] = {}, b[4] = {};
  if (!native<0x34DBCCABDC3002B3ull>().vector(position).address(a).address(b).integer(1).run().boolean())
    return nullptr;
  // A point still at zero in x and y counts as not found; otherwise the distance would be measured
  // to the origin.
  if (a[0] == 0.0f && a[1] == 0.0f) return nullptr;
  // Flat distance, height ignored, against a limit of 7 squared: an offset of 3 and 4 gives 25 and
  // "sidewalk", one of 7 and 0 gives 49 and "offroad".
  return squared(a[0] - position.x) + squared(a[1] - position.y) < 49.0f ? "sidewalk" : "offroad";
}

namespace {

// Not switched off (an unknown hash counts as on and is not entered), through the hash's site.
template <std::uint64_t Hash>
bool on() {
  return !findNative(nativeSite<Hash>).switchedOff();
}

}  // namespace

// Each key depends on its own native, so a switched-off one costs only that key. "siren", "park"
// and "lights" are written only for a yes, so their absence means either no or switched off.
void snapVehicleInfo(const EntityId& vehicle) {
  if (on<0xB9A1D69F41F0839Eull>()) keyInt("cls", entityInt<0xB9A1D69F41F0839Eull>(vehicle));
  if (on<0x8832864DA60C0E9Aull>())
    keyInt("pax", native<0x8832864DA60C0E9Aull>().id(vehicle).integer(1).integer(0).run().int32());
  if (on<0xD33613CFE552CF8Aull>()) keyBool("eng", entityBool<0xD33613CFE552CF8Aull>(vehicle));
  if (on<0x2BD8340A7E0612F6ull>() && entityBool<0x2BD8340A7E0612F6ull>(vehicle)) keyTrue("siren");
  if (on<0x1721E2C44D50D142ull>()) keyFloat("hp", entityFloat<0x1721E2C44D50D142ull>(vehicle));
  if (on<0x37092468DD860B52ull>() && entityBool<0x37092468DD860B52ull>(vehicle)) keyTrue("park");
  if (on<0xA6F8F9EADD35F464ull>() && entityBool<0xA6F8F9EADD35F464ull>(vehicle)) keyTrue("lights");
  if (on<0xB0DB962C379802EBull>()) keyInt("lock", entityInt<0xB0DB962C379802EBull>(vehicle));
}

// Goes from the person to a second handle and from that to the hash. 0 means no answer, and
// isProtectedPerson takes it as no hash.
std::uint32_t pcHash(const EntityId& person) {
  if (!usable<0xC2AFEF69CD5E1C47ull>() || !usable<0xE14D40F7F7B2B95Dull>()) return 0;
  EntityId handle = entityEntity<0xC2AFEF69CD5E1C47ull>(person);
  if (handle.isZero()) return 0;
  return native<0xE14D40F7F7B2B95Dull>().id(handle).run().uint32();
}

bool isManagedPerson(const EntityId& person) {
  if (person.isZero() || !worldHooks().managedPeople) return false;
  const EntityId* slots = worldHooks().managedPeople();
  if (!slots) return false;
  // The bound is tested before the slot is read, so a full table without an ending zero slot is
  // not overrun.
  for (int i = 0; i < kManagedPeopleSlots && !slots[i].isZero(); ++i)
    if (slots[i] == person) return true;
  return false;
}

// The order decides: a managed person is never protected, even with a nonzero pc. Without a pc,
// only a story scene leads to the native's answer.
bool isProtectedPerson(const EntityId& person, std::uint32_t pc) {
  if (person.isZero()) return false;
  if (isManagedPerson(person)) return false;
  if (pc != 0) return true;
  if (storySceneFlag()) return entityBool<0xB24B442EEC7E6F09ull>(person);
  return false;
}

bool isProtectedPerson(const EntityId& person) {
  if (person.isZero() || isManagedPerson(person)) return false;
  return isProtectedPerson(person, pcHash(person));
}

}  // namespace corvane::plugin::world
