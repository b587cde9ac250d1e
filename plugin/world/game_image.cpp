// The game image among the loaded modules, signature matches, single signatures and the step from an
// entity id to the game's entity record.
#include <cstring>

#include "platform/process_memory.h"
#include "plugin/host/checked_memory.h"
#include "plugin/host/host.h"
#include "plugin/world/game_call.h"
#include "plugin/world/game_memory.h"
#include "plugin/world/game_memory_internal.h"

namespace corvane::plugin::world {
namespace {

// The loader's layout (64-bit): the environment block's loader data, its module list in load order, and
// an entry of that list.
constexpr std::uintptr_t kLoaderData = 0x18;
constexpr std::uintptr_t kLoadOrderList = 0x10;
constexpr std::size_t kEntryRead = 112;
constexpr std::size_t kEntryBase = 0x30, kEntrySize = 0x40, kEntryNameLength = 0x58, kEntryNameBuffer = 0x60;
constexpr int kMaxEntries = 4096;
constexpr std::uintptr_t kHighestLink = 0xFFFFFFFFFFFFFF8Full;
constexpr std::uintptr_t kHighestBase = 0xFFFFFFFFFFFFFFC0ull;  // exclusive
constexpr std::int32_t kHighestHeaderOffset = 4095;
constexpr std::uintptr_t kFileStamp = 8, kImageSize = 0x50;  // from the start of the NT headers

struct Image {
  bool done;
  std::uintptr_t base;
  std::uint32_t loaderSize;
} image = {};

SignatureState entityState = kNotChecked;
MemoryFeatures features = {};

template <class T>
T field(const std::uint8_t* bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// The base name (UTF-16, length in bytes) begins with literal, letters compared as lower case.
bool beginsWith(const std::uint16_t* name, std::size_t units, const char* literal) {
  std::size_t n = std::strlen(literal);
  if (units < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint16_t c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<std::uint16_t>(c + ('a' - 'A'));
    if (c != static_cast<unsigned char>(literal[i])) return false;
  }
  return true;
}

bool nameTest(std::uintptr_t buffer, std::uint16_t lengthBytes) {
  std::uint16_t name[20];
  std::size_t units = lengthBytes / 2 < 20 ? lengthBytes / 2 : 20;
  if (!readChecked(buffer, name, units * 2)) return false;
  if (lengthBytes >= 22 && beginsWith(name, units, "larp-image-")) return true;
  if (lengthBytes >= 28 && beginsWith(name, units, "victory-image-")) return true;
  if (lengthBytes >= 26 && beginsWith(name, units, "darner-image-")) return true;
  return lengthBytes > 39 && beginsWith(name, units, "game_scarlett_master");
}

// The offset of the NT headers from base, when it is at most 4,095; false otherwise or unreadable.
bool headersAt(std::uintptr_t base, std::uintptr_t& headers) {
  std::uint8_t dos[64];
  if (!readChecked(base, dos, sizeof dos)) return false;
  auto offset = field<std::int32_t>(dos, 0x3C);
  if (offset > kHighestHeaderOffset) return false;
  headers = base + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(offset));
  return true;
}

bool stampTest(std::uintptr_t base) {
  if (base <= 0xFFFF || base >= kHighestBase) return false;
  std::uintptr_t headers = 0;
  std::uint8_t start[16];
  if (!headersAt(base, headers) || !readChecked(headers, start, sizeof start)) return false;
  return field<std::uint32_t>(start, kFileStamp) == build::kImageStamp;
}

void search() {
  std::uintptr_t block = platform::processEnvironmentBlock();
  std::uintptr_t loader = 0;
  if (!block || !readValue(block + kLoaderData, loader)) return;
  std::uintptr_t head = loader + kLoadOrderList;
  std::uintptr_t links[2];
  if (!readValue(head, links)) return;
  std::uintptr_t link = links[0];
  for (int n = 0; n < kMaxEntries; ++n) {
    if (link < 0x10000 || link == head || link > kHighestLink) return;
    std::uint8_t entry[kEntryRead];
    if (!readChecked(link, entry, sizeof entry)) return;  // the best found so far stays
    auto base = field<std::uintptr_t>(entry, kEntryBase);
    auto size = field<std::uint32_t>(entry, kEntrySize);
    auto nameLength = field<std::uint16_t>(entry, kEntryNameLength);
    auto nameBuffer = field<std::uintptr_t>(entry, kEntryNameBuffer);
    bool named = nameBuffer != 0 && nameTest(nameBuffer, nameLength);
    // The largest candidate wins; one of the same size as the kept one comes later and loses.
    if ((named || stampTest(base)) && size >= build::kMinimumImageSize && size > image.loaderSize) {
      image.base = base;
      image.loaderSize = size;
    }
    link = field<std::uintptr_t>(entry, 0);
  }
}

}  // namespace

std::uintptr_t findGameImage() {
  if (!image.done) {
    image.done = true;  // before searching: a failed search is not repeated
    search();
  }
  return image.base;
}

bool gameImageStamped() { return stampTest(findGameImage()); }

bool isInGameImage(std::uintptr_t address) {
  std::uintptr_t base = findGameImage();
  std::uintptr_t headers = 0;
  std::uint32_t size = 0;
  if (!base || !headersAt(base, headers) || !readValue(headers + kImageSize, size)) return false;
  return address >= base && address - base < size;
}

bool bytesMatch(std::uintptr_t base, const build::SignatureRecord& record) {
  if (!base || record.count == 0 || record.count > sizeof record.pattern) return false;
  std::uintptr_t address = base + record.offset;
  std::uint8_t bytes[sizeof record.pattern];
  if (address < base || !readChecked(address, bytes, record.count)) return false;
  return std::memcmp(bytes, record.pattern, record.count) == 0;
}

bool signatureMatches(const SignatureRecord& record) { return bytesMatch(findGameImage(), record); }

bool checkSignatureOnce(SignatureState& state, const SignatureRecord& record) {
  if (state == kNotChecked) {
    state = signatureMatches(record) ? 1 : 0;
    TextBuffer<160> text;  // the whole line cut to 159 bytes
    text.add("Corvane: ").add(record.name).add(state == 1 ? " matched" : " not matched in this build (not used)");
    hostLog(text.data, text.length);
  }
  return state == 1;
}

std::uintptr_t gameEntityRecord(const EntityId& id) {
  if (id.isZero() || !checkSignatureOnce(entityState, build::kScriptHandleToEntity)) return 0;
  EntityId copy = id;
  std::uintptr_t record = 0;
  if (!callGame(findGameImage() + build::kScriptHandleToEntity.offset, record, static_cast<const void*>(&copy)))
    return 0;
  if (record <= 0xFFFF || record >= 0xFFFFFFFFFFFFFF58ull || !isReadableRange(record, build::entity::kReadable))
    return 0;
  return record;
}

MemoryFeatures& memoryFeatures() { return features; }

void forgetGameImage() {
  image = {};
  entityState = kNotChecked;
  features = {};
}

void forgetGameMemory() {
  forgetGameImage();
  forgetSignatureChecks();
  forgetMemoryReaders();
  forgetWallet();
}

}  // namespace corvane::plugin::world
