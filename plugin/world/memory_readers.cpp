// The readers behind single commands and the companion icons: the map waypoint through the game's own
// function, a person's outfit keys, a vehicle's appearance record, an entity's tint, and naming and
// finding map blips. Each answers empty when its signatures do not match or a read fails its page test;
// the callers then fall back or answer without the value.
#include <cstring>

#include "platform/fault_guard.h"
#include "plugin/host/checked_memory.h"
#include "plugin/host/host.h"
#include "plugin/world/game_call.h"
#include "plugin/world/game_memory.h"
#include "plugin/world/game_memory_internal.h"

namespace corvane::plugin::world {
namespace {

using namespace build;

// Each state stays kNotChecked until first use, then holds 1 for a match or 0 for none, so the
// signature work is not repeated on every call.
SignatureState waypointState = kNotChecked;
SignatureState outfitState = kNotChecked;
std::int32_t outfitLayout = -1;  // the layout the first person matched, -1 none
SignatureState vehicleAppearanceState = kNotChecked;
SignatureState shaderState = kNotChecked;

// The signed 32-bit displacement at bytes[at].
std::int32_t displacement(const std::uint8_t* bytes, std::size_t at) {
  std::int32_t value;
  // Copied byte by byte, as an operand inside an instruction need not be aligned. The bytes FC FF
  // FF FF give -4.
  std::memcpy(&value, bytes + at, 4);
  return value;
}

// Both patterns must match: setMapWaypoint calls the one function and finds the manager's address
// through the other.
void decideWaypoint() {
  waypointState = 0;
  std::uintptr_t base = findGameImage();
  if (base && bytesMatch(base, kWaypointSet) && bytesMatch(base, kWaypointGetter)) waypointState = 1;
  hostLog(waypointState == 1 ? "Corvane: map waypoint through the game's own Waypoint_Set"
                             : "Corvane: map waypoint through the native (Waypoint_Set not matched in this build)");
}

void decideOutfit() {
  outfitState = 0;
  std::uintptr_t base = findGameImage();
  std::uint8_t instruction[7];
  // Beyond the signature, the instruction found here must really refer to the stride global. Its
  // displacement sits at byte 3 and counts from the end of the 7 bytes: at base + 0x1000 with
  // displacement 0x20 it means base + 0x1027.
  std::uintptr_t at = base + kPedComponent32.offset + kPedComponentReference;
  if (signatureMatches(kPedComponent32) && readChecked(at, instruction, sizeof instruction) &&
      at + sizeof instruction + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(displacement(instruction, 3))) ==
          base + kComponentStrideGlobal)
    outfitState = 1;
  hostLog(outfitState == 1 ? "Corvane: ped component record matched (outfit keys can be read)"
                           : "Corvane: ped component record not matched in this build (no outfit keys)");
}

// The component tables and one person's place in them.
struct OutfitSearch {
  std::uintptr_t tableBase;
  std::uintptr_t pools;
  // Counted in table entries, not bytes; componentRecord scales it by the entry width of the
  // layout it tries.
  std::uint64_t index;
  std::uint32_t matchKey;
  std::uint8_t* keys;
  std::int32_t found;  // the layout that matched, -1 none
};

// The component record through layout L, or 0.
std::uintptr_t componentRecord(const OutfitSearch& s, std::uint32_t layout) {
  std::uint32_t entry = 0;
  // Even layouts have 32-bit table entries and odd ones 16-bit entries; an entry with all bits set
  // means no component.
  if (layout % 2 == 0) {
    if (!readValue(s.tableBase + s.index * 4, entry) || entry == 0xFFFFFFFFu) return 0;
  } else {
    std::uint16_t narrow = 0;
    if (!readValue(s.tableBase + s.index * 2, narrow) || narrow == 0xFFFF) return 0;
    entry = narrow;
  }
  // Layouts 0 to 5 use descriptors 0, 0, 1, 1, 2, 2, and the count starts again at layout 6.
  // Layouts 3 and 9 thus share descriptor 1 and the narrow table, but layout 3 follows one more
  // pointer at the end.
  std::uint32_t j = layout < 6 ? layout / 2 : layout / 2 - 3;
  std::uint8_t descriptor[outfit::kDescriptorReadable];
  if (!readChecked(s.pools + outfit::kDescriptors + j * outfit::kDescriptorStride, descriptor, sizeof descriptor))
    return 0;
  std::uintptr_t pool;
  std::uint32_t elementSize;
  std::memcpy(&pool, descriptor, 8);
  std::memcpy(&elementSize, descriptor + 8, 4);
  // A wrong layout reads unrelated bytes as a descriptor, so a null pool or an element size
  // outside 1 to 65536 ends this try.
  if (!pool || elementSize < 1 || elementSize > 65536) return 0;
  // The entry is widened before multiplying: 70000 entries of 65536 bytes would overflow 32 bits.
  std::uintptr_t record = readPointer(pool + std::uintptr_t{entry} * elementSize + outfit::kSlot);
  if (layout < 6 && record) record = readPointer(record);
  return record;
}

// Tries the layouts in order until one leads to a record whose second key equals the person's
// match key. Takes a void pointer because runGuarded calls it.
void searchLayouts(void* context) {
  auto& s = *static_cast<OutfitSearch*>(context);
  for (std::uint32_t layout = 0; layout < outfit::kLayouts; ++layout) {
    // Once a layout has matched, only that one is tried for later people.
    if (outfitLayout >= 0 && layout != static_cast<std::uint32_t>(outfitLayout)) continue;
    std::uintptr_t record = componentRecord(s, layout);
    std::uint8_t keys[12];
    if (!record || !readChecked(record + outfit::kKeys, keys, sizeof keys)) continue;
    std::uint32_t bytesB;
    std::memcpy(&bytesB, keys + 4, 4);
    if (bytesB != s.matchKey) continue;
    // The caller's array is written only on a match, so a failed search leaves it as it was.
    std::memcpy(s.keys, keys, sizeof keys);
    s.found = static_cast<std::int32_t>(layout);
    return;
  }
}

// Tests nothing itself: the caller must pass a non-zero record whose bytes at the offset are
// readable.
template <class T>
T recordField(std::uintptr_t record, std::uint32_t offset) {
  T value{};
  std::memcpy(&value, reinterpret_cast<const void*>(record + offset), sizeof value);  // inside its checked bytes
  return value;
}

// Rounds a 0 to 1 colour share to a byte: 0.5 gives 128, and 1.0 scales to 255.5 and is held at
// 255. The limits come before the cast because converting an out-of-range float to an integer is
// undefined.
std::int32_t tintByte(float v) {
  float scaled = v * 255.0f + 0.5f;
  if (!(scaled >= 0.0f)) return 0;  // below 0, and NaN
  return scaled > 255.0f ? 255 : static_cast<std::int32_t>(scaled);
}

// The blip manager, inside [low, high] and with its first 16 bytes readable, or 0.
std::uintptr_t blipManager(std::uintptr_t low, std::uintptr_t high) {
  std::uintptr_t base = blipImageBase();
  std::uintptr_t manager = base ? readPointer(base + kBlipManagerGlobal) : 0;
  if (manager < low || manager > high || !isReadableRange(manager, blip::kManagerReadable)) return 0;
  return manager;
}

// Does not test the image base; callers get a non-zero blipManager answer first, which needs that
// base.
std::uintptr_t blipFunction(BlipRow row) { return blipImageBase() + kBlipRows[row].offset; }

}  // namespace

// False means the waypoint was not set through this path. A failed game call also turns the path
// off, while an unusable manager only fails this one call.
bool setMapWaypoint(float x, float y, float z) {
  if (waypointState == kNotChecked) decideWaypoint();
  if (waypointState != 1) return false;
  std::uintptr_t getter = findGameImage() + kWaypointGetter.offset;
  // The address is relative to the end of the getter's first 7 bytes, with the displacement taken
  // from the matched pattern.
  std::uintptr_t global =
      getter + 7 + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(displacement(kWaypointGetter.pattern, 3)));
  std::uintptr_t manager = readPointer(global);
  if (manager <= 0xFFFF || manager > 0xFFFFFFFFFFFFFFBFull || !isReadableRange(manager, waypoint::kManagerReadable))
    return false;
  // The position goes by address as four floats on a 16-byte boundary, as SSE vector loads need; z
  // is also passed on its own.
  alignas(16) float vector[4] = {x, y, z, 0.0f};
  if (!callGameNoResult(findGameImage() + kWaypointSet.offset, reinterpret_cast<void*>(manager),
                        static_cast<const float*>(vector), z, std::int32_t{0})) {
    waypointState = 0;  // for the rest of the process
    return false;
  }
  return true;
}

bool readOutfitKeys(const EntityId& person, std::uint8_t (&keys)[12]) {
  if (outfitState == kNotChecked) decideOutfit();
  if (outfitState != 1) return false;
  std::uintptr_t record = gameEntityRecord(person);
  if (!record) return false;
  std::uintptr_t keyRecord = recordField<std::uintptr_t>(record, entity::kKeyRecord);
  // Stays 0 when the key record is missing or unreadable, and 0 is refused below: without a key to
  // compare, no layout could be confirmed.
  std::uint32_t matchKey = 0;
  if (keyRecord && isReadableRange(keyRecord, entity::kKeyRecordReadable))
    matchKey = recordField<std::uint32_t>(keyRecord, entity::kMatchKey);
  auto handle = recordField<std::uint32_t>(record, entity::kPoolHandle);
  std::uintptr_t base = findGameImage();
  // These start at 0 so that a failed read is caught by the range and null tests below.
  std::uint32_t stride = 0;
  std::uintptr_t tableBase = 0, pools = 0;
  readValue(base + kComponentStrideGlobal, stride);
  readValue(base + kComponentTableGlobal, tableBase);
  readValue(base + kComponentPoolsGlobal, pools);
  if ((handle & entity::kPoolKindMask) != entity::kPersonKind || matchKey == 0 || stride < 1 || stride > 4095 ||
      !tableBase || !pools)
    return false;
  // The slot is widened to 64 bits before the product: slot 10 with stride 3 gives entry 30 plus
  // the bias.
  OutfitSearch search{tableBase, pools, std::uint64_t{handle & entity::kSlotMask} * stride + outfit::kIndexBias,
                      matchKey,  keys,  -1};
  // Every read above is page-tested; the guard is for pages that go away between the test and the read.
  if (platform::runGuarded(searchLayouts, &search) != platform::GuardOutcome::Completed || search.found < 0)
    return false;
  // Logged when a layout is first found; later searches are held to it, so the line does not
  // repeat for every person.
  if (search.found != outfitLayout) {
    outfitLayout = search.found;
    TextBuffer<64> text;
    text.add("Corvane: outfit keys read (layout ").addUint(static_cast<std::uint64_t>(search.found)).add(")");
    hostLog(text.data, text.length);
  }
  return true;
}

// The address points into the game's memory and is tested only at the moment of this call.
std::uintptr_t vehicleAppearanceRecord(const EntityId& vehicle) {
  if (!checkSignatureOnce(vehicleAppearanceState, kVehicleAppearance)) return 0;
  std::uintptr_t record = gameEntityRecord(vehicle);
  if (!record) return 0;
  std::uintptr_t appearance = 0;
  if (!callGame(findGameImage() + kVehicleAppearance.offset, appearance,
                recordField<std::uint32_t>(record, entity::kPoolHandle)))
    return 0;
  // The upper limit leaves room for 0x310 bytes above the address without wrapping round.
  if (appearance < 0x10000 || appearance > 0xFFFFFFFFFFFFFCEFull ||
      !isReadableRange(appearance, vehicle::kAppearanceReadable))
    return 0;
  return appearance;
}

bool readEntityTint(const EntityId& entity, std::int32_t (&rgb)[3]) {
  if (!checkSignatureOnce(shaderState, kEntityShaderParams)) return false;
  std::uintptr_t record = gameEntityRecord(entity);
  if (!record) return false;
  std::uintptr_t shaderRecord = recordField<std::uintptr_t>(record, entity::kShaderRecord);
  // Tested before the call because the game's function receives this pointer.
  if (!shaderRecord || !isReadableRange(shaderRecord, shader::kRecordReadable)) return false;
  std::uintptr_t block = 0;
  if (!callGame(findGameImage() + kEntityShaderParams.offset, block, reinterpret_cast<void*>(shaderRecord)))
    return false;
  float tint[3];
  if (!block || !readChecked(block + shader::kTint, tint, sizeof tint)) return false;
  // Written only after all reads succeeded, so rgb is unchanged when the answer is false.
  for (int i = 0; i < 3; ++i) rgb[i] = tintByte(tint[i]);
  return true;
}

// Finds the blip's record by handle, then builds a name object from the text and gives it to the
// record. Bad arguments or a stale handle fail only this call; a failed game call turns blip names
// off, and blipLookup with them.
bool blipName(std::uint32_t handle, const char* text) {
  checkBlipSignatures();
  MemoryFeatures& f = memoryFeatures();
  if (!text || text[0] == '\0' || handle == 0 || !f.blipNamesUsable) return false;
  std::uintptr_t manager = blipManager(0x10000, ~std::uintptr_t{0});
  if (!manager) return false;
  std::uintptr_t record = 0;
  bool ok = callGame(blipFunction(kBlipFromId), record, reinterpret_cast<void*>(manager), handle);
  if (ok) {
    // The record must hold the handle asked for, or the name could land on another blip.
    std::uint32_t held = 0;
    if (!isReadableRange(record, blip::kRecordReadable) || !readValue(record + blip::kHandle, held) || held != handle)
      return false;
    // Text longer than this buffer is cut to fit.
    char copy[blip::kNameText];
    copyTextBounded(copy, text, sizeof copy);
    alignas(16) std::uint8_t name[blip::kNameObject] = {};
    // Order matters: the object is built, handed over, then freed. The chain stops at the first
    // call that fails.
    ok = callGameNoResult(blipFunction(kBlipNameFromText), static_cast<void*>(name), static_cast<const char*>(copy),
                          true) &&
         callGameNoResult(blipFunction(kBlipSetName), reinterpret_cast<void*>(record), static_cast<void*>(name)) &&
         callGameNoResult(blipFunction(kBlipNameFree), static_cast<void*>(name));
  }
  if (!ok) f.blipNamesUsable = false;  // for the rest of the process
  return ok;
}

// Uses the same game function as blipName, but a failure here gives 0 and leaves the feature on.
std::uintptr_t blipLookup(std::uint32_t handle) {
  checkBlipSignatures();
  if (handle == 0 || !memoryFeatures().blipNamesUsable) return 0;
  std::uintptr_t manager = blipManager(0x10000, 0xFFFFFFFFFFFFFFEFull);
  std::uintptr_t record = 0;
  if (!manager || !callGame(blipFunction(kBlipFromId), record, reinterpret_cast<void*>(manager), handle)) return 0;
  if (record < 0x10000 || record > 0xFFFFFFFFFFFFFEAFull || !isReadableRange(record, blip::kRecordReadable)) return 0;
  if (recordField<std::uint32_t>(record, blip::kHandle) != handle) return 0;
  // A hidden blip answers 0, just like one that is not found.
  return recordField<std::uint8_t>(record, blip::kHidden) != 0 ? 0 : record;
}

void appendUintBounded(char* buffer, std::size_t size, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, which leaves one place for the terminator in the
  // second array.
  char digits[21];
  int n = 0;
  // Digits come out last first, so 305 is stored as 5, 0, 3 and turned round below. The test at
  // the end makes 0 print one digit.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  char text[21];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = '\0';
  appendTextBounded(buffer, size, text);
}

void appendTextBounded(char* buffer, std::size_t size, const char* text) {
  if (!buffer || size == 0) return;
  std::size_t used = 0;
  while (used + 1 < size && buffer[used]) ++used;
  // One byte is kept for the terminator: adding "12345" to "blip" in 8 bytes gives "blip123". A
  // null text adds nothing.
  for (; text && *text && used + 1 < size; ++text) buffer[used++] = *text;
  buffer[used] = '\0';
}

// The next use of each reader matches its signatures again, which also lifts a waypoint path
// turned off by a failed call. The blip flag lives in memoryFeatures and is not reset here.
void forgetMemoryReaders() {
  waypointState = kNotChecked;
  outfitState = kNotChecked;
  outfitLayout = -1;
  vehicleAppearanceState = kNotChecked;
  shaderState = kNotChecked;
}

}  // namespace corvane::plugin::world
