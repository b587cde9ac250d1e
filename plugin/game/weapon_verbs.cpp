// The ACT verbs of weapons, money and the wanted level. "drop_weapon" answers "weapon", "give_gun"
// answers "gave_gun" and "givewpn" goes through the give jobs; the rest answer nothing. Weapon work that
// must wait a little is left in the frame's deferred weapon steps.
#include "plugin/game/act.h"
#include "plugin/game/driving.h"
#include "plugin/game/frame_work.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/native_shapes.h"

namespace corvane::plugin::game {
namespace {

constexpr std::uint64_t kClearWanted = 0x6d738559b1b46693ull;
// The same hash as row 88C97E5E of the binding table. raiseWanted tests usability with this
// constant but makes the call through setWantedLevel, so the two values must stay equal.
constexpr std::uint64_t kSetWanted = 0x88c97e5e37d82c5full;
constexpr std::uint64_t kDropInHand = 0x1acceb7bc3d619f5ull;
constexpr std::uint64_t kShootAt = 0xf3b516b4becdc0b1ull;
constexpr std::uint64_t kBestWeapon = 0x7477751d7b7c1671ull;
// The same native as setWeaponInHand, whose row fixes the word after the weapon hash at 1. The
// calls below spell the words out because showWeapon needs 0 there.
constexpr std::uint64_t kInHand = 0xab6883f352096d4dull;
constexpr std::uint64_t kHeldWeapon = 0x465fe2abc5781bb4ull;
constexpr std::uint64_t kTakeWeapon = 0xff803f19df75e777ull;
constexpr std::uint64_t kGiveGun = 0x338da2fb7665fb50ull;
constexpr std::uint64_t kAddAmmo = 0xee189281a02e1e0full;
constexpr std::uint64_t kHasWeapon = 0xcd94608b80152c74ull;
constexpr std::uint32_t kUnarmed = 0xa2719263u;  // the name hash of weapon_unarmed
constexpr float kPi = 3.14159265f;

bool standing(const EntityId& person) { return entityExists(person) && !isDead(person); }
// Two values mean nothing to drop or show: 0, left when no weapon could be read, and the unarmed
// hash, which is not zero.
bool realWeapon(std::uint32_t hash) { return hash != 0 && hash != kUnarmed; }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// An optional '-', then hexadecimal digits after "0x" (at most 16) or decimal digits; else 0.
std::int64_t levelOf(const char* text) {
  const char* p = text;
  bool negative = *p == '-';
  if (negative) ++p;
  std::uint64_t value = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    // At most 16 digits fill the 64 bits exactly, so no digit is shifted out. "0x1F" gives 31, and
    // sixteen F digits give -1 after the signed cast.
    for (int i = 0; i < 16 && isHexDigit(*p); ++i, ++p)
      value = (value << 4) | static_cast<std::uint64_t>(link::hexDigitValue(*p));
  } else {
    while (*p >= '0' && *p <= '9') {
      // Once the value has ten digits, further ones are read but ignored, which keeps it far from
      // overflow: "12345678901" gives 1234567890.
      if (value < 1'000'000'000u) value = value * 10u + static_cast<std::uint64_t>(*p - '0');
      ++p;
    }
  }
  auto signedValue = static_cast<std::int64_t>(value);
  return negative ? -signedValue : signedValue;
}

void clearWanted(const ActCommand& c) {
  if (usable(kClearWanted)) Native(kClearWanted).id(c.player).run();
}

// The level goes up by at least one until the cap of 5. At level 2, "4" gives 4, while "1" or text
// without a number gives 3; at level 5 the sum 6 is cut back to 5.
void raiseWanted(const ActCommand& c) {
  const std::int64_t current = wantedLevelOf(c.player);
  const std::int64_t asked = levelOf(c.argument);
  std::int64_t level = asked > current ? asked : current + 1;
  if (level > 5) level = 5;
  if (usable(kSetWanted)) setWantedLevel(c.player, static_cast<std::int32_t>(level));
}

void callPolice(const ActCommand& c) {
  const std::int32_t current = wantedLevelOf(c.player);
  // Levels 0 and 1 become 1, and a level of 2 or more is set again unchanged, so this call never
  // lowers it.
  setWantedLevel(c.player, current >= 2 ? current : 1);
}

void addMoney(const ActCommand&) {}

void dropGun(const ActCommand& c) {
  if (usable(kDropInHand)) callNativeShape02(kDropInHand, &c.person, 0, 0);
}

void shootAir(const ActCommand& c) {
  if (!usable(kShootAt) || !isArmed(c.person, 2)) return;
  const Vec4 at = positionOf(c.person);
  const float h = headingOf(c.person);  // radians, as the other callers of the heading read it
  // A point 4 units ahead and 25 up, so the shot goes steeply skyward. The sine shifted by a
  // quarter turn serves as cosine: heading 0 gives the offset (0, 4), heading pi/2 gives (-4, 0).
  const Vec4 aim{at.x - 4.0f * fastSine(h), at.y + 4.0f * fastSine(h + kPi / 2.0f), at.z + 25.0f, 0.0f};
  callNativeShape25(kShootAt, &c.person, &aim, 1800, 0, 1);
}

// Does not test the native itself; callers check usable(kBestWeapon) first.
std::uint32_t bestWeapon(const EntityId& person) {
  return static_cast<std::uint32_t>(callNativeShape24(kBestWeapon, &person, 0, 0));
}

// The entry that holds the person, else the last free one from the fourth down, else the first.
DeferredWeaponSteps::Holster& holsterFor(const EntityId& person) {
  DeferredWeaponSteps& steps = deferredWeaponSteps();
  // An entry whose time is 0 counts as free even if an old id is still in it. Finding the person's
  // own entry first keeps one person from taking two.
  for (auto& holster : steps.holsters)
    if (holster.person == person && holster.at != 0) return holster;
  for (int i = kHolsterEntries - 1; i > 0; --i)
    if (steps.holsters[i].at == 0) return steps.holsters[i];
  // Entry 0 is returned whether free or taken, so with all entries busy the newest request
  // replaces the one held there.
  return steps.holsters[0];
}

void showWeapon(const ActCommand& c) {
  if (!standing(c.person) || !usable(kBestWeapon) || !usable(kInHand)) return;
  const std::uint32_t weapon = bestWeapon(c.person);
  if (!realWeapon(weapon)) return;
  callNativeShape03(kInHand, &c.person, static_cast<std::int32_t>(weapon), 0, 0, 0, 0, 0);
  // Showing again within the 8 seconds finds the same entry and starts its time afresh.
  holsterFor(c.person) = {c.person, nowMs() + 8000};
}

// The hash is written as a signed 32-bit number, so one with the top bit set goes out negative:
// 0xa2719263 becomes -1569615261.
void replyWeapon(bool fromPlayer, const EntityId& giver, const EntityId& person, std::uint32_t held, bool ok) {
  lineBegin(link::MessageType::Weapon);
  lineAppendKey("from");
  if (fromPlayer) lineAppendString("player");
  else lineAppendId(giver);
  lineAppendKey("to");
  lineAppendId(person);
  lineAppendIntField("hash", static_cast<std::int32_t>(held));
  lineAppendBoolField("ok", ok);
  lineAppendChar('}');
  lineSend();
}

// An argument starting with "player" makes the player the giver, otherwise the person gives. Every
// path ends in one reply, where ok means the drop or hand-over was begun, not that it has
// finished.
void dropWeapon(const ActCommand& c) {
  const bool fromPlayer = link::startsWith(c.argument, "player");
  const EntityId giver = fromPlayer ? c.player : c.person;
  std::uint32_t held = 0;
  if (usable(kHeldWeapon)) callNativeShape23(kHeldWeapon, &giver, &held, 0, 0);
  bool ok = false;
  if (!fromPlayer) {
    // A weapon already in hand is dropped at once, and for that the giver need only exist. Drawing
    // one first, in the next branch, also needs the giver alive.
    if (realWeapon(held) && usable(kDropInHand) && entityExists(giver)) {
      callNativeShape02(kDropInHand, &giver, 0, 0);
      ok = true;
    } else if (usable(kDropInHand) && usable(kBestWeapon) && usable(kInHand) && standing(giver)) {
      const std::uint32_t weapon = bestWeapon(giver);
      if (realWeapon(weapon)) {
        callNativeShape03(kInHand, &giver, static_cast<std::int32_t>(weapon), 1, 0, 0, 0, 0);
        DeferredWeaponSteps& steps = deferredWeaponSteps();
        steps.stepPerson = giver;
        // The drawn weapon gets 700 ms before the step is due. Its hash replaces the empty hand's
        // in held, so the reply names the weapon about to fall.
        steps.stepAt = nowMs() + 700;
        held = weapon;
        ok = true;
      }
    }
  } else if (realWeapon(held) && usable(kTakeWeapon)) {
    // The hand is emptied only after held was read above; in the other order the hash kept for the
    // step due in 800 ms would be the unarmed one.
    setWeaponInHand(c.player, kUnarmed);
    DeferredWeaponSteps& steps = deferredWeaponSteps();
    steps.settingPerson = c.player;
    steps.setting = static_cast<std::int32_t>(held);
    steps.settingAt = nowMs() + 800;
    ok = true;
  }
  replyWeapon(fromPlayer, giver, c.person, held, ok);
}

void replyGaveGun(const ActCommand& c, bool ok, bool armed) {
  lineBegin(link::MessageType::GaveGun);
  lineAppendKey("id");
  lineAppendId(c.person);
  lineAppendBoolField("ok", ok);
  lineAppendBoolField("armed", armed);
  lineAppendChar('}');
  lineSend();
}

// ok says the give call was made, armed what the game answers right afterwards, so ok can be true
// while armed is false.
void giveGun(const ActCommand& c) {
  bool ok = false, armed = false;
  if (standing(c.person) && usable(kGiveGun)) {
    callNativeShape02(kGiveGun, &c.person, static_cast<std::int32_t>(0xadbc0c67u), 0x066532dd);
    ok = true;
    armed = isArmed(c.person, 7) != 0;
  }
  replyGaveGun(c, ok, armed);
}

// Refused by the person tests (nobody, gone, dead, protected): the waits end all the same.
void refuseGiveGun(const ActCommand& c) { replyGaveGun(c, false, false); }
// Works out the giver from the argument just as dropWeapon does, so a refusal has the same shape
// as a normal answer, with hash 0 and ok false.
void refuseDropWeapon(const ActCommand& c) {
  const bool fromPlayer = link::startsWith(c.argument, "player");
  replyWeapon(fromPlayer, fromPlayer ? c.player : c.person, c.person, 0, false);
}
// Takes the same queue as giveWeapon, with hash 0 in place of a weapon, instead of writing a reply
// here.
void refuseGiveWeapon(const ActCommand& c) { queueGiveWeapon(c.person, 0); }

void giveWeapon(const ActCommand& c) {
  queueGiveWeapon(c.person, static_cast<std::uint32_t>(link::parseIntArg(c.argument)));
}

void weaponAmmo(const ActCommand& c) {
  const auto hash = static_cast<std::int32_t>(link::parseIntArg(c.argument));
  if (hash == 0 || !entityExists(c.person) || !usable(kAddAmmo) || !usable(kHasWeapon)) return;
  // Ammunition is added, in an amount of 120, only for a weapon the person already has; this verb
  // never gives the weapon itself.
  if (callNativeShape09(kHasWeapon, &c.person, hash) != 0) callNativeShape10(kAddAmmo, &c.person, hash, 120, 0);
}

}  // namespace

void registerWeaponVerbs() {
  const struct {
    ActVerb verb;
    ActHandler handler;
  } verbs[] = {
      {ActVerb::ClearWanted, clearWanted}, {ActVerb::RaiseWanted, raiseWanted}, {ActVerb::CallPolice, callPolice},
      {ActVerb::AddMoney, addMoney},       {ActVerb::DropGun, dropGun},         {ActVerb::ShootAir, shootAir},
      {ActVerb::ShowWeapon, showWeapon},   {ActVerb::DropWeapon, dropWeapon},   {ActVerb::GiveGun, giveGun},
      {ActVerb::GiveWpn, giveWeapon},      {ActVerb::WpnAmmo, weaponAmmo},
  };
  // A verb is reachable only once registered here. The three that lead to an answer also need a
  // refusal handler below, or a command refused before its handler runs would leave the asker
  // waiting.
  for (const auto& v : verbs) registerActVerb(v.verb, v.handler);
  registerActRefusal(ActVerb::GiveGun, refuseGiveGun);
  registerActRefusal(ActVerb::DropWeapon, refuseDropWeapon);
  registerActRefusal(ActVerb::GiveWpn, refuseGiveWeapon);
}

}  // namespace corvane::plugin::game
