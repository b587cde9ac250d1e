#include "plugin/host/mod_bus.h"

#include <cstring>

#include "platform/process_memory.h"
#include "plugin/host/checked_memory.h"
#include "plugin/host/frame.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/link.h"

namespace corvane::plugin {
namespace {

constexpr std::uint32_t kSlowSearchAfter = 60;  // failed searches before the looks slow down
constexpr std::uint64_t kSlowSearchMs = 15'000;
constexpr std::size_t kPages = (bus::kRingEnd + platform::kPageSize - 1) / platform::kPageSize;
static_assert(kPages <= 64, "one bit per page of the region");

ModBusState state = {};

template <class T>
T at(std::uintptr_t address) {
  T value;
  std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
  return value;
}

bool accepted(std::uintptr_t candidate) {
  std::uint8_t head[64];
  if (!readChecked(candidate, head, sizeof head)) return false;
  std::uint32_t version, size, live;
  std::memcpy(&version, head + bus::kVersionAt, 4);
  std::memcpy(&size, head + bus::kSizeAt, 4);
  std::memcpy(&live, head + bus::kLiveAt, 4);
  return std::memcmp(head, bus::kMagic, sizeof bus::kMagic) == 0 && version == bus::kVersion &&
         size >= bus::kMinimumSize && live != 0 && isReadableRange(candidate, bus::kMinimumSize);
}

// The region's readable pages from the first page of the ring to its end, one bit per page.
std::uint64_t readableRingPages(std::uintptr_t region) {
  std::uint64_t pages = 0;
  std::uintptr_t end = region + bus::kRingEnd;
  std::uintptr_t page = region + bus::kRingAt / platform::kPageSize * platform::kPageSize;
  while (page < end) {
    std::uintptr_t stop = platform::readableEnd(page, end);
    for (; page < stop && page < end; page += platform::kPageSize)
      pages |= std::uint64_t{1} << ((page - region) / platform::kPageSize);
    page += platform::kPageSize;  // the page that failed
  }
  return pages;
}

bool slotReadable(std::uint64_t pages, std::size_t slot) {
  std::size_t first = bus::kRingAt + slot * bus::kSlotSize;
  std::size_t last = first + bus::kSlotSize - 1;
  for (std::size_t page = first / platform::kPageSize; page <= last / platform::kPageSize; ++page)
    if (!(pages >> page & 1)) return false;
  return true;
}

std::uintptr_t modEntry(std::uintptr_t region, std::size_t index) {
  return region + bus::kModsAt + index * bus::kModSize;
}

void sendMods(std::uintptr_t region) {
  lineBegin(link::MessageType::VMods);
  lineAppendBoolField("bus", true);
  lineAppendKey("mods");
  lineAppendChar('[');
  bool first = true;
  for (std::size_t i = 0; i < bus::kMods; ++i) {
    std::uintptr_t entry = modEntry(region, i);
    if (at<std::uint32_t>(entry + bus::kModLive) == 0 || at<char>(entry + bus::kModName) == '\0') continue;
    if (!first) lineAppendChar(',');
    first = false;
    lineAppendChar('{');
    lineAppendKey("n");
    lineAppendBoundedString(reinterpret_cast<const char*>(entry + bus::kModName), bus::kModNameSize);
    lineAppendKey("v");
    lineAppendBoundedString(reinterpret_cast<const char*>(entry + bus::kModVersion), bus::kModVersionSize);
    lineAppendKey("hb");
    lineAppendUint(at<std::uint64_t>(entry + bus::kModHeartbeat));
    lineAppendChar('}');
  }
  lineAppendRaw("]}");
  lineSend();
}

void sendEvent(std::uintptr_t region, std::uintptr_t slot) {
  auto sender = at<std::uint16_t>(slot + bus::kSlotSender);
  auto length = at<std::uint16_t>(slot + bus::kSlotArgsLength);
  lineBegin(link::MessageType::Vev);
  lineAppendKey("from");
  if (sender >= 1 && sender <= bus::kMods)
    lineAppendBoundedString(reinterpret_cast<const char*>(modEntry(region, sender - 1u) + bus::kModName),
                            bus::kModNameSize);
  else lineAppendString("");
  lineAppendKey("name");
  lineAppendBoundedString(reinterpret_cast<const char*>(slot + bus::kSlotName), bus::kSlotNameSize);
  lineAppendKey("args");
  lineAppendBusArgs(reinterpret_cast<const std::uint8_t*>(slot + bus::kSlotArgs),
                    length < bus::kSlotArgsMax ? length : static_cast<int>(bus::kSlotArgsMax));
  lineAppendChar('}');
  lineSend();
}

void sendEvents(std::uintptr_t region) {
  auto counter = at<std::uint64_t>(region + bus::kCounterAt);
  if (!state.cursorSet) {  // events from before the first look are not reported
    state.cursor = counter;
    state.cursorSet = true;
  }
  if (counter > state.cursor && counter - state.cursor > bus::kSlots) state.cursor = counter - bus::kSlots;
  if (state.cursor >= counter) return;
  // The ring reaches beyond the part tested when the region was found: each slot's pages must be readable.
  std::uint64_t pages = readableRingPages(region);
  for (std::uint64_t n = state.cursor; n < counter; ++n) {
    std::size_t index = static_cast<std::size_t>(n % bus::kSlots);
    std::uintptr_t slot = region + bus::kRingAt + index * bus::kSlotSize;
    if (slotReadable(pages, index) && at<std::uint64_t>(slot + bus::kSlotNumber) == n) sendEvent(region, slot);
    state.cursor = n + 1;  // an overwritten or unreadable slot is passed by
  }
}

void sendNoBus() {
  lineReset();
  lineAppendRaw("{\"t\":\"vmods\",\"bus\":false,\"mods\":[]}");
  lineSend();
}

}  // namespace

void modBusStep() {
  if (!linkOpen()) return;  // events written meanwhile are reported once the pipe is back
  DriverState& d = driverState();
  if (!state.region) {
    for (std::uintptr_t candidate : bus::kCandidates) {
      if (!accepted(candidate)) continue;
      state.region = candidate;  // kept for the rest of the run
      break;
    }
  }
  if (!state.region) {
    if (++state.failedSearches > kSlowSearchAfter) d.nextModBusAt = d.frameStart + kSlowSearchMs;
    if (d.frameStart / 1000 % 10 == 0) sendNoBus();
    return;
  }
  // The region is another mod's memory: its head and mod table are tested again before every look.
  std::uintptr_t region = state.region;
  if (!isReadableRange(region, bus::kModsAt + bus::kMods * bus::kModSize)) return;
  void* lock = reinterpret_cast<void*>(region + bus::kLockAt);
  if (!platform::tryLockShared(lock)) return;  // busy: nothing until the next look
  beginLineBatch();
  sendMods(region);
  sendEvents(region);
  platform::unlockShared(lock);
  endLineBatch();  // written after the lock is given back, so that the bus's writers never wait for the pipe
}

ModBusState modBusState() { return state; }

}  // namespace corvane::plugin
