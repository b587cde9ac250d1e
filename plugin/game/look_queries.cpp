// WAYPOINT, MHASH, OUTFIT and VLOOK: each answers at once with Corvane.exe's request id, also when the
// game cannot (a switched-off native gives false, zeros or an empty text, never a missing reply).
#include "plugin/game/rides.h"
#include "plugin/host/bindings.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/native_call.h"
#include "plugin/host/native_shapes.h"
#include "plugin/world/game_build.h"
#include "plugin/world/game_memory.h"

namespace corvane::plugin::game {
namespace {

// Each handler reads its arguments, gathers what the game tells about the map, a person or a
// vehicle, and writes a single reply through the shared line writer before it returns. Natives
// named by hash are called only after usable has accepted them; other facts come from the entity
// bindings and from the world's memory readers. Optional parts of a reply are left out or left
// empty when their source fails, while the request id is written in every case. Nothing is kept
// here between two commands.
constexpr std::uint64_t kWaypointSet = 0x3954a11bdfd4e440ull;
constexpr std::uint64_t kClearWaypoint = 0xfdf2cbc60573be17ull;
constexpr std::uint64_t kSetWaypoint = 0x43d5f41aed047ff0ull;
constexpr std::uint64_t kNameKey = 0xd37efd1ff61fc00aull;
constexpr std::uint64_t kPartValue = 0x5f92584040affa8bull;
constexpr const char* kHex = "0123456789abcdef";

// Leaves the object open: the caller appends its fields, then the closing brace, then calls
// lineSend.
void beginReply(link::MessageType type, const char* request) {
  lineBegin(type);
  lineAppendKey("req");
  lineAppendString(request);
}

// Works from the highest digit down and keeps leading zeros, so the width is fixed: 0x2f with 4
// digits starts at shift 12 and gives 002f. Bits above the asked digits are dropped.
void appendHex(std::uint64_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) lineAppendChar(kHex[(value >> shift) & 0xf]);
}

bool waypointActive() { return usable(kWaypointSet) && callNativeShape14(kWaypointSet); }

void waypointCommand(CommandArgs& args) {
  const char* request = args.next();
  const char* what = args.next();
  bool ok = false;
  // The chain stops at the first mismatch, so a text shorter than three characters is not read
  // past its end.
  if (what[0] == 'o' && what[1] == 'f' && what[2] == 'f') {
    if (usable(kClearWaypoint)) {
      callNativeShape16(kClearWaypoint);
      ok = true;
    }
  } else {
    link::Vector4 at = link::parseFloatList(what);
    // A height of exactly 0 counts as not given.
    if (at.z == 0.0f) at.z = positionOf(playerPerson()).z;  // the player's height
    // The native is only the second choice, and on that path the old waypoint is cleared before
    // the new one is set.
    if (world::setMapWaypoint(at.x, at.y, at.z)) {
      ok = true;
    } else if (usable(kSetWaypoint)) {
      if (usable(kClearWaypoint)) callNativeShape16(kClearWaypoint);
      callNativeShape17(kSetWaypoint, at.x, at.y, at.z, 0);
      ok = true;
    }
  }
  beginReply(link::MessageType::Waypoint, request);
  lineAppendBoolField("ok", ok);
  // Asked after the change, so the reply carries the game's state as it is now; ok only tells that
  // a set or clear was carried out.
  lineAppendBoolField("active", waypointActive());
  lineAppendChar('}');
  lineSend();
}

// The key native is refused by the native guard in this build, so every key is answered as sixteen
// zeros, which Corvane.exe reads as unknown.
void modelHashCommand(CommandArgs& args) {
  const char* request = args.next();
  char* cursor = args.next();
  beginReply(link::MessageType::MHash, request);
  lineAppendKey("k");
  lineAppendChar('[');
  bool first = true;
  while (char* name = link::nextItem(cursor, ',')) {
    // Keys go out in the order of the names and without them, so the reader matches them by
    // position.
    std::uint64_t key = usable(kNameKey) ? callNativeShape18(kNameKey, name) : 0;
    if (!first) lineAppendChar(',');
    first = false;
    lineAppendChar('"');
    appendHex(key, 16);
    lineAppendChar('"');
  }
  lineAppendRaw("]}");
  lineSend();
}

void outfitCommand(CommandArgs& args) {
  const char* request = args.next();
  EntityId person = link::parseEntityId(args.next());
  std::uint8_t keys[12] = {};
  // The memory read comes last, so it runs only for an existing person.
  bool ok = !person.isZero() && entityExists(person) && isPerson(person) != 0 && world::readOutfitKeys(person, keys);
  beginReply(link::MessageType::Outfit, request);
  lineAppendBoolField("ok", ok);
  lineAppendKey("k");
  lineAppendChar('"');
  // Twelve bytes of two digits each give 24 characters; on failure k stays an empty text.
  if (ok)
    for (std::uint8_t b : keys) appendHex(b, 2);
  lineAppendRaw("\"}");
  lineSend();
}

void vehicleLookCommand(CommandArgs& args) {
  const char* request = args.next();
  EntityId vehicle = link::parseEntityId(args.next());
  beginReply(link::MessageType::VLook, request);
  bool ok = !vehicle.isZero() && entityExists(vehicle) && isVehicle(vehicle) != 0;
  lineAppendBoolField("ok", ok);
  if (!ok) {
    lineAppendChar('}');
    lineSend();
    return;
  }
  lineAppendKey("mk");
  lineAppendChar('"');
  appendHex(modelOf(vehicle), 16);
  lineAppendChar('"');
  lineAppendKey("parts");
  lineAppendChar('"');
  if (usable(kPartValue)) {
    int entries = 0;
    for (std::uint32_t key : world::build::kPartKeys.keys) {
      // The limit counts the parts written, not the keys tried.
      if (entries == kFitParts) break;
      auto value = static_cast<std::uint32_t>(callNativeShape09(kPartValue, &vehicle, static_cast<std::int32_t>(key)));
      // Both values count as no part here and take no place in the list.
      if (value == 0 || value == 0xFFFFFFFFu) continue;
      if (entries++ != 0) lineAppendChar(',');
      appendHex(key, 8);
      lineAppendChar(':');
      appendHex(value, 8);
    }
  }
  lineAppendChar('"');
  if (std::uintptr_t record = world::vehicleAppearanceRecord(vehicle)) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record);
    lineAppendKey("rgb");
    lineAppendChar('[');
    for (int i = 0; i < 3; ++i) {
      if (i) lineAppendChar(',');
      lineAppendUint(bytes[0x28 + i]);
    }
    lineAppendChar(']');
    lineAppendKey("var");
    lineAppendUint(bytes[0x61]);
  }
  // Read separately from the appearance record, so a vehicle can have a tint without rgb and var,
  // or the reverse.
  std::int32_t tint[3];
  if (world::readEntityTint(vehicle, tint)) {
    lineAppendKey("tint");
    lineAppendChar('[');
    for (int i = 0; i < 3; ++i) {
      if (i) lineAppendChar(',');
      lineAppendInt(tint[i]);
    }
    lineAppendChar(']');
  }
  lineAppendChar('}');
  lineSend();
}

}  // namespace

void registerLookQueries() {
  registerCommand(CommandWord::Waypoint, waypointCommand);
  registerCommand(CommandWord::MHash, modelHashCommand);
  registerCommand(CommandWord::Outfit, outfitCommand);
  registerCommand(CommandWord::VLook, vehicleLookCommand);
}

}  // namespace corvane::plugin::game
