// The simulated game's functions, as the plug-in calls them: the Windows x64 calling convention, the
// arguments of the supported build. Each checks what the plug-in handed it and keeps what the game would
// show in the active image.
#include <cstring>

#include "tools/simhost/game_fakes.h"
#include "tools/simhost/game_image.h"

namespace corvane::simhost {
namespace {

namespace build = plugin::world::build;
// Functions the plug-in calls directly need this attribute: on a System V target the compiler
// would otherwise look for the first argument in rdi, while the caller puts it in rcx.
#define CORVANE_GAME_ABI __attribute__((ms_abi))

// Copies through memcpy, so the address needs no alignment and the bytes may have been written as
// another type. The address must be mapped; nothing is checked here.
template <class T>
T read(std::uintptr_t address) {
  T value;
  std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
  return value;
}
template <class T>
void write(std::uintptr_t address, T value) {
  std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
}
std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
// A null pointer gives an empty string. Other pointers must lead to zero-terminated text, which is
// copied, so what the image keeps outlives the caller's buffer.
std::string text(std::uintptr_t p) { return p ? std::string(reinterpret_cast<const char*>(p)) : std::string(); }

// The fakes call this before they record anything, so a call that is set to fault is counted but
// leaves no text, subtitle or waypoint behind. An image must be active, since the pointer is used
// unchecked.
GameImage& entered(Fake fake) {
  GameImage& image = *GameImage::active();
  image.enter(fake);
  return image;
}

// Keeps the call even when the queue is wrong and only notes that in the last field, unlike
// clearKind, which drops such a call.
CORVANE_GAME_ABI void showText(void* queue, float seconds, const char* message) {
  GameImage& g = entered(Fake::ShowText);
  g.helpTexts.push_back({message ? message : "", seconds, address(queue) == g.uiQueue()});
}

CORVANE_GAME_ABI void clearKind(void* queue, std::int32_t kind) {
  GameImage& g = entered(Fake::ClearKind);
  if (address(queue) == g.uiQueue()) g.clearedKinds.push_back(kind);
}

// The constructor gives the request an object of its own, released through its method table.
CORVANE_GAME_ABI void titledCtor(void* request) {
  // Constructor, push, release and destructor all work on the one pending message, so requests
  // must follow one another; starting a second one here wipes what was noted of the first.
  GameImage& g = entered(Fake::TitledCtor);
  g.pendingTitled() = TitledMessage{};
  write<std::uint64_t>(address(request) + build::titled::kOwned, g.ownedObject());
}

// Reads the title, body and time at the moment of the push, so the caller must have written them
// into the request by then. The message counts as pushed only if the request still carries the
// owned object titledCtor put there.
CORVANE_GAME_ABI void titledPush(void* queue, void* request) {
  GameImage& g = entered(Fake::TitledPush);
  std::uintptr_t r = address(request);
  TitledMessage& m = g.pendingTitled();
  m.title = text(read<std::uintptr_t>(r + build::titled::kTitle));
  m.body = text(read<std::uintptr_t>(r + build::titled::kBody));
  m.seconds = read<float>(r + build::titled::kSeconds);
  m.pushed = address(queue) == g.uiQueue() && read<std::uintptr_t>(r + build::titled::kOwned) == g.ownedObject();
}

// Entered through the owned object's method table and not through a row. It has to run before
// requestDtor, which reads the released mark.
CORVANE_GAME_ABI void release(void* object, std::uint32_t flag) {
  GameImage& g = entered(Fake::Release);
  g.pendingTitled().released = address(object) == g.ownedObject() && flag == 1;
}

CORVANE_GAME_ABI void requestDtor(void* request) {
  GameImage& g = entered(Fake::RequestDtor);
  std::uintptr_t r = address(request);
  TitledMessage& m = g.pendingTitled();
  // The caller has to put both base tables in place and zero the word, title and body before it
  // calls the destructor; one leftover value makes tornDown false.
  m.tornDown = m.released && read<std::uintptr_t>(r + build::titled::kTable) == g.base() + build::kRequestBaseTable &&
               read<std::uintptr_t>(r + build::titled::kSecondTable) == g.base() + build::kRequestSecondTable &&
               read<std::uint64_t>(r + build::titled::kWord) == 0 &&
               read<std::uint64_t>(r + build::titled::kTitle) == 0 &&
               read<std::uint64_t>(r + build::titled::kBody) == 0;
  // Only here does a message move into the kept list, so a request that was pushed but not yet
  // destroyed does not show up in titled.
  g.titled.push_back(m);
  m = TitledMessage{};
}

// The record as the game initialises it: the text at 0, the time at 8, the kind at 12, the constant at 16.
CORVANE_GAME_ABI void subtitleInit(void* record, std::int32_t kind, std::uint32_t milliseconds, const char* message,
                                   std::uint64_t zero, std::uint32_t constant) {
  entered(Fake::SubtitleInit);
  std::uintptr_t r = address(record);
  // Stores the pointer and not the text, so the caller's string must stay alive until subtitleAdd
  // has read it.
  write(r, address(message));
  write(r + 8, milliseconds);
  // A wrong kind or a non-zero fifth argument is turned into -1, which carries the mistake over to
  // subtitleAdd, where the kind comparison then fails.
  write(r + 12, kind == build::kSubtitleKind && zero == 0 ? kind : -1);
  write(r + 16, constant);
}

// Keeps a malformed subtitle too, with wellFormed false, so that a test can see what was handed
// over.
CORVANE_GAME_ABI void subtitleAdd(void* manager, void* record, bool flag) {
  GameImage& g = entered(Fake::SubtitleAdd);
  std::uintptr_t r = address(record);
  Subtitle s;
  s.text = text(read<std::uintptr_t>(r));
  s.milliseconds = read<std::uint32_t>(r + 8);
  // The flag and style words are not filled in by subtitleInit; the caller has to write them
  // between the two calls.
  s.wellFormed = address(manager) == g.subtitleManager() && flag &&
                 read<std::int32_t>(r + 12) == build::kSubtitleKind &&
                 read<std::uint32_t>(r + 16) == build::kSubtitleConstant &&
                 read<std::int32_t>(r + build::subtitle::kFlag) == build::kSubtitleFlagValue &&
                 read<std::int32_t>(r + build::subtitle::kStyle) == build::kSubtitleStyleValue;
  // Numbers start at 1 and follow the list's length: with two subtitles kept, the next one gets 3.
  s.number = static_cast<std::uint32_t>(g.subtitles.size() + 1);
  g.subtitles.push_back(s);
}

// Only notes the number. The subtitle stays in the list, so a removal does not make later numbers
// repeat.
CORVANE_GAME_ABI void subtitleRemove(void* manager, std::uint32_t number, std::uint32_t zero) {
  GameImage& g = entered(Fake::SubtitleRemove);
  if (address(manager) == g.subtitleManager() && zero == 0) g.removedSubtitles.push_back(number);
}

// With the right manager this always finds a record, because blipRecord makes one for a handle it
// has not seen; another manager gets 0.
CORVANE_GAME_ABI std::uintptr_t blipFromId(void* manager, std::uint32_t handle) {
  GameImage& g = entered(Fake::BlipFromId);
  return address(manager) == g.blipManager() ? g.blipRecord(handle) : 0;
}

// The name object holds a copy of the text in the game's heap, freed by the free function.
CORVANE_GAME_ABI void blipNameFromText(void* name, const char* message, bool) {
  GameImage& g = entered(Fake::BlipNameFromText);
  std::size_t length = message ? std::strlen(message) : 0;
  // The extra byte is the terminator, already zero because allocate clears its memory. A null
  // message therefore gives an empty string at a non-zero address, which blipNameFree still
  // counts.
  std::uintptr_t copy = g.allocate(length + 1);
  if (length) std::memcpy(reinterpret_cast<void*>(copy), message, length);
  write(address(name), copy);
  write<std::uint64_t>(address(name) + 8, length);
}

// Files the name under the handle the record carries, not the one it was looked up by: after
// setBlip(5, 9, 0), a name set on the record of blip 5 lands under 9.
CORVANE_GAME_ABI void blipSetName(void* record, void* name) {
  GameImage& g = entered(Fake::BlipSetName);
  g.blipNames[read<std::uint32_t>(address(record) + build::blip::kHandle)] = text(read<std::uintptr_t>(address(name)));
}

// Zeroing the pointer means a second call on the same name object is not counted again. The copy
// itself stays in the image's heap until the image is destroyed.
CORVANE_GAME_ABI void blipNameFree(void* name) {
  GameImage& g = entered(Fake::BlipNameFree);
  if (read<std::uintptr_t>(address(name)) != 0) ++g.blipNamesFreed;
  write<std::uintptr_t>(address(name), 0);
}

// The id must have 16 readable bytes, taken as two halves of eight; an id that was never added
// answers 0.
CORVANE_GAME_ABI std::uintptr_t handleToEntity(const void* id) {
  GameImage& g = entered(Fake::HandleToEntity);
  link::EntityId e;
  std::memcpy(&e.first, id, 8);
  std::memcpy(&e.second, static_cast<const std::uint8_t*>(id) + 8, 8);
  return g.entityRecord(e);
}

CORVANE_GAME_ABI std::uintptr_t skeleton(void* entity) { return entered(Fake::Skeleton).skeletonOf(address(entity)); }

CORVANE_GAME_ABI std::int32_t boneIndex(void* skeleton, std::uint32_t boneId) {
  return entered(Fake::BoneIndex).skeletonEntry(address(skeleton), boneId);
}

CORVANE_GAME_ABI std::uint64_t cash() { return entered(Fake::Cash).wallet[0]; }
CORVANE_GAME_ABI std::uint64_t bank() { return entered(Fake::Bank).wallet[1]; }
CORVANE_GAME_ABI std::uint64_t stash() { return entered(Fake::Stash).wallet[2]; }
// The total is a value of its own and not the sum of the other three, so a test has to set it as
// well.
CORVANE_GAME_ABI std::uint64_t total() { return entered(Fake::Total).wallet[3]; }

CORVANE_GAME_ABI std::uintptr_t vehicleAppearance(std::uint32_t poolHandle) {
  return entered(Fake::VehicleAppearance).appearanceOf(poolHandle);
}

CORVANE_GAME_ABI std::uintptr_t shaderParams(void* shaderRecord) {
  return entered(Fake::ShaderParams).shaderBlockOf(address(shaderRecord));
}

// The waypoint is kept before the callback runs, so the callback already finds it in the list. It
// runs on the caller's thread, before this call returns.
CORVANE_GAME_ABI void waypointSet(void* manager, const float* point, float height, std::int32_t) {
  GameImage& g = entered(Fake::WaypointSet);
  if (address(manager) != g.waypointManager()) return;
  g.waypoints.push_back({point[0], point[1], point[2], height});
  if (g.onWaypoint) g.onWaypoint(point[0], point[1], point[2]);
}

struct RowFake {
  const char* name;
  const void* fake;
};
// Names must equal the signature rows' names exactly, as fakeForRow compares them with strcmp; a
// row without a match gets its bytes but no jump. The release method is absent because it is
// reached through a method table.
const RowFake kFakes[] = {
    {"UI_SHOW_TEXT_TIMED", reinterpret_cast<const void*>(showText)},
    {"UI_CLEAR_KIND", reinterpret_cast<const void*>(clearKind)},
    {"UI_MSG_TITLED_CTOR", reinterpret_cast<const void*>(titledCtor)},
    {"UI_MSG_TITLED_PUSH", reinterpret_cast<const void*>(titledPush)},
    {"UI_MSG_REQ_DTOR", reinterpret_cast<const void*>(requestDtor)},
    {"SUBTITLE_REC_INIT", reinterpret_cast<const void*>(subtitleInit)},
    {"SUBTITLE_ADD", reinterpret_cast<const void*>(subtitleAdd)},
    {"SUBTITLE_REMOVE", reinterpret_cast<const void*>(subtitleRemove)},
    {"BLIP_FROM_ID", reinterpret_cast<const void*>(blipFromId)},
    {"BLIP_SET_NAME", reinterpret_cast<const void*>(blipSetName)},
    {"BLIP_NAME_FROM_TEXT", reinterpret_cast<const void*>(blipNameFromText)},
    {"BLIP_NAME_FREE", reinterpret_cast<const void*>(blipNameFree)},
    {"SCRIPT_HANDLE_TO_ENTITY", reinterpret_cast<const void*>(handleToEntity)},
    {"CPED_GET_SKELETON", reinterpret_cast<const void*>(skeleton)},
    {"SKEL_CONVERT_BONE_ID_TO_IDX", reinterpret_cast<const void*>(boneIndex)},
    {"WALLET_LOCAL_CASH", reinterpret_cast<const void*>(cash)},
    {"WALLET_LOCAL_BANK", reinterpret_cast<const void*>(bank)},
    {"WALLET_LOCAL_STASH", reinterpret_cast<const void*>(stash)},
    {"WALLET_LOCAL_TOTAL", reinterpret_cast<const void*>(total)},
    {"VEHICLE_APPEARANCE_COMPONENT", reinterpret_cast<const void*>(vehicleAppearance)},
    {"ENTITY_SHADER_PARAMS", reinterpret_cast<const void*>(shaderParams)},
    {"WAYPOINT_SET", reinterpret_cast<const void*>(waypointSet)},
};

}  // namespace

const void* fakeForRow(const char* name) {
  for (const RowFake& f : kFakes)
    if (std::strcmp(f.name, name) == 0) return f.fake;
  return nullptr;
}

const void* fakeRelease() { return reinterpret_cast<const void*>(release); }

}  // namespace corvane::simhost
