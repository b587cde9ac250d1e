// The queries Corvane.exe waits for: NODE, INTERIOR, EXISTS, HASWPN and WPGET carry its request id and
// answer at once, also when the game cannot (a switched-off native gives false or zeros, never a missing
// reply); ANIMDICTS answers a plain message. Nothing is kept between commands.
#include "plugin/host/host_commands.h"

#include "plugin/host/bindings.h"
#include "plugin/host/dispatch.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/native_shapes.h"

namespace corvane::plugin {
namespace {

constexpr std::uint64_t kClosestRoadNode = 0x34dbccabdc3002b3ull;
constexpr std::uint64_t kInteriorAt = 0xa3b96f8f322c9361ull;
constexpr std::uint64_t kHasWeapon = 0x770bd74372134fd0ull;
constexpr std::uint64_t kAnimDictExists = 0xf280eaf2ac80bb34ull;
constexpr std::uint64_t kSeatOccupant = 0x8f49ac9944bf22ddull;
constexpr std::uint64_t kWaypointSet = 0x3954a11bdfd4e440ull;
constexpr std::uint64_t kWaypointPosition = 0x3c0878c4d64cf2f8ull;

// Leaves the line open: the caller adds its own fields, then the closing brace, then lineSend.
void beginReply(link::MessageType type, const char* request) {
  lineBegin(type);
  lineAppendKey("req");
  lineAppendString(request);
}

// The items of a hash list that read as non-zero 32-bit values, in order.
template <class Each>
void forEachHash(char* list, Each each) {
  char* cursor = list;
  while (char* item = link::nextItem(cursor, ',')) {
    // The cast keeps the low 32 bits, so a hash written as -1 and one written as 4294967295 are
    // the same value, 0xFFFFFFFF.
    auto hash = static_cast<std::uint32_t>(link::parseIntArg(item));
    // Text that reads as 0 is dropped here, so it never reaches a native or a reply.
    if (hash != 0) each(hash);
  }
}

// The comma goes before each item but the first, so the list needs no trimming at its end and an
// empty one stays "[]". The caller starts first as true and keeps it for the whole list.
void appendListItem(bool& first, std::uint32_t hash) {
  if (!first) lineAppendChar(',');
  first = false;
  lineAppendUint(hash);
}

void nodeCommand(CommandArgs& args) {
  const char* request = args.next();
  link::Vector4 point = link::parseFloatList(args.next());
  // The native writes through the addresses of found and heading. Both start as zeros, which is
  // what goes out when the call is not made.
  alignas(8) float found[4] = {};
  float heading = 0.0f;
  bool answered = false;
  if (usable(kClosestRoadNode))
    answered = callNativeShape19(kClosestRoadNode, &point, reinterpret_cast<std::uintptr_t>(found),
                                 reinterpret_cast<std::uintptr_t>(&heading), 1);
  beginReply(link::MessageType::Node, request);
  // A node counts only if the native said yes and x or y is non-zero; z does not matter. A result
  // of 0, 0, 31 gives ok false, though z still goes out as 31.
  lineAppendBoolField("ok", answered && (found[0] != 0.0f || found[1] != 0.0f));
  lineAppendFloatField("x", found[0]);
  lineAppendFloatField("y", found[1]);
  lineAppendFloatField("z", found[2]);
  lineAppendFloatField("h", heading);
  lineAppendChar('}');
  lineSend();
}

void interiorCommand(CommandArgs& args) {
  const char* request = args.next();
  link::Vector4 point = link::parseFloatList(args.next());
  // -1 means the native could not be asked; its own result goes out unchanged.
  std::int32_t id = usable(kInteriorAt) ? callNativeShape05(kInteriorAt, &point) : -1;
  beginReply(link::MessageType::Interior, request);
  lineAppendIntField("id", id);
  lineAppendChar('}');
  lineSend();
}

void existsCommand(CommandArgs& args) {
  const char* request = args.next();
  EntityId entity = link::parseEntityId(args.next());
  // The zero test comes first, so entityExists is not called for the zero id.
  bool exists = !entity.isZero() && entityExists(entity);
  bool person = exists && isPerson(entity) != 0;
  // A dead person is reported as not existing, and so without position or model. Other entities
  // are not tested for death.
  if (person) exists = isDead(entity) == 0;
  beginReply(link::MessageType::Exists, request);
  lineAppendBoolField("exists", exists);
  if (exists) {
    Vec4 at = positionOf(entity);
    lineAppendFloatField("x", at.x);
    lineAppendFloatField("y", at.y);
    lineAppendFloatField("z", at.z);
    // Sent as hex text, because a reader that holds numbers as doubles would lose digits of a
    // 64-bit value above 2^53.
    TextBuffer<20> model;
    model.addHex16(modelOf(entity));
    lineAppendKey("mk");
    lineAppendString(model.data);
    if (person) {
      lineAppendBoolField("veh", isInVehicle(entity) != 0);
    } else if (usable(kSeatOccupant)) {
      // Reached for anything that is not a person; seat -1 is the driver's.
      EntityId driver;
      callNativeShape11(kSeatOccupant, &driver, &entity, -1);
      // Without a driver the key "drv" is left out, not sent as zero. A dead driver is still
      // named, since only existence is tested here.
      if (!driver.isZero() && entityExists(driver)) {
        lineAppendKey("drv");
        lineAppendId(driver);
      }
    }
  }
  lineAppendChar('}');
  lineSend();
}

void hasWeaponCommand(CommandArgs& args) {
  const char* request = args.next();
  EntityId person = link::parseEntityId(args.next());
  char* list = args.next();
  // The cheap tests come first, and each later one relies on those before it: the person tests run
  // only on an entity that exists.
  bool ok =
      usable(kHasWeapon) && !person.isZero() && entityExists(person) && isPerson(person) != 0 && isDead(person) == 0;
  // An empty "have" has two meanings, told apart by ok: true means none of the listed weapons is
  // carried, false means the question could not be asked.
  beginReply(link::MessageType::HasWpn, request);
  lineAppendBoolField("ok", ok);
  lineAppendKey("have");
  lineAppendChar('[');
  if (ok) {
    bool first = true;
    // Items keep the order of the request, and a hash given twice is asked and listed twice.
    forEachHash(list, [&](std::uint32_t hash) {
      if (callNativeShape07(kHasWeapon, &person, static_cast<std::int32_t>(hash), 0, 0)) appendListItem(first, hash);
    });
  }
  lineAppendRaw("]}");
  lineSend();
}

void animDictsCommand(CommandArgs& args) {
  char* list = args.next();
  lineBegin(link::MessageType::AnimDicts);
  lineAppendKey("have");
  lineAppendChar('[');
  bool first = true;
  forEachHash(list, [&](std::uint32_t hash) {
    // With the native switched off, each hash is skipped and the reply is an empty "have", the
    // same as when no dictionary exists.
    if (usable(kAnimDictExists) && callNativeBoolArg(kAnimDictExists, static_cast<std::int32_t>(hash)))
      appendListItem(first, hash);
  });
  lineAppendRaw("]}");
  lineSend();
}

void waypointGetCommand(CommandArgs& args) {
  const char* request = args.next();
  alignas(8) float at[4] = {};
  bool active = false;
  // The position is read only after the first native reports a waypoint; otherwise at keeps its
  // zeros and active stays false.
  if (usable(kWaypointSet) && callNativeShape14(kWaypointSet)) {
    callNativeShape15(kWaypointPosition, at);
    // One non-zero coordinate is enough: 0, 250 is active.
    active = at[0] != 0.0f || at[1] != 0.0f;  // a waypoint at exactly 0, 0 counts as none
  }
  beginReply(link::MessageType::WpGet, request);
  lineAppendBoolField("active", active);
  lineAppendFloatField("x", at[0]);
  lineAppendFloatField("y", at[1]);
  lineAppendFloatField("z", at[2]);
  lineAppendChar('}');
  lineSend();
}

}  // namespace

// The handlers have internal linkage, so a new one can be reached only after it is registered
// here.
void registerQueryCommands() {
  registerCommand(CommandWord::Node, nodeCommand);
  registerCommand(CommandWord::Interior, interiorCommand);
  registerCommand(CommandWord::Exists, existsCommand);
  registerCommand(CommandWord::HasWpn, hasWeaponCommand);
  registerCommand(CommandWord::AnimDicts, animDictsCommand);
  registerCommand(CommandWord::WpGet, waypointGetCommand);
}

}  // namespace corvane::plugin
