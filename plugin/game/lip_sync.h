#pragma once
// Lip sync: the jaw tracks JAW hands over (four people at once) and the per-frame work that turns each
// speaker's jaw bone in the game's skeleton memory by a smoothed mouth level, moves the bones below it
// along and puts the jaw back as the game left it when the track is over. The skeleton is reached only
// through the face-rig functions whose signatures the blip check matched; every read is page-tested and
// every record sanity-tested before anything is written. A fault in a face function or a bone write
// turns lip sync off for the run (face fault). Game thread only; no allocation.
#include <cstdint>

#include "common/link_args.h"

namespace corvane::plugin::game {

using link::EntityId;

inline constexpr int kJawTracks = 4;
inline constexpr int kJawLevels = 1600;
inline constexpr int kLinkedBones = 24;

// The game's bone record: rotation quaternion (x, y, z, w), position (x, y, z and one more), scale.
struct BoneRecord {
  float rotation[4];
  float position[4];
  float scale[4];
};
static_assert(sizeof(BoneRecord) == 48);

struct JawTrack {
  EntityId id;
  std::uint8_t levels[kJawLevels];  // 0 to 15
  std::int32_t count;
  std::int32_t stepMs;
  std::uint64_t startAt, endAt;  // tick ms; endAt = start + step x count + 100
  float smoothed;                // the mouth opening, 0 to 1
  bool active;
  std::uintptr_t skeleton;            // the skeleton record the slot was prepared for
  std::int32_t jawSlot;               // the jaw's bone-id table entry, -1 when not found
  std::int32_t linked[kLinkedBones];  // id-table entries below the jaw, nearest first
  std::int32_t linkedCount;
  // The parents' entries of the jaw and of each linked entry, read from the parent tables once per
  // skeleton, so that a frame tests only the record and the bone memory.
  std::int32_t jawParent;
  std::int32_t linkedParents[kLinkedBones];
  BoneRecord rest;     // the jaw as the game last posed it
  BoneRecord written;  // what lip sync last wrote into the jaw
  bool wasWritten;
};

// Up to 8 parent tables, each over a consecutive range of the bone-id table.
struct ParentTable {
  std::int32_t first;
  std::int32_t count;
  std::uintptr_t entries;  // count 16-bit entries; 0 when they are not readable
};
struct SkeletonView {
  std::uintptr_t bones;  // local records, one more record, global records, then the bone-id table
  std::int32_t boneCount;
  std::int32_t idCount;
  std::int32_t searchCount;  // the id-table entries searched for the bones below the jaw
  std::int32_t tableCount;
  ParentTable tables[8];
};

// JAW: stores a track (levels "0"-"9", "a"-"f"; any other character is 0; at most 1600), or with a step
// of 0 or less or no levels ends the person's track, so that the mouth closes smoothly.
void setJawTrack(const EntityId& id, std::int32_t stepMs, const char* levels);
// The lip-sync section of every ready frame.
void runLipSync();
// True for the rest of the run once a face function or a bone write faulted.
bool faceFault();
const JawTrack* jawTracks();  // kJawTracks

// The skeleton readers, as the section uses them. Without the tables only the record and the bone memory
// are tested and read (tableCount 0).
enum class ParentTables : bool { Skip, Read };
bool readSkeletonHeader(std::uintptr_t skeleton, SkeletonView& view, ParentTables tables = ParentTables::Read);
// The bone index stored in id-table entry n, or -1.
std::int32_t boneIndex(const SkeletonView& view, std::int32_t n);
// The parent's id-table entry of entry n, or -1 (no parent, no table, unreadable entries).
std::int32_t parentEntry(const SkeletonView& view, std::int32_t n);
bool isSanePosition(const BoneRecord& record);
// out = rest rotation (x) turn, normalised.
void rotateBone(const float (&rest)[4], const float (&turn)[4], float (&out)[4]);

// Tracks, caches and the face fault forgotten (for tests of the static plug-in).
void forgetLipSync();

}  // namespace corvane::plugin::game
