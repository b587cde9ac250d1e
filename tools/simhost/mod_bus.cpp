/*
 * Keeps a mod table and an event ring in one region at a fixed address, through raw reads and
 * writes at the offsets of the shared layout. The constructor maps the region and writes its
 * header; setMod fills table entries and post adds events, both taking the region's lock for
 * themselves when the caller doesn't hold it. The static helpers build the tagged argument bytes
 * that post copies into a slot.
 */
#include "tools/simhost/mod_bus.h"

#include <algorithm>
#include <cstring>

#include "platform/process_memory.h"
#include "plugin/host/mod_bus.h"

namespace corvane::simhost {
namespace {

namespace layout = plugin::bus;
// Rounds up to whole pages: a ring ending one byte into a second page takes two.
constexpr std::size_t kRegionSize = (layout::kRingEnd + kPage - 1) / kPage * kPage;

template <class T>
void put(std::uintptr_t address, T value) {
  std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
}

template <class T>
T get(std::uintptr_t address) {
  T value;
  std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
  return value;
}

// Clears the whole field first, so a shorter text leaves nothing of a longer one before it. A text
// that fills the room has no zero byte after it.
void putBytes(std::uintptr_t address, const std::string& text, std::size_t room) {
  std::memset(reinterpret_cast<void*>(address), 0, room);
  std::memcpy(reinterpret_cast<void*>(address), text.data(), std::min(text.size(), room));
}

}  // namespace

ModBus::ModBus(int candidate) {
  for (int i = 0; i < 4 && !base_; ++i) {
    // A candidate of 2 tries only that address; -1 tries them in order until one is had.
    if (candidate >= 0 && i != candidate) continue;
    base_ = reservePages(layout::kCandidates[i], kRegionSize);
  }
  if (!base_) return;
  setPages(base_, kRegionSize, PageKind::Readable);
  std::memcpy(reinterpret_cast<void*>(base_), layout::kMagic, sizeof layout::kMagic);
  put<std::uint32_t>(base_ + layout::kVersionAt, layout::kVersion);
  put<std::uint32_t>(base_ + layout::kSizeAt, static_cast<std::uint32_t>(layout::kRingEnd));
  put<std::uint32_t>(base_ + layout::kLiveAt, 1);
}

ModBus::~ModBus() { releasePages(base_, kRegionSize); }

void ModBus::setMod(int index, const std::string& name, const std::string& version, std::uint64_t heartbeat,
                    bool live) {
  std::uintptr_t entry = base_ + layout::kModsAt + static_cast<std::size_t>(index) * layout::kModSize;
  // True only when this call took the lock, so a caller who already holds it across several writes
  // keeps it afterwards.
  bool took = !held_ && holdLock();
  putBytes(entry + layout::kModName, name, layout::kModNameSize);
  put<std::uint32_t>(entry + layout::kModLive, live ? 1 : 0);
  put<std::uint64_t>(entry + layout::kModHeartbeat, heartbeat);
  putBytes(entry + layout::kModVersion, version, layout::kModVersionSize);
  if (took) releaseLock();
}

void ModBus::post(std::uint16_t sender, const std::string& name, const std::vector<std::uint8_t>& arguments) {
  bool took = !held_ && holdLock();
  std::uint64_t n = get<std::uint64_t>(base_ + layout::kCounterAt);
  // The counter is the next event's number, and its remainder picks the slot: number kSlots lands
  // in slot 0 again, over the oldest event.
  std::uintptr_t slot = base_ + layout::kRingAt + (n % layout::kSlots) * layout::kSlotSize;
  // A slot in a page the test turned off is counted but not written.
  if (platform::readableEnd(slot, slot + layout::kSlotSize) >= slot + layout::kSlotSize) {
    put(slot + layout::kSlotNumber, n);
    put(slot + layout::kSlotSender, sender);
    auto length = static_cast<std::uint16_t>(std::min(arguments.size(), layout::kSlotArgsMax));
    put(slot + layout::kSlotArgsLength, length);
    putBytes(slot + layout::kSlotName, name, layout::kSlotNameSize);
    if (length) std::memcpy(reinterpret_cast<void*>(slot + layout::kSlotArgs), arguments.data(), length);
  }
  // Moves on only after the slot is filled, so the counter doesn't cover an event still being
  // written.
  put<std::uint64_t>(base_ + layout::kCounterAt, n + 1);
  if (took) releaseLock();
}

std::uint64_t ModBus::counter() const { return get<std::uint64_t>(base_ + layout::kCounterAt); }

bool ModBus::holdLock() {
  // Holding is not counted: a second call just answers true, and one releaseLock ends it.
  if (held_) return true;
  held_ = platform::tryLockExclusive(reinterpret_cast<void*>(base_ + layout::kLockAt));
  return held_;
}

void ModBus::releaseLock() {
  if (!held_) return;
  held_ = false;
  platform::unlockExclusive(reinterpret_cast<void*>(base_ + layout::kLockAt));
}

bool ModBus::setRegionPages(std::size_t offset, std::size_t length, PageKind kind) {
  return setPages(base_ + offset, length, kind);
}

void ModBus::addInteger(std::vector<std::uint8_t>& out, std::int64_t value) {
  out.push_back(1);
  // Lowest byte first: 258 gives 2, 1 and six zeros. The unsigned cast keeps the bit pattern of
  // negatives, so -1 gives eight 0xFF bytes.
  for (int b = 0; b < 8; ++b) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * b)));
}

void ModBus::addFloat(std::vector<std::uint8_t>& out, double value) {
  out.push_back(2);
  std::uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  out.insert(out.end(), bytes, bytes + 8);
}

void ModBus::addBool(std::vector<std::uint8_t>& out, bool value) {
  out.push_back(3);
  out.push_back(value ? 1 : 0);
}

void ModBus::addText(std::vector<std::uint8_t>& out, const std::string& text) {
  out.push_back(4);
  // The length takes two bytes, low one first: 300 gives 44, then 1. Callers must keep texts to
  // 65535 bytes.
  out.push_back(static_cast<std::uint8_t>(text.size() & 0xFF));
  out.push_back(static_cast<std::uint8_t>(text.size() >> 8));
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace corvane::simhost
