#pragma once
// The supported game build, as the plug-in reads its memory: the image's time stamp, every signature row
// (offset from the image base and the first bytes there), the globals the plug-in reads itself and the
// layout of the records behind them. This one file holds every value that belongs to the build; another
// build means another copy of this file, and nothing else changes.
//
// Stand-ins. Apart from the values known from the supported build (the stamp, the telling row
// UI_MSG_QUEUE_READ with the global its bytes load, the globals and table addresses, the waypoint
// function's offset and first bytes, the getter's offset and the record layouts), the offsets and
// patterns below are stand-ins that the simulated game (tools/simhost) builds its image from. A callable
// stand-in is a short jump over a four-letter mark to an absolute jump (EB 04 <mark> FF 25 00 00 00 00),
// so that the simulated game can put its fake's address right behind it; the stretches that only encode
// addresses (the getters, the tear-down) are real instructions that load what the plug-in reads.
// Read-only data; any thread.
#include <cstdint>

namespace corvane::plugin::world::build {

// One row of a signature table: the bytes at image base + offset must equal the first count bytes.
struct SignatureRecord {
  const char* name;  // upper case; log lines and reasons name it
  std::uint32_t offset;
  std::uint8_t pattern[24];
  std::uint32_t count;  // 1 to 24
};

inline constexpr std::uint32_t kImageStamp = 0x6AF783D4;  // the file header's time stamp
inline constexpr std::uint32_t kMinimumImageSize = 0x4000000;

// The HUD table, in the order that decides which name a failed check reports.
inline constexpr SignatureRecord kHudRows[12] = {
    {"UI_MSG_QUEUE_READ", 0x1268F0, {0x48, 0x8B, 0x05, 0x31, 0x86, 0x78, 0x07, 0xC3}, 8},
    {"UI_SHOW_TEXT_TIMED", 0x126A40, {0xEB, 0x04, 'S', 'H', 'O', 'W', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"UI_CLEAR_KIND", 0x126B80, {0xEB, 0x04, 'C', 'L', 'R', 'K', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"UI_MSG_TITLED_CTOR", 0x127310, {0xEB, 0x04, 'T', 'C', 'T', 'R', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"UI_MSG_TITLED_PUSH", 0x1274C0, {0xEB, 0x04, 'T', 'P', 'S', 'H', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    // lea rax, [base + 0x66259A0]; mov [rcx], rax; lea rax, [base + 0x66259F8]; mov [rcx + 0x10], rax
    {"UI_MSG_REQ_TEARDOWN",
     0x127620,
     {0x48, 0x8D, 0x05, 0x79, 0xE3, 0x4F, 0x06, 0x48, 0x89, 0x01, 0x48,
      0x8D, 0x05, 0xC7, 0xE3, 0x4F, 0x06, 0x48, 0x89, 0x41, 0x10},
     21},
    // lea rax, [base + 0x6209118]; mov [rcx], rax; call UI_MSG_REQ_DTOR
    {"UI_MSG_REQ_TEARDOWN_END",
     0x127660,
     {0x48, 0x8D, 0x05, 0xB1, 0x1A, 0x0E, 0x06, 0x48, 0x89, 0x01, 0xE8, 0x31, 0x01, 0x00, 0x00},
     15},
    {"UI_MSG_REQ_DTOR", 0x1277A0, {0xEB, 0x04, 'D', 'T', 'O', 'R', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    // mov rcx, [base + 0xAB7ECA0]; test rcx, rcx
    {"SUBTITLE_MGR_READ", 0x8C21D4, {0x48, 0x8B, 0x0D, 0xC5, 0xCA, 0x2B, 0x0A, 0x48, 0x85, 0xC9}, 10},
    {"SUBTITLE_REC_INIT", 0x8C2300, {0xEB, 0x04, 'S', 'I', 'N', 'I', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"SUBTITLE_ADD", 0x8C2450, {0xEB, 0x04, 'S', 'A', 'D', 'D', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"SUBTITLE_REMOVE", 0x8C2590, {0xEB, 0x04, 'S', 'R', 'E', 'M', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
};
enum HudRow {
  kUiQueueRead,
  kUiShowTextTimed,
  kUiClearKind,
  kUiTitledCtor,
  kUiTitledPush,
  kUiTeardown,
  kUiTeardownEnd,
  kUiRequestDtor,
  kSubtitleManagerRead,
  kSubtitleRecordInit,
  kSubtitleAdd,
  kSubtitleRemove
};

// The blip table: map-icon names (rows 1 to 5) and the face rig (rows 6 to 8).
inline constexpr SignatureRecord kBlipRows[8] = {
    // mov rax, [base + 0x999ABD0]; ret
    {"BLIP_MGR_READ", 0x5A1C40, {0x48, 0x8B, 0x05, 0x89, 0x8F, 0x3F, 0x09, 0xC3}, 8},
    {"BLIP_FROM_ID", 0x5A1D10, {0xEB, 0x04, 'B', 'F', 'I', 'D', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"BLIP_SET_NAME", 0x5A2080, {0xEB, 0x04, 'B', 'S', 'N', 'M', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"BLIP_NAME_FROM_TEXT", 0x3B7E20, {0xEB, 0x04, 'B', 'N', 'F', 'T', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"BLIP_NAME_FREE", 0x3B7F00, {0xEB, 0x04, 'B', 'N', 'F', 'R', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"SCRIPT_HANDLE_TO_ENTITY", 0x2F4A90, {0xEB, 0x04, 'S', 'H', 'T', 'E', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"CPED_GET_SKELETON", 0x1E6C30, {0xEB, 0x04, 'S', 'K', 'E', 'L', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"SKEL_CONVERT_BONE_ID_TO_IDX", 0x1E7110, {0xEB, 0x04, 'B', 'O', 'N', 'E', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
};
enum BlipRow {
  kBlipManagerRead,
  kBlipFromId,
  kBlipSetName,
  kBlipNameFromText,
  kBlipNameFree,
  kScriptHandleToEntityRow,
  kPedGetSkeleton,
  kSkeletonBoneIndex
};

// The wallet: functions without arguments that answer an amount; each row is checked and used alone.
inline constexpr SignatureRecord kWalletRows[4] = {
    {"WALLET_LOCAL_CASH", 0x9D3E40, {0xEB, 0x04, 'C', 'A', 'S', 'H', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"WALLET_LOCAL_BANK", 0x9D3E80, {0xEB, 0x04, 'B', 'A', 'N', 'K', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"WALLET_LOCAL_STASH", 0x9D3EC0, {0xEB, 0x04, 'S', 'T', 'S', 'H', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
    {"WALLET_LOCAL_TOTAL", 0x9D3F00, {0xEB, 0x04, 'W', 'T', 'O', 'T', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12},
};

// Single signatures, each with a state of its own.
inline constexpr SignatureRecord kVehicleAppearance = {
    "VEHICLE_APPEARANCE_COMPONENT", 0x31B5A0, {0xEB, 0x04, 'V', 'A', 'P', 'C', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12};
inline constexpr SignatureRecord kScriptHandleToEntity = kBlipRows[kScriptHandleToEntityRow];
inline constexpr SignatureRecord kEntityShaderParams = {
    "ENTITY_SHADER_PARAMS", 0x2F9C60, {0xEB, 0x04, 'S', 'H', 'D', 'R', 0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}, 12};
// Only checked, never called: its instruction at bytes 0x14 to 0x1A loads the component stride (below).
inline constexpr SignatureRecord kPedComponent32 = {"PED_COMPONENT_32",
                                                    0x2A81F0,
                                                    {0x48, 0x89, 0x5C, 0x24, 0x08, 0x48, 0x89, 0x74, 0x24, 0x10,
                                                     0x57, 0x48, 0x83, 0xEC, 0x20, 0x8B, 0xF9, 0x48, 0x8B, 0xF1},
                                                    20};
inline constexpr std::uint32_t kPedComponentReference = 0x14;  // the instruction; its displacement at + 3

// The map waypoint: the game's own function (sub rsp, 0x38 first) and the getter of its manager global,
// which must read exactly mov rax, [rip + displacement]; ret.
inline constexpr SignatureRecord kWaypointSet = {
    "WAYPOINT_SET", 0x22E06E0, {0x48, 0x83, 0xEC, 0x38, 0x48, 0x83, 0xC4, 0x38, 0xFF, 0x25, 0x00, 0x00}, 12};
inline constexpr SignatureRecord kWaypointGetter = {
    "WAYPOINT_GETTER", 0xD8A760, {0x48, 0x8B, 0x05, 0x51, 0x1C, 0x69, 0x09, 0xC3}, 8};

// Globals at image base + offset, read by the plug-in itself.
inline constexpr std::uint32_t kUiQueueGlobal = 0x78AEF28;
inline constexpr std::uint32_t kSubtitleManagerGlobal = 0xAB7ECA0;
inline constexpr std::uint32_t kBlipManagerGlobal = 0x999ABD0;
inline constexpr std::uint32_t kComponentStrideGlobal = 0xABBEECC;
inline constexpr std::uint32_t kComponentTableGlobal = 0xABBEED8;
inline constexpr std::uint32_t kComponentPoolsGlobal = 0xABBEEE8;
// The method tables a titled request is torn down with.
inline constexpr std::uint32_t kRequestTable = 0x66259A0;
inline constexpr std::uint32_t kRequestSecondTable = 0x66259F8;
inline constexpr std::uint32_t kRequestBaseTable = 0x6209118;

// Arguments the game's functions take as they are.
inline constexpr std::int32_t kSubtitleKind = 7;
inline constexpr std::uint32_t kSubtitleConstant = 0xB5EE7624;
inline constexpr std::int32_t kSubtitleFlagValue = 1;        // the word at kSubtitleFlag
inline constexpr std::int32_t kSubtitleStyleValue = 0x4200;  // the word at kSubtitleStyle
inline constexpr std::int32_t kClearHelpKind = 4;

// Record layouts (byte offsets).
namespace titled {  // the 256-byte titled message request
inline constexpr std::uint32_t kSize = 256, kTable = 0x00, kSecondTable = 0x10, kOwned = 0x18, kSeconds = 0x4C,
                               kWord = 0x58, kTitle = 0x60, kBody = 0x68;
}
namespace subtitle {  // the 96-byte subtitle record
inline constexpr std::uint32_t kSize = 96, kFlag = 0x3C, kStyle = 0x4C;
inline constexpr std::uint32_t kManagerReadable = 128;
}  // namespace subtitle
namespace entity {  // an entity record and what hangs off it
inline constexpr std::uint32_t kReadable = 168, kPoolHandle = 0x9C, kKeyRecord = 0x20, kShaderRecord = 0x28;
inline constexpr std::uint32_t kPoolKindMask = 0x3E0000, kPersonKind = 0x60000, kSlotMask = 0x1FFFF;
inline constexpr std::uint32_t kKeyRecordReadable = 544, kMatchKey = 0x21C;
}  // namespace entity
namespace outfit {  // the person component tables
inline constexpr std::uint32_t kDescriptors = 0x70, kDescriptorStride = 56, kDescriptorReadable = 16;
inline constexpr std::uint32_t kIndexBias = 7, kSlot = 0x158, kKeys = 0x3E0, kLayouts = 12;
}  // namespace outfit
namespace vehicle {
inline constexpr std::uint32_t kAppearanceReadable = 784;
// The appearance record's component list: a count and a pointer to count item pointers, each item
// carrying its part hash.
inline constexpr std::uint32_t kComponentCount = 0x304, kComponentList = 0x308, kComponentHash = 0x20,
                               kMostComponents = 512;
}  // namespace vehicle
namespace shader {
inline constexpr std::uint32_t kRecordReadable = 32, kTint = 0x154;
}
namespace blip {
inline constexpr std::uint32_t kManagerReadable = 16, kRecordReadable = 336, kHandle = 0x140, kHidden = 0x14A,
                               kNameObject = 32, kNameText = 124;
// The record's position block: its pointer at kPositionBlock; in the block the kind word, x, y and z.
inline constexpr std::uint32_t kPositionBlock = 176, kPositionReadable = 32, kPositionKindWord = 8, kPositionX = 16,
                               kPositionZ = 24;
inline constexpr std::uint16_t kPositionKind = 360;
}  // namespace blip
namespace waypoint {
inline constexpr std::uint32_t kManagerReadable = 64;
}

// The part keys a vehicle's look is read by, strictly ascending. Stand-in: the build's 504 keys replace
// it; the first four and the last three are the build's own, the ones between are spread evenly.
inline constexpr int kPartKeyCount = 504;
struct PartKeyTable {
  std::uint32_t keys[kPartKeyCount];
};
inline constexpr PartKeyTable kPartKeys = [] {
  PartKeyTable t{};
  constexpr std::uint32_t first[] = {0x00137dc6, 0x00c20479, 0x0151fe4d, 0x03bc4fb4};
  constexpr std::uint32_t last[] = {0xfdb508cb, 0xfde34ad2, 0xff4fb4a6};
  for (int i = 0; i < 4; ++i) t.keys[i] = first[i];
  constexpr int between = kPartKeyCount - 7;
  constexpr std::uint32_t step = (last[0] - first[3]) / (between + 1);
  for (int i = 0; i < between; ++i) t.keys[4 + i] = first[3] + step * static_cast<std::uint32_t>(i + 1);
  for (int i = 0; i < 3; ++i) t.keys[kPartKeyCount - 3 + i] = last[i];
  return t;
}();
static_assert(
    [] {
      for (int i = 1; i < kPartKeyCount; ++i)
        if (kPartKeys.keys[i] <= kPartKeys.keys[i - 1]) return false;
      return true;
    }(),
    "the part keys are strictly ascending");

}  // namespace corvane::plugin::world::build
