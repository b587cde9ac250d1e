// Lip sync on the game's skeleton memory (see lip_sync.h). The skeleton layout is the supported build's:
// the record holds the bone memory at 0, the parent tables from 20, and the three counts at 464 to 472.
#include "plugin/game/lip_sync.h"

#include <cmath>
#include <cstring>

#include "plugin/game/tasks.h"
#include "plugin/host/checked_memory.h"
#include "plugin/host/frame.h"
#include "plugin/host/host.h"
#include "plugin/world/game_call.h"
#include "plugin/world/game_memory.h"

namespace corvane::plugin::game {
namespace {

namespace build = world::build;

// initBoneReader asks for this id first and tries the other only when the skeleton doesn't know
// it.
constexpr std::uint32_t kJawBoneId = 0x67C5ECA;
constexpr std::uint32_t kJawBoneIdOther = 0x1BF67716;
constexpr std::size_t kSkeletonReadable = 480;
// Also the size of chainSteps, so readSkeletonHeader's limit on the counts keeps initBoneReader
// inside that array.
constexpr std::int32_t kMaxCount = 4096;
constexpr int kParentTables = 8;
constexpr int kMaxChainSteps = 12;
constexpr std::uint64_t kEndGraceMs = 100;
// Shares of the remaining gap covered in each frame, not per unit of time. Opening fully from 0
// gives 0.6, then 0.84; closing from 1 gives 0.65, then about 0.42, and falls below kClosed in the
// tenth frame.
constexpr float kOpening = 0.6f, kClosing = 0.35f, kClosed = 0.02f;
constexpr float kMaxAngle = 0.36f;  // radians at a fully open mouth
constexpr float kJawDrop = 0.006f;  // metres at a fully open mouth
constexpr float kPi = 3.14159265f;

JawTrack tracks[kJawTracks] = {};
// Stays set until forgetLipSync, so a fault is reported once.
bool faulted = false;
std::uint8_t chainSteps[kMaxCount];  // scratch of initBoneReader: steps up to the jaw, 0 when none

// Does no test of its own: the caller must have range-tested the address or be running inside the
// guard.
template <class T>
T field(std::uintptr_t address) {
  T value;
  std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);  // inside a tested range
  return value;
}

// The bone memory holds the local records, one spare record of 48 bytes, the global records and
// then the 16-bit index table. With 100 bones the globals start at 4848 and the table at 9648.
std::uintptr_t localRecord(const SkeletonView& v, std::int32_t i) {
  return v.bones + 48u * static_cast<std::uint32_t>(i);
}
std::uintptr_t globalRecord(const SkeletonView& v, std::int32_t i) {
  return v.bones + 48u * static_cast<std::uint32_t>(v.boneCount) + 48u + 48u * static_cast<std::uint32_t>(i);
}

// Quaternion product a times b, with w stored last. The results are held back until the end, so
// out may be the same array as a or b.
void multiply(const float (&a)[4], const float (&b)[4], float (&out)[4]) {
  float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
  float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
  float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}

// A length near zero is replaced by 1, which avoids a division by zero and leaves the values as
// they are.
void normalise(float (&q)[4]) {
  float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (length < 0.000001f) length = 1.0f;
  for (float& c : q) c /= length;
}

// v turned by the unit quaternion q.
void rotateVector(const float (&q)[4], const float (&v)[3], float (&out)[3]) {
  float t[3] = {2.0f * (q[1] * v[2] - q[2] * v[1]), 2.0f * (q[2] * v[0] - q[0] * v[2]),
                2.0f * (q[0] * v[1] - q[1] * v[0])};
  out[0] = v[0] + q[3] * t[0] + (q[1] * t[2] - q[2] * t[1]);
  out[1] = v[1] + q[3] * t[1] + (q[2] * t[0] - q[0] * t[2]);
  out[2] = v[2] + q[3] * t[2] + (q[0] * t[1] - q[1] * t[0]);
}

// Clears every track without putting any jaw back to its rest pose, so no more bone memory is
// touched here.
void faceFaultHit() {
  if (faulted) return;
  faulted = true;
  for (JawTrack& t : tracks) t = JawTrack{};
  world::sendFaceFault();
}

// The bone work of one slot and frame, run inside the fault guard: the records were page-tested by
// readSkeletonHeader, the guard is for pages that go away or refuse the write.
struct BoneWork {
  JawTrack* track;
  const SkeletonView* view;
  std::uint64_t frameStart;
  // Starts out false in tendSlot, so moveJaw has to set it on each path that succeeds.
  bool keep;  // false: the slot goes inactive
};

// Rebuilds one bone's global record from its parent's global and its own local record. The parent
// must be up to date first. An entry that is its own parent is skipped, as it would be combined
// with itself.
void updateBoneChain(const SkeletonView& v, std::int32_t n, std::int32_t p) {
  if (p < 0 || p == n) return;
  std::int32_t own = boneIndex(v, n), parent = boneIndex(v, p);
  if (own < 0 || parent < 0) return;
  BoneRecord g = field<BoneRecord>(globalRecord(v, parent));
  BoneRecord l = field<BoneRecord>(localRecord(v, own));
  if (!isSanePosition(g) || !isSanePosition(l)) return;
  BoneRecord out = l;
  multiply(g.rotation, l.rotation, out.rotation);
  normalise(out.rotation);
  // The parent's scale is applied before its rotation, because the local position is given along
  // the parent's axes.
  float scaled[3] = {l.position[0] * g.scale[0], l.position[1] * g.scale[1], l.position[2] * g.scale[2]};
  float turned[3];
  rotateVector(g.rotation, scaled, turned);
  for (int i = 0; i < 3; ++i) {
    out.position[i] = g.position[i] + turned[i];
    out.scale[i] = g.scale[i] * l.scale[i];
  }
  std::memcpy(reinterpret_cast<void*>(globalRecord(v, own)), &out, sizeof out);
}

// The jaw comes first, then the linked bones nearest first, as initBoneReader sorted them, so each
// one reads a parent that is already rebuilt.
void updateChains(const JawTrack& t, const SkeletonView& v) {
  updateBoneChain(v, t.jawSlot, t.jawParent);
  for (std::int32_t i = 0; i < t.linkedCount; ++i) updateBoneChain(v, t.linked[i], t.linkedParents[i]);
}

// Poses the jaw for one frame from the smoothed opening. The turn is always made from the rest
// pose, never from the last written one, so it can't add up from frame to frame.
void moveJaw(void* context) {
  auto* work = static_cast<BoneWork*>(context);
  JawTrack& t = *work->track;
  const SkeletonView& v = *work->view;
  std::uintptr_t jaw = localRecord(v, boneIndex(v, t.jawSlot));
  BoneRecord current = field<BoneRecord>(jaw);
  if (!isSanePosition(current)) {
    work->keep = false;
    return;
  }
  // Anything but our own last write means the game posed the jaw since: that pose is the new rest.
  if (!t.wasWritten || std::memcmp(&current, &t.written, sizeof current) != 0) t.rest = current;
  // The end time alone isn't enough: the mouth first has to ease to nearly closed, so that going
  // back to the rest pose makes no visible jump. The slot is then free for another person.
  if (work->frameStart >= t.endAt && t.smoothed < kClosed) {
    std::memcpy(reinterpret_cast<void*>(jaw), &t.rest, sizeof t.rest);
    updateChains(t, v);
    t.active = false;
    t.wasWritten = false;
    work->keep = true;
    return;
  }
  // A quaternion takes half the angle. Fully open, half is 0.18 radians, giving a turn of 0.36
  // about the x axis; the w part is the cosine, got as a sine shifted by a quarter turn.
  float half = t.smoothed * kMaxAngle / 2.0f;
  float turn[4] = {fastSine(half), 0.0f, 0.0f, fastSine(half + kPi / 2.0f)};
  BoneRecord next = t.rest;
  rotateBone(t.rest.rotation, turn, next.rotation);
  next.position[2] = t.rest.position[2] - kJawDrop * t.smoothed;
  std::memcpy(reinterpret_cast<void*>(jaw), &next, sizeof next);
  // Kept byte for byte, so that the next frame can tell this pose from a new one set by the game.
  t.written = next;
  t.wasWritten = true;
  updateChains(t, v);
  work->keep = true;
}

// The jaw's entry and the bones below it, once per person and skeleton. False when a face function
// faulted.
bool initBoneReader(JawTrack& t, std::uintptr_t skeleton, const SkeletonView& v) {
  t.skeleton = skeleton;
  t.jawSlot = -1;
  t.linkedCount = 0;
  t.wasWritten = false;
  std::uintptr_t convert = world::faceRigFunction(build::kSkeletonBoneIndex);
  std::int32_t entry = -1;
  // A missing function is reported to the caller in the same way as a faulting one.
  if (!convert || !world::callGame(convert, entry, reinterpret_cast<void*>(skeleton), kJawBoneId)) return false;
  if (entry < 0 && !world::callGame(convert, entry, reinterpret_cast<void*>(skeleton), kJawBoneIdOther)) return false;
  // A skeleton without a usable jaw is no fault: jawSlot stays at -1 and tendSlot drops the slot.
  if (entry < 0 || entry >= v.idCount || boneIndex(v, entry) < 0) return true;
  t.jawSlot = entry;
  // Climbs from each entry towards the root for at most 12 steps and notes how far above it the
  // jaw was met.
  for (std::int32_t n = 0; n < v.searchCount; ++n) {
    chainSteps[n] = 0;
    if (n == entry) continue;
    std::int32_t at = n;
    for (int step = 1; step <= kMaxChainSteps; ++step) {
      at = parentEntry(v, at);
      if (at < 0) break;
      if (at == entry) {
        chainSteps[n] = static_cast<std::uint8_t>(step);
        break;
      }
    }
  }
  // Collected by distance from the jaw, so a parent always stands before its children. When
  // kLinkedBones is reached, the bones furthest down are the ones left out.
  for (int step = 1; step <= kMaxChainSteps && t.linkedCount < kLinkedBones; ++step)
    for (std::int32_t n = 0; n < v.searchCount && t.linkedCount < kLinkedBones; ++n)
      if (chainSteps[n] == step) t.linked[t.linkedCount++] = n;
  // Stored now because later frames read the header with ParentTables::Skip, which leaves the view
  // without parent tables.
  t.jawParent = parentEntry(v, t.jawSlot);
  for (std::int32_t i = 0; i < t.linkedCount; ++i) t.linkedParents[i] = parentEntry(v, t.linked[i]);
  return true;
}

// One slot in one frame; false when the slot is dropped without a restore.
bool tendSlot(JawTrack& t, std::uint64_t frameStart) {
  // The entity and its skeleton are looked up again in every frame, since either may have changed
  // since the last one.
  std::uintptr_t toEntity = world::faceRigFunction(build::kScriptHandleToEntityRow);
  std::uintptr_t getSkeleton = world::faceRigFunction(build::kPedGetSkeleton);
  if (!toEntity || !getSkeleton) return false;
  std::uintptr_t entity = 0, skeleton = 0;
  EntityId id = t.id;
  if (!world::callGame(toEntity, entity, static_cast<const void*>(&id))) {
    faceFaultHit();
    return false;
  }
  if (entity == 0) return false;
  if (!world::callGame(getSkeleton, skeleton, reinterpret_cast<void*>(entity))) {
    faceFaultHit();
    return false;
  }
  SkeletonView view;
  // Also true for a newly taken slot, whose skeleton setJawTrack has set to 0.
  bool fresh = skeleton != t.skeleton;
  if (skeleton == 0 || !readSkeletonHeader(skeleton, view, fresh ? ParentTables::Read : ParentTables::Skip))
    return false;
  if (fresh && !initBoneReader(t, skeleton, view)) {
    faceFaultHit();
    return false;
  }
  if (t.jawSlot < 0 || boneIndex(view, t.jawSlot) < 0) return false;
  float target = 0.0f;
  if (frameStart < t.endAt && t.stepMs > 0) {
    // With stepMs 50 and a start at 1000, a frame at 1120 uses step 2, the third level. startAt
    // may be later than the frame's start, and the wrapped difference is then discarded by the
    // test below.
    std::uint64_t step = (frameStart - t.startAt) / static_cast<std::uint64_t>(t.stepMs);
    if (frameStart >= t.startAt && step < static_cast<std::uint64_t>(t.count)) target = t.levels[step] / 15.0f;
  }
  // With no level to play the target is 0, so the same line also closes the mouth after the last
  // one.
  t.smoothed += (target - t.smoothed) * (target > t.smoothed ? kOpening : kClosing);
  BoneWork work{&t, &view, frameStart, false};
  if (platform::runGuarded(moveJaw, &work) != platform::GuardOutcome::Completed) {
    faceFaultHit();
    return false;
  }
  return work.keep;
}

// Only digits and lower-case letters up to f count, giving 0 to 15; any other character means a
// closed mouth.
std::uint8_t levelOf(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return 0;
}

}  // namespace

// Starts, replaces or ends a person's track. An empty track or a step of 0 or less just moves the
// end to now, and runLipSync still eases the mouth shut over the next frames.
void setJawTrack(const EntityId& id, std::int32_t stepMs, const char* levels) {
  JawTrack* slot = nullptr;
  for (JawTrack& t : tracks)
    if (t.active && t.id == id) slot = &t;
  std::uint64_t now = nowMs();
  if (stepMs <= 0 || !levels || !*levels) {
    if (slot) slot->endAt = now;
    return;
  }
  if (!slot) {
    for (JawTrack& t : tracks)
      if (!slot && !t.active) slot = &t;
    if (!slot) return;  // four people speak already
  }
  // A person who is already speaking keeps the skeleton, the smoothed opening and the rest pose,
  // so new levels carry on from the present mouth position without a jump.
  if (!slot->active || !(slot->id == id)) {
    slot->skeleton = 0;
    slot->smoothed = 0.0f;
    slot->wasWritten = false;
  }
  slot->id = id;
  slot->stepMs = stepMs;
  std::int32_t count = 0;
  // Levels beyond kJawLevels are cut off, and the end time follows the count that was kept.
  for (; count < kJawLevels && levels[count]; ++count) slot->levels[count] = levelOf(levels[count]);
  slot->count = count;
  slot->startAt = now;
  // Ten levels of 50 ms end 600 ms from now, grace included.
  slot->endAt = now + static_cast<std::uint64_t>(stepMs) * static_cast<std::uint64_t>(count) + kEndGraceMs;
  slot->active = true;
}

void runLipSync() {
  bool any = false;
  for (const JawTrack& t : tracks) any = any || t.active;
  if (!any) return;
  world::checkBlipSignatures();
  if (!world::memoryFeatures().faceRigUsable) {
    // The tracks are dropped rather than kept waiting, so old speech doesn't start playing later.
    for (JawTrack& t : tracks) t.active = false;
    return;
  }
  std::uint64_t frameStart = driverState().frameStart;
  for (JawTrack& t : tracks) {
    if (!t.active) continue;
    if (!tendSlot(t, frameStart)) t.active = false;
    // faceFaultHit has cleared all the tracks by then, so there is nothing left to tend.
    if (faulted) return;
  }
}

bool faceFault() { return faulted; }
const JawTrack* jawTracks() { return tracks; }

// Fills the view only from ranges tested as readable. On false the view may be partly filled and
// must not be used.
bool readSkeletonHeader(std::uintptr_t skeleton, SkeletonView& view, ParentTables read) {
  view = SkeletonView{};
  if (skeleton <= 0xFFFF || skeleton > UINTPTR_MAX - kSkeletonReadable) return false;
  if (!isReadableRange(skeleton, kSkeletonReadable)) return false;
  auto boneCount = field<std::uint32_t>(skeleton + 472);
  auto idCount = field<std::int32_t>(skeleton + 468);
  auto searchCount = field<std::int32_t>(skeleton + 464);
  if (boneCount < 1 || boneCount > kMaxCount || idCount < 1 || idCount > kMaxCount) return false;
  view.bones = field<std::uintptr_t>(skeleton);
  view.boneCount = static_cast<std::int32_t>(boneCount);
  view.idCount = idCount;
  // A search count outside 1 to idCount is replaced by idCount, so the search covers all the
  // entries instead.
  view.searchCount = searchCount > 0 && searchCount <= idCount ? searchCount : idCount;
  // Two 48-byte records per bone, two bytes per id and the spare record: 100 bones and 120 ids
  // need 9888 bytes.
  std::size_t length = boneCount * 96u + static_cast<std::size_t>(idCount) * 2u + 48u;
  if (view.bones <= 0xFFFF || !isReadableRange(view.bones, length)) return false;
  if (read == ParentTables::Skip) return true;
  auto tables = field<std::int32_t>(skeleton + 20);
  std::int32_t first = 0;
  for (std::int32_t i = 0; i < tables && i < kParentTables; ++i) {
    auto table = field<std::uintptr_t>(skeleton + 24 + 8u * static_cast<std::uint32_t>(i));
    if (table <= 0xFFFF || table > UINTPTR_MAX - 0x70 || !isReadableRange(table, 112)) continue;
    auto count = field<std::uint16_t>(table + 108);
    if (count < 1 || count > kMaxCount) continue;
    auto entries = field<std::uintptr_t>(table + 64);
    ParentTable& t = view.tables[view.tableCount++];
    t.first = first;
    t.count = count;
    // A table with unreadable entries still takes its place in the numbering, so later tables keep
    // the right first entry; parentEntry answers -1 for its range.
    t.entries = isReadableRange(entries, 2u * count) ? entries : 0;
    first += count;
  }
  return true;
}

// Turns an entry number into a record number, which is what localRecord and globalRecord expect.
// An index past the last bone gives -1.
std::int32_t boneIndex(const SkeletonView& view, std::int32_t n) {
  if (n < 0 || n >= view.idCount) return -1;
  auto index = field<std::uint16_t>(view.bones + 96u * static_cast<std::uint32_t>(view.boneCount) + 48u +
                                    2u * static_cast<std::uint32_t>(n));
  return index < view.boneCount ? index : -1;
}

// Tables store the distance forward to the parent, not its number. In a table starting at 100,
// entry 103 reads the fourth value; a 5 there means parent 108. A set top bit means no parent, and
// 0 gives the entry itself.
std::int32_t parentEntry(const SkeletonView& view, std::int32_t n) {
  if (n < 0 || n >= view.idCount) return -1;
  for (std::int32_t i = 0; i < view.tableCount; ++i) {
    const ParentTable& t = view.tables[i];
    if (n < t.first || n >= t.first + t.count) continue;
    if (!t.entries) return -1;
    auto value = field<std::uint16_t>(t.entries + 2u * static_cast<std::uint32_t>(n - t.first));
    if (value & 0x8000) return -1;
    std::int32_t parent = n + value;
    return parent < view.idCount ? parent : -1;
  }
  return -1;
}

// The comparisons are written so that NaN fails them. A unit quaternion has a squared length of 1,
// so the wide limits reject memory that holds no real pose but allow for rounding.
bool isSanePosition(const BoneRecord& r) {
  for (int i = 0; i < 3; ++i)
    if (!(r.position[i] >= -10000.0f && r.position[i] <= 10000.0f)) return false;
  float q = r.rotation[0] * r.rotation[0] + r.rotation[1] * r.rotation[1] + r.rotation[2] * r.rotation[2] +
            r.rotation[3] * r.rotation[3];
  return q > 0.5f && q < 1.5f;
}

// With the turn on the right, it acts about the bone's own axes rather than its parent's.
void rotateBone(const float (&rest)[4], const float (&turn)[4], float (&out)[4]) {
  multiply(rest, turn, out);
  normalise(out);
}

// Leaves any open jaw as last written, since no bone memory is touched, and allows a later fault
// to be reported again.
void forgetLipSync() {
  for (JawTrack& t : tracks) t = JawTrack{};
  faulted = false;
}

}  // namespace corvane::plugin::game
