/*
 * Sets up one process-wide fake game for the host and then lets the host drive it. Start-up has to
 * succeed first, because the frame and report steps use the shared image and bus without a null
 * check. winhost runs it before the plug-in's init, so the module and the bus are in place when
 * the plug-in starts. After that, frames post events, native calls are answered from constants and
 * a counter, and the report reads back what the image recorded.
 */
#include "tools/winhost/memory_world.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "plugin/host/mod_bus.h"
#include "tools/simhost/game_image.h"
#include "tools/simhost/mod_bus.h"
#include "tools/simhost/pages.h"

namespace winhost {
namespace {

namespace sim = corvane::simhost;
namespace build = corvane::plugin::world::build;

constexpr std::uint64_t kPlayer = 0x6471f11ff69d8a77ull;
constexpr std::uint64_t kExists = 0xd1f0e9882bd42914ull;
constexpr std::uint64_t kControlOn = 0x0430b50dc8065bd9ull;
constexpr std::uint64_t kGameTimer = 0x582c0998b0981713ull;
constexpr std::uint64_t kMakeBlip = 0x09692ffdaab262acull;
constexpr std::uint64_t kPlayerId[2] = {0x0000000100000001ull, 0xa1};
constexpr std::int32_t kBlipHandle = 7;
constexpr std::uint64_t kEventsAtMs = 16000;
constexpr int kEvents = 256;

std::unique_ptr<sim::GameImage> image;
std::unique_ptr<sim::ModBus> bus;
std::uintptr_t guardPage = 0, reservedPage = 0;
bool posted = false;
std::int32_t timer = 0;

}  // namespace

bool startMemoryWorld() {
  HMODULE module = LoadLibraryA("corvane_image.dll");
  if (!module) {
    std::fprintf(stderr, "winhost: can't load corvane_image.dll (error %lu)\n", GetLastError());
    return false;
  }
  auto base = reinterpret_cast<std::uintptr_t>(module);
  // A module handle is its load address, so the headers are read in place: e_lfanew is the offset
  // from there to the NT headers.
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  sim::ImageOptions options;
  options.size = nt->OptionalHeader.SizeOfImage;
  options.writeHeader = false;
  image = std::make_unique<sim::GameImage>(base, options);
  image->makeFaultAfter(sim::Fake::TitledPush, 1);  // the second titled message faults in the game
  guardPage = sim::reservePages(0, sim::kPage);
  // The first access to a guard page raises an exception and clears PAGE_GUARD, which is how the
  // report can tell whether the page was touched.
  sim::setPages(guardPage, sim::kPage, sim::PageKind::Guard);
  image->setGlobal(build::kSubtitleManagerGlobal, guardPage);
  reservedPage = sim::reservePages(0, sim::kPage);  // reserved, never committed
  image->setGlobal(build::kBlipManagerGlobal, reservedPage);

  bus = std::make_unique<sim::ModBus>(0);
  if (!bus->base()) {
    std::fprintf(stderr, "winhost: can't map the mod bus at its first address\n");
    return false;
  }
  bus->setMod(0, "ModOne", "1.2", 42);
  bus->setMod(1, "", "0.1", 1);  // live but without a name: not listed
  // The last page of the ring (slots 252 to 255) can't be read.
  std::size_t lastPage = (corvane::plugin::bus::kRingEnd - 1) / sim::kPage * sim::kPage;
  // Taking one off the end before rounding down keeps a ring that ends exactly on a page boundary
  // from selecting the page after it.
  bus->setRegionPages(lastPage, sim::kPage, sim::PageKind::NoAccess);
  std::printf("winhost: memory world ready (image at %p, %zu bytes)\n", reinterpret_cast<void*>(base), options.size);
  std::fflush(stdout);
  return true;
}

void memoryWorldFrame(std::uint64_t elapsedMs) {
  // The latch makes this a single burst: the first frame at or past 16000 ms posts ev0 to ev255,
  // and later frames return here.
  if (posted || elapsedMs < kEventsAtMs) return;
  posted = true;
  for (int i = 0; i < kEvents; ++i) {
    std::vector<std::uint8_t> arguments;
    sim::ModBus::addInteger(arguments, i);
    bus->post(1, "ev" + std::to_string(i), arguments);
  }
  std::printf("winhost: %d bus events posted\n", kEvents);
  std::fflush(stdout);
}

bool answerMemoryWorld(std::uint64_t hash, corvane::plugin::NativeCallBlock* block) {
  if (hash == kPlayer) {
    std::memcpy(block->result, kPlayerId, 16);
  } else if (hash == kExists) {
    block->result[0] = block->arguments[0] == kPlayerId[0] && block->arguments[1] == kPlayerId[1];
  } else if (hash == kControlOn) {
    block->result[0] = 1;
  } else if (hash == kGameTimer) {
    // Counts calls, not milliseconds: the first answer is 1, the next 2, so successive reads
    // always differ.
    ++timer;
    std::memcpy(block->result, &timer, 4);
  } else if (hash == kMakeBlip) {
    std::memcpy(block->result, &kBlipHandle, 4);
  } else {
    // On false, winhost's nativeCall goes on to its other handlers.
    return false;
  }
  return true;
}

void reportMemoryWorld() {
  for (const sim::HelpText& h : image->helpTexts)
    std::printf("winhost: help text of %zu bytes for %.2f s on the queue %d\n", h.text.size(), h.seconds, h.onQueue);
  for (const sim::TitledMessage& t : image->titled)
    std::printf("winhost: titled \"%s\" body \"%s\" pushed %d released %d torn down %d\n", t.title.c_str(),
                t.body.c_str(), t.pushed, t.released, t.tornDown);
  std::printf("winhost: titled pushes %d, subtitles %zu, blip records asked %d\n", image->calls(sim::Fake::TitledPush),
              image->subtitles.size(), image->calls(sim::Fake::BlipFromId));
  MEMORY_BASIC_INFORMATION info{};
  // The query reads the page's attributes without touching its memory, so it can't trip the guard
  // itself. If it fails, the zeroed info reads as no guard page.
  VirtualQuery(reinterpret_cast<const void*>(guardPage), &info, sizeof info);
  std::printf("winhost: the guard page is %s\n",
              (info.Protect & PAGE_GUARD) ? "still a guard page" : "no guard page any more");
  std::fflush(stdout);
}

}  // namespace winhost
