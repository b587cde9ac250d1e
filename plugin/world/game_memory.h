#pragma once
// Reading the game safely. Three safeguards stand before every use of the game's memory or its internal
// functions: the game image is found once among the loaded modules (by its name or the supported build's
// stamp); a function is used only when the bytes at its offset match the stored signature
// (plugin/world/game_build.h); and every read is page-tested first (plugin/host/checked_memory.h). A
// feature whose signatures do not match reports itself off with its reason ("nhud", "mmem") and its
// callers fall back; a fault inside the game switches off only that feature. Everything is decided on
// first use and kept for the process. Game thread only.
#include <cstdint>

#include "common/link_args.h"
#include "plugin/world/game_build.h"

namespace corvane::plugin::world {

using build::SignatureRecord;
using link::EntityId;

// -1 not checked yet, 0 not matched, 1 matched; once 0 or 1 it stays (a fault may set it to 0).
using SignatureState = std::int32_t;
inline constexpr SignatureState kNotChecked = -1;

// The base of the game image, or 0; the first call searches the loader's module list, later calls answer
// the kept result (a failed search is not repeated).
std::uintptr_t findGameImage();
// True when an image is found and its file header carries the supported build's stamp (not a name alone).
bool gameImageStamped();
// True when an image is found and address lies inside the image size its own header gives.
bool isInGameImage(std::uintptr_t address);
// True when the bytes at image base + the record's offset equal its pattern (page-tested first).
bool signatureMatches(const SignatureRecord& record);
// True when state is 1; the first call (state -1) compares, stores 1 or 0 and logs the outcome once.
bool checkSignatureOnce(SignatureState& state, const SignatureRecord& record);
// The game's entity record of id (168 bytes readable), or 0.
std::uintptr_t gameEntityRecord(const EntityId& id);

// What the group checks decided; a fault in a feature's game function clears its flag.
struct MemoryFeatures {
  bool hudTextUsable;
  bool hudTitledUsable;
  bool subtitlesUsable;
  bool blipNamesUsable;
  bool faceRigUsable;
};
MemoryFeatures& memoryFeatures();

// The HUD group check: once per process (rearm repeats it), sets the three HUD flags and reports "nhud".
void checkHudSignatures(bool rearm);
// The blip group check: once per process, sets the blip-name and face-rig flags and reports "mmem".
void checkBlipSignatures();
// The address of a face-rig function (the rows SCRIPT_HANDLE_TO_ENTITY, CPED_GET_SKELETON and
// SKEL_CONVERT_BONE_ID_TO_IDX) at the base the blip check kept, or 0 while the face rig is not usable.
std::uintptr_t faceRigFunction(build::BlipRow row);
// Sends {"t":"mmem","face_fault":true}: a face function or a bone write faulted, lip sync is off.
void sendFaceFault();
// Both reports again, as each check last decided with the flags as they are now; nothing for a check
// that has not run. Sent after every hello, so that a Corvane.exe started later still learns them.
void resendMemoryReports();

// The game's HUD: each does nothing while its feature is off or its game object is missing.
void gameShowText(const char* text, float seconds);
void gameShowTitled(const char* title, const char* body, float seconds);
void gameAddSubtitle(const char* text, std::uint32_t milliseconds);
void gameRemoveSubtitle(std::uint32_t number);
void gameClearText();

// The readers of single commands. setMapWaypoint: true when the game's own function set the waypoint,
// false when the caller is to use the native.
bool setMapWaypoint(float x, float y, float z);
// A person's 12 outfit-key bytes: key A, the four match bytes, key C.
bool readOutfitKeys(const EntityId& person, std::uint8_t (&keys)[12]);
// A vehicle's appearance record (784 bytes readable), or 0.
std::uintptr_t vehicleAppearanceRecord(const EntityId& vehicle);
// An entity's tint as red, green and blue from 0 to 255.
bool readEntityTint(const EntityId& entity, std::int32_t (&rgb)[3]);
// Names the blip (the low 32 bits of the handle); true when the blip got the name.
bool blipName(std::uint32_t handle, const char* text);
// The blip's record (336 bytes readable) when it carries that handle and is not hidden, else 0.
std::uintptr_t blipLookup(std::uint32_t handle);

// Append to the zero-terminated text in a buffer of size bytes, keeping at most size - 1 bytes and the
// terminating zero; what comes first is kept when space runs out.
void appendUintBounded(char* buffer, std::size_t size, std::uint64_t value);
void appendTextBounded(char* buffer, std::size_t size, const char* text);

// The snapshot's wallet keys ("cash", "bank", "stash", "wtot"), for the rows that matched; refreshed every
// 5000 ms.
void writeWalletKeys(std::uint64_t now);

// Forgets the image, every check, state, flag, layout and report, as a fresh load of the library has
// them. For the tests of the plug-in's static twin, which start a new game in the same process.
void forgetGameMemory();

}  // namespace corvane::plugin::world
