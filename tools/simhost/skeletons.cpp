// The synthetic skeletons of the simulated image: a record of 480 bytes (the bone memory at 0, the parent
// tables from 20, the three counts from 464), the bone memory (local records, one more record, the
// model-space records, the bone-id table) and one 112-byte record per parent table.
#include <cmath>
#include <cstring>

#include "tools/simhost/game_image.h"

namespace corvane::simhost {
namespace {

// Copies the bytes instead of writing through a typed pointer, so the address needs no alignment
// for T. T sets how many bytes are written, which is why the fields of fixed width name it at the
// call.
template <class T>
void put(std::uintptr_t address, T value) {
  std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
}

// Quaternion product a * b in the order x, y, z, w: the rotation b followed by a. The results are
// held in locals first, so out may be one of the inputs.
void multiply(const float* a, const float* b, float* out) {
  float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
  float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
  float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}

// The model-space pose of a bone from its parent's, as the game's own update makes it.
Bone compose(const Bone& parent, const Bone& local) {
  Bone out = local;
  multiply(parent.rotation, local.rotation, out.rotation);
  // The parent's scale stretches the offset before it is turned: an offset of 1 under a scale of 2
  // lands 2 away, along the parent's rotated axis.
  float v[3] = {local.position[0] * parent.scale[0], local.position[1] * parent.scale[1],
                local.position[2] * parent.scale[2]};
  // The conjugate stands in for the inverse, which holds for unit quaternions only; a longer
  // parent rotation would also stretch the offset.
  float c[4] = {-parent.rotation[0], -parent.rotation[1], -parent.rotation[2], parent.rotation[3]};
  float p[4] = {v[0], v[1], v[2], 0}, t[4], r[4];
  multiply(parent.rotation, p, t);
  multiply(t, c, r);
  for (int i = 0; i < 3; ++i) {
    out.position[i] = parent.position[i] + r[i];
    out.scale[i] = parent.scale[i] * local.scale[i];
  }
  return out;
}

}  // namespace

// Entries 0 to 2 hang from 3, then 4, then the root 5. With unrotated bones of scale 1, entry 3
// ends at z = 1.0 + 0.6 - 0.04 = 1.56.
SkeletonSpec standardFace() {
  SkeletonSpec s;
  s.boneIds = {0xB987, 0x1C3E, 0xB5D3, 0x67C5ECA, 0x796E, 0x0};
  s.parents = {3, 3, 3, 4, 5, -1};
  s.locals.resize(6);
  s.locals[3].position[1] = 0.03f;
  s.locals[3].position[2] = -0.04f;
  s.locals[4].position[2] = 0.6f;
  s.locals[5].position[2] = 1.0f;
  return s;
}

// Needs a parent and a local bone for every bone id. A second call for the same entity builds new
// memory and replaces the entry, so bone pointers fetched earlier still point into the former
// block.
std::uintptr_t GameImage::setSkeleton(const link::EntityId& id, const SkeletonSpec& spec) {
  if (entityRecord(id) == 0) addEntity(EntitySpec{id});
  std::uintptr_t entity = entityRecord(id);
  auto count = static_cast<std::uint32_t>(spec.boneIds.size());
  std::uintptr_t record = allocate(480);
  std::uintptr_t bones = allocate(count * 96u + count * 2u + 48u);
  put(record, bones);
  put<std::int32_t>(record + 464, spec.searchCount);
  put<std::int32_t>(record + 468, static_cast<std::int32_t>(count));
  put<std::uint32_t>(record + 472, count);
  // For 6 bones the local records fill 0 to 287, the extra record 288 to 335, the model-space
  // records start at 336 and the id table at 624, 636 bytes in all.
  std::uintptr_t globals = bones + 48u * count + 48u;
  std::uintptr_t table = globals + 48u * count;
  // Parents come later in the table, so the model-space poses are made from the last entry down.
  std::vector<Bone> model(count);
  for (std::uint32_t n = count; n-- > 0;) {
    std::int32_t parent = spec.parents[n];
    model[n] = parent < 0 ? spec.locals[n] : compose(model[static_cast<std::size_t>(parent)], spec.locals[n]);
    put(bones + 48u * n, spec.locals[n]);
    put(globals + 48u * n, model[n]);
    put(table + 2u * n, static_cast<std::uint16_t>(n));
  }
  // At least one table is written. The pointers start at 24 and the counts at 464, so the record
  // has room for 55.
  int tables = spec.tables < 1 ? 1 : spec.tables;
  put<std::int32_t>(record + 20, tables);
  std::uint32_t first = 0;
  for (int t = 0; t < tables; ++t) {
    // The last table takes the remainder: 6 bones in 4 tables give 1, 1, 1 and 3.
    std::uint32_t size = t + 1 == tables ? count - first : count / static_cast<std::uint32_t>(tables);
    std::uintptr_t header = allocate(112);
    std::uintptr_t entries = allocate(2u * size + 2u);
    for (std::uint32_t i = 0; i < size; ++i) {
      std::int32_t parent = spec.parents[first + i];
      // The distance from the child to its parent, counted over the whole skeleton even when the
      // parent is in another table: entry 0 with parent 3 stores 3, the root 0xFFFF.
      auto value = parent < 0 ? std::uint16_t{0xFFFF}
                              : static_cast<std::uint16_t>(parent - static_cast<std::int32_t>(first + i));
      put(entries + 2u * i, value);
    }
    put(header + 64, entries);
    put<std::uint16_t>(header + 108, static_cast<std::uint16_t>(size));
    put(record + 24 + 8u * static_cast<std::uint32_t>(t), header);
    first += size;
  }
  skeletons_[entity] = Skeleton{record, bones, spec};
  return record;
}

std::uintptr_t GameImage::skeletonOf(std::uintptr_t entityRecord) const {
  auto found = skeletons_.find(entityRecord);
  return found == skeletons_.end() ? 0 : found->second.record;
}

// Searches the kept spec, not the image. The first of several equal bone ids wins; an unknown
// skeleton or bone gives -1.
std::int32_t GameImage::skeletonEntry(std::uintptr_t skeleton, std::uint32_t boneId) const {
  for (const auto& [entity, s] : skeletons_) {
    if (s.record != skeleton) continue;
    for (std::size_t n = 0; n < s.spec.boneIds.size(); ++n)
      if (s.spec.boneIds[n] == boneId) return static_cast<std::int32_t>(n);
  }
  return -1;
}

// Points into the image itself, so a write is seen by whoever reads the image. The entry must be
// below the bone count.
Bone* GameImage::localBone(const link::EntityId& id, int entry) {
  auto found = skeletons_.find(entityRecord(id));
  if (found == skeletons_.end()) return nullptr;
  return reinterpret_cast<Bone*>(found->second.bones + 48u * static_cast<std::uint32_t>(entry));
}

// These poses were composed once, in setSkeleton; a write through localBone does not update them.
Bone* GameImage::globalBone(const link::EntityId& id, int entry) {
  auto found = skeletons_.find(entityRecord(id));
  if (found == skeletons_.end()) return nullptr;
  auto count = static_cast<std::uint32_t>(found->second.spec.boneIds.size());
  return reinterpret_cast<Bone*>(found->second.bones + 48u * count + 48u + 48u * static_cast<std::uint32_t>(entry));
}

}  // namespace corvane::simhost
