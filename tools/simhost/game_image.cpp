/*
 * Builds in memory what a plug-in expects of the running game: a PE header, signature bytes with
 * jumps into the fakes, and globals that lead to game objects. Both constructors run build, which
 * makes the image the active one, sets up a heap and a fault page, and then writes header, rows
 * and globals. Blips and entities added later are laid out in that heap and indexed in maps,
 * through which the fakes find them again. The fakes report to enter, which counts the call and
 * can make it fault. Heap memory is given back only with the whole image.
 */
#include "tools/simhost/game_image.h"

#include <cstring>

#include "tools/simhost/game_fakes.h"
#include "tools/simhost/pages.h"

namespace corvane::simhost {
namespace {

namespace build = plugin::world::build;

GameImage* activeImage = nullptr;

// 64 MiB of address space, reserved at once and committed by allocate as it fills.
constexpr std::size_t kHeapSize = 64 << 20;
constexpr std::uint32_t kHeaderOffset = 0x80;             // of the NT headers in the DOS header
constexpr std::uint32_t kReleaseTableOffset = 0xB800000;  // the owned object's method table, in the image
constexpr std::uint32_t kComponentStride = 8;
constexpr std::uint32_t kComponentElement = 0x200;
// The entry number picks the element in a pool. Numbers start at 1, so 255 outfits fit before the
// 256 elements run out.
constexpr std::uint32_t kComponentElements = 256;
// One slot takes 8 * 4 = 32 bytes with four-byte entries, which bounds the table at 2048 slots
// before the index bias is counted.
constexpr std::size_t kComponentTableBytes = 64 << 10;
constexpr std::uint8_t kJump[4] = {0xFF, 0x25, 0x00, 0x00};  // jmp [rip + 0], its address right behind

// The width written is that of T, so calls name the type wherever the argument's own type would
// give another width.
template <class T>
void put(std::uintptr_t address, T value) {
  std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
}

template <class T>
T read(std::uintptr_t address) {
  T value;
  std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
  return value;
}

// Reads a signed 32-bit displacement out of instruction bytes, where it is rarely aligned.
std::int32_t displacement(const std::uint8_t* bytes, std::size_t at) {
  std::int32_t value;
  std::memcpy(&value, bytes + at, 4);
  return value;
}

// Every row the image holds, the single ones included.
template <class Each>
void forEachRow(Each each) {
  for (const auto& row : build::kHudRows) each(row);
  for (const auto& row : build::kBlipRows) each(row);
  for (const auto& row : build::kWalletRows) each(row);
  each(build::kVehicleAppearance);
  each(build::kEntityShaderParams);
  each(build::kPedComponent32);
  each(build::kWaypointSet);
  each(build::kWaypointGetter);
}

}  // namespace

GameImage::GameImage(const ImageOptions& options) : size_(options.size), ownRegion_(true) {
  base_ = reservePages(0, size_);
  build(options);
}

// ownRegion_ stays false here, so the destructor leaves the caller's pages mapped, with whatever
// was written into them.
GameImage::GameImage(std::uintptr_t base, const ImageOptions& options) : base_(base), size_(options.size) {
  build(options);
}

GameImage::~GameImage() {
  // If a second image was made after this one, it stays active when this one goes. Destroying the
  // active image leaves none active; an older one does not take over again.
  if (activeImage == this) activeImage = nullptr;
  if (ownRegion_) releasePages(base_, size_);
  releasePages(heap_, kHeapSize);
  releasePages(faultPage_, kPage);
}

GameImage* GameImage::active() { return activeImage; }

void GameImage::commit(std::uintptr_t address, std::size_t length) { setPages(address, length, PageKind::Readable); }

void GameImage::build(const ImageOptions& options) {
  activeImage = this;
  // The array has no initialiser of its own, and 0 would mean a fault on the first call.
  for (int& after : faultAfter_) after = -1;
  heap_ = reservePages(0, kHeapSize);
  heapUsed_ = heapCommitted_ = heap_;
  faultPage_ = reservePages(0, kPage);  // never committed: a touch faults

  // Needed even when no header is written, because the header offset is read and the stamp written
  // below in either case.
  commit(base_, kPage);
  if (options.writeHeader) {
    put<std::uint16_t>(base_, 0x5A4D);  // "MZ"
    put<std::int32_t>(base_ + 0x3C, kHeaderOffset);
    std::uintptr_t nt = base_ + kHeaderOffset;
    put<std::uint32_t>(nt, 0x4550);        // "PE\0\0"
    put<std::uint16_t>(nt + 4, 0x8664);    // x64
    put<std::uint16_t>(nt + 0x18, 0x20B);  // the 64-bit optional header
    // The image size field of the optional header, which lies 0x38 bytes into it: 0x18 + 0x38 =
    // 0x50.
    put<std::uint32_t>(nt + 0x50, static_cast<std::uint32_t>(size_));
  }
  // Reads the header offset back instead of using the constant, since a loaded module has its own.
  // The stamp lies 8 bytes into the NT headers; with the header written above that is 0x80 + 8 =
  // 0x88.
  std::int32_t headers;
  std::memcpy(&headers, reinterpret_cast<const void*>(base_ + 0x3C), 4);
  put<std::uint32_t>(base_ + static_cast<std::uint32_t>(headers) + 8, options.stamp);

  forEachRow([&](const SignatureRecord& row) { writeRow(row, fakeForRow(row.name)); });
  // The instruction of the component row that loads the stride global.
  std::uintptr_t reference = base_ + build::kPedComponent32.offset + build::kPedComponentReference;
  // These three bytes begin mov r8d, [rip + disp32]; the displacement follows them. They go over
  // the row's own bytes, so this must come after writeRow.
  writeBytes(build::kPedComponent32.offset + build::kPedComponentReference, {0x44, 0x8B, 0x05});
  // The displacement counts from the end of the seven-byte instruction: with the instruction at
  // offset 0x1000 and the global at 0x5000 it is 0x5000 - 0x1007 = 0x3FF9.
  put<std::int32_t>(reference + 3, static_cast<std::int32_t>(base_ + build::kComponentStrideGlobal - (reference + 7)));

  // The owned object of a titled request, released through the first method of a table in the image.
  releaseTable_ = base_ + kReleaseTableOffset;
  // The image's size must reach past this offset, as the default size does.
  commit(releaseTable_, 8);
  put(releaseTable_, reinterpret_cast<std::uintptr_t>(fakeRelease()));
  owned_ = allocate(16);
  put(owned_, releaseTable_);

  // The fakes only compare the addresses of these four objects with what they are handed; the
  // contents stay zero.
  queue_ = allocate(256);
  subtitleManager_ = allocate(256);
  blipManager_ = allocate(64);
  waypointManager_ = allocate(128);
  setGlobal(build::kUiQueueGlobal, queue_);
  setGlobal(build::kSubtitleManagerGlobal, subtitleManager_);
  setGlobal(build::kBlipManagerGlobal, blipManager_);
  std::uintptr_t getter = base_ + build::kWaypointGetter.offset;
  // The global's offset is worked out from the getter's own bytes, so it follows the row if that
  // changes. A getter at offset 0x1000 with displacement 0x200 gives 0x1000 + 7 + 0x200 = 0x1207.
  auto waypointGlobal = static_cast<std::uint32_t>(
      getter + 7 + static_cast<std::intptr_t>(displacement(build::kWaypointGetter.pattern, 3)) - base_);
  setGlobal(waypointGlobal, waypointManager_);

  // The person component tables: entries of 0xFF (none) until a person is placed.
  componentTable_ = allocate(kComponentTableBytes);
  // Filling bytes with 0xFF serves both entry widths, which then read as 0xFFFF or 0xFFFFFFFF.
  std::memset(reinterpret_cast<void*>(componentTable_), 0xFF, kComponentTableBytes);
  std::uintptr_t descriptors = allocate(build::outfit::kDescriptors + 3 * build::outfit::kDescriptorStride);
  for (int j = 0; j < 3; ++j) {
    componentPools_[j] = allocate(std::size_t{kComponentElements} * kComponentElement);
    std::uintptr_t d =
        descriptors + build::outfit::kDescriptors + static_cast<std::uintptr_t>(j) * build::outfit::kDescriptorStride;
    // A descriptor holds its pool's address first and the element size behind it.
    put(d, componentPools_[j]);
    put<std::uint32_t>(d + 8, kComponentElement);
  }
  commit(base_ + build::kComponentStrideGlobal, 32);
  put<std::uint32_t>(base_ + build::kComponentStrideGlobal, kComponentStride);
  setGlobal(build::kComponentTableGlobal, componentTable_);
  setGlobal(build::kComponentPoolsGlobal, descriptors);
}

void GameImage::writeRow(const SignatureRecord& row, const void* fake) {
  std::uintptr_t at = base_ + row.offset;
  // The range has to cover the pattern and the eight-byte address behind the jump, which can lie
  // past row.count.
  commit(at, 32);
  std::memcpy(reinterpret_cast<void*>(at), row.pattern, row.count);
  if (!fake) return;
  // The stand-in's absolute jump, completed with the fake's address.
  for (std::uint32_t i = 0; i + sizeof kJump <= row.count; ++i) {
    // Looks for the first four bytes of the jump, as a pattern may end before the rest. With the
    // jump at byte 0, the displacement's upper half goes to bytes 4 and 5 and the address to bytes
    // 6 to 13.
    if (std::memcmp(row.pattern + i, kJump, sizeof kJump) != 0) continue;
    put<std::uint16_t>(at + i + 4, 0);
    put(at + i + 6, reinterpret_cast<std::uintptr_t>(fake));
    return;
  }
}

void GameImage::breakRow(const SignatureRecord& row) {
  // Inverting the byte changes it whatever its value, for example 0x48 to 0xB7. A second call on
  // the same row restores it.
  auto* last = reinterpret_cast<std::uint8_t*>(base_ + row.offset + row.count - 1);
  *last = static_cast<std::uint8_t>(~*last);
}

void GameImage::writeBytes(std::uint32_t offset, std::initializer_list<std::uint8_t> bytes) {
  commit(base_ + offset, bytes.size());
  std::memcpy(reinterpret_cast<void*>(base_ + offset), bytes.begin(), bytes.size());
}

void GameImage::setGlobal(std::uint32_t offset, std::uint64_t value) {
  commit(base_ + offset, 8);
  put(base_ + offset, value);
}

// Takes the present count as the limit: after three calls the limit is 3, and the fourth call,
// counted as 4, faults.
void GameImage::makeFault(Fake fake, bool on) {
  int i = static_cast<int>(fake);
  faultAfter_[i] = on ? calls_[i] : -1;
}

// Counts from the making of the image and not from now: with five calls already run, a limit of 2
// makes the next one fault, and 0 makes the first one fault.
void GameImage::makeFaultAfter(Fake fake, int calls) { faultAfter_[static_cast<int>(fake)] = calls; }

// The call is counted and listed before the fault, so a test finds the faulting call in calls and
// called too.
void GameImage::enter(Fake fake) {
  int i = static_cast<int>(fake);
  ++calls_[i];
  called_.push_back(fake);
  if (faultAfter_[i] >= 0 && calls_[i] > faultAfter_[i])
    *reinterpret_cast<volatile int*>(faultPage_) = 1;  // a real fault
}

// Hands out addresses in rising order and never takes memory back. With ownPages both start and
// length are rounded to whole pages, so that changing their protection touches no other object.
std::uintptr_t GameImage::allocate(std::size_t size, bool ownPages) {
  if (ownPages) heapUsed_ = (heapUsed_ + kPage - 1) & ~(kPage - 1);
  // Rounds up to 16 bytes: 0x1005 becomes 0x1010.
  std::uintptr_t at = (heapUsed_ + 15) & ~std::uintptr_t{15};
  std::size_t length = ownPages ? (size + kPage - 1) & ~(kPage - 1) : size;
  heapUsed_ = at + length;
  if (heapUsed_ > heapCommitted_) {
    std::uintptr_t end = (heapUsed_ + kPage - 1) & ~(kPage - 1);
    // Commits only what lies beyond the pages already in use, so pages a test has turned keep
    // their protection.
    commit(heapCommitted_, end - heapCommitted_);
    heapCommitted_ = end;
  }
  std::memset(reinterpret_cast<void*>(at), 0, length);
  return at;
}

// Makes no position block, so blipPosition is not meant for such a handle. Calling it again puts a
// new record in place of the old one.
void GameImage::setBlip(std::uint32_t handle, std::uint32_t held, std::uint8_t hidden) {
  std::uintptr_t record = allocate(build::blip::kRecordReadable);
  put(record + build::blip::kHandle, held);
  put(record + build::blip::kHidden, hidden);
  blips_[handle] = record;
}

// Makes the record on the first request and answers the same one afterwards. The new record
// carries the handle asked for and a position block of the expected kind with zero coordinates.
std::uintptr_t GameImage::blipRecord(std::uint32_t handle) {
  auto found = blips_.find(handle);
  if (found != blips_.end()) return found->second;
  std::uintptr_t record = allocate(build::blip::kRecordReadable);
  put(record + build::blip::kHandle, handle);
  std::uintptr_t block = allocate(build::blip::kPositionReadable);
  put(block + build::blip::kPositionKindWord, build::blip::kPositionKind);
  put(record + build::blip::kPositionBlock, block);
  blips_[handle] = record;
  return record;
}

// Y lies right behind X, while Z has an offset of its own. Asking for an unknown handle creates
// its record and answers zeros.
std::array<float, 3> GameImage::blipPosition(std::uint32_t handle) {
  std::uintptr_t block = read<std::uintptr_t>(blipRecord(handle) + build::blip::kPositionBlock);
  return {read<float>(block + build::blip::kPositionX), read<float>(block + build::blip::kPositionX + 4),
          read<float>(block + build::blip::kPositionZ)};
}

void GameImage::addEntity(const EntitySpec& spec) {
  Entity e;
  e.spec = spec;
  e.record = allocate(256);
  std::uint32_t kind = spec.person ? build::entity::kPersonKind : 0x40000;
  // The handle joins the kind bits and the slot: a vehicle in slot 5 gets 0x40005.
  put<std::uint32_t>(e.record + build::entity::kPoolHandle, kind | (spec.slot & build::entity::kSlotMask));
  if (spec.matchKey) {
    std::uintptr_t keys = allocate(build::entity::kKeyRecordReadable);
    put(keys + build::entity::kMatchKey, spec.matchKey);
    put(e.record + build::entity::kKeyRecord, keys);
  }
  if (spec.shader) {
    e.shaderRecord = allocate(build::shader::kRecordReadable);
    // The entity's memory points to the shader record alone; the block is found through
    // shaderBlockOf. The appearance record below is likewise found through appearanceOf.
    e.shaderBlock = allocate(build::shader::kTint + 16);
    std::memcpy(reinterpret_cast<void*>(e.shaderBlock + build::shader::kTint), spec.tint, sizeof spec.tint);
    put(e.record + build::entity::kShaderRecord, e.shaderRecord);
  }
  if (spec.appearance) {
    e.appearance = allocate(build::vehicle::kAppearanceReadable);
    std::memcpy(reinterpret_cast<void*>(e.appearance + 0x28), spec.rgb, 3);
    put(e.appearance + 0x61, spec.variation);
    if (!spec.components.empty()) {
      // The component list: one pointer per item, every second one left empty as the game leaves gaps.
      std::size_t slots = spec.components.size() * 2;
      std::uintptr_t list = allocate(slots * 8);
      for (std::size_t i = 0; i < spec.components.size(); ++i) {
        std::uintptr_t item = allocate(build::vehicle::kComponentHash + 4);
        put(item + build::vehicle::kComponentHash, spec.components[i]);
        // Items take the odd places: two components give a list of empty, first, empty, second.
        // The count stored below is therefore 4 and not 2, so a reader has to step over null
        // pointers.
        put(list + (2 * i + 1) * 8, item);
      }
      put(e.appearance + build::vehicle::kComponentCount, static_cast<std::uint32_t>(slots));
      put(e.appearance + build::vehicle::kComponentList, list);
    }
  }
  if (spec.layout >= 0) placeOutfit(spec);
  // Stored last, once all addresses are filled in, because the map keeps a copy. Adding the same
  // id again replaces the entry.
  entities_[{spec.id.first, spec.id.second}] = e;
}

// The person's keys where layout L finds them: an entry (4 bytes for an even L, 2 for an odd one) at the
// person's index, the slot of that entry in the L's pool, and for L below 6 one pointer more.
void GameImage::placeOutfit(const EntitySpec& spec) {
  auto layout = static_cast<std::uint32_t>(spec.layout);
  std::uint32_t entry = nextComponentEntry_++;
  std::uintptr_t index = std::uintptr_t{spec.slot} * kComponentStride + build::outfit::kIndexBias;
  if (layout % 2 == 0) put<std::uint32_t>(componentTable_ + index * 4, entry);
  else put<std::uint16_t>(componentTable_ + index * 2, static_cast<std::uint16_t>(entry));
  // Layouts 0 to 5 use pools 0, 0, 1, 1, 2, 2 and layouts 6 to 11 repeat that: 9 / 2 - 3 = 1. A
  // layout above 11 would point past the three pools.
  std::uint32_t j = layout < 6 ? layout / 2 : layout / 2 - 3;
  std::uintptr_t component = allocate(build::outfit::kKeys + 16);
  put(component + build::outfit::kKeys, spec.keyA);
  put(component + build::outfit::kKeys + 4, spec.matchKey);
  put(component + build::outfit::kKeys + 8, spec.keyC);
  std::uintptr_t slot = componentPools_[j] + std::uintptr_t{entry} * kComponentElement + build::outfit::kSlot;
  if (layout < 6) {
    std::uintptr_t cell = allocate(16);
    put(cell, component);
    put(slot, cell);
  } else {
    put(slot, component);
  }
}

std::uintptr_t GameImage::entityRecord(const link::EntityId& id) const {
  auto found = entities_.find({id.first, id.second});
  return found == entities_.end() ? 0 : found->second.record;
}

std::uintptr_t GameImage::appearanceOf(std::uint32_t poolHandle) const {
  // Reads the handle from the record's memory, so a test's change to it takes effect. If two
  // entities share a handle, the one with the lower id answers.
  for (const auto& [key, e] : entities_) {
    std::uint32_t handle;
    std::memcpy(&handle, reinterpret_cast<const void*>(e.record + build::entity::kPoolHandle), 4);
    if (handle == poolHandle) return e.appearance;
  }
  return 0;
}

std::uintptr_t GameImage::shaderBlockOf(std::uintptr_t shaderRecord) const {
  for (const auto& [key, e] : entities_)
    if (shaderRecord && e.shaderRecord == shaderRecord) return e.shaderBlock;
  return 0;
}

}  // namespace corvane::simhost
