// winhost: a tiny Windows host for the wine smoke test. It loads Corvane.asi, hands it a host table
// (log to stdout, frame callback, "natives" reported at once, natives answered with zeros), runs frames
// at about 60 a second and shuts the plug-in down.
//   winhost <path of Corvane.asi> <frames> [fault|act|memory|mods]
// With "act", the natives answer a tiny world (the player and one person who exist and are people) and the host prints
// every call of the stop and face natives with its argument words, so that a command line from the
// program can be seen reaching the game. With "fault", the native 0x1122334455667788 faults and is called twice through the plug-in's exports
// before the frames run, and so is 0x2233445566778899, which faults and handles the fault itself in a
// structured handler of its own; after the shutdown the library is unloaded and the host faults and
// handles the fault itself once more. With "memory", the game image, its fakes, special pages and the
// outside mod bus of memory_world.h are there, and what the fakes saw is printed at the end. With "mods",
// the tiny world of "act" is there with the stand-ins of two outside mods: vise-menu.asi beside the
// plug-in, loaded first as the game's loader does, and VeviVari.dll once the plug-in's LOADVH has loaded
// it, whose script thread gets a turn every frame and whose spawners report the tiny world's person.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "plugin/host/host_table.h"
#include "tools/winhost/memory_world.h"

namespace {

using corvane::plugin::HostTable;
using corvane::plugin::HostText;
using corvane::plugin::NativeCallBlock;
using corvane::plugin::PluginInfo;
using corvane::plugin::TickCallback;

TickCallback tick = nullptr;

void hostLog(void*, std::int32_t, HostText text) {
  std::printf("[host] %.*s\n", static_cast<int>(text.length), text.data);
  std::fflush(stdout);
}
std::int32_t registerTick(void*, TickCallback callback, std::uint64_t, std::uint64_t* handle) {
  tick = callback;
  *handle = 1;
  return 0;
}
void unregisterTick(void*, std::uint64_t) { tick = nullptr; }
void capability(void*, HostText, std::uint32_t* answer) { *answer = 1; }
constexpr std::uint64_t kFaultingNative = 0x1122334455667788ull;
constexpr std::uint64_t kSelfHandlingNative = 0x2233445566778899ull;
int faultingCalls = 0;
int selfHandlingCalls = 0;
bool actWorld = false;
bool memoryWorld = false;
bool modsWorld = false;

constexpr std::uint64_t kPlayer = 0x6471f11ff69d8a77ull;
constexpr std::uint64_t kExists = 0xd1f0e9882bd42914ull;
constexpr std::uint64_t kIsPerson = 0xd225b15a307e896eull;
constexpr std::uint64_t kControlOn = 0x0430b50dc8065bd9ull;
constexpr std::uint64_t kPlayerId[2] = {0x0000000100000001ull, 0xa1};
constexpr std::uint64_t kPersonId[2] = {0x0000000200000001ull, 0xb1};
constexpr std::uint64_t kShown[] = {0xe9500d321e10c3edull, 0xeeacac53a52dc2bfull};

void answerActWorld(std::uint64_t hash, NativeCallBlock* block) {
  if (hash == kPlayer) {
    std::memcpy(block->result, kPlayerId, 16);
  } else if (hash == kControlOn) {
    block->result[0] = modsWorld ? 1 : 0;  // a loaded game, so that the frame's jobs run
  } else if (hash == kExists || hash == kIsPerson) {
    const std::uint64_t* id = block->arguments;
    bool known = (id[0] == kPlayerId[0] && id[1] == kPlayerId[1]) || (id[0] == kPersonId[0] && id[1] == kPersonId[1]);
    block->result[0] = known ? 1 : 0;
  }
  for (std::uint64_t shown : kShown) {
    if (hash != shown) continue;
    std::printf("winhost: native %016llx called with %u words:", static_cast<unsigned long long>(hash), block->count);
    for (std::uint32_t i = 0; i < block->count && i < 32; ++i)
      std::printf(" %llx", static_cast<unsigned long long>(block->arguments[i]));
    std::printf("\n");
    std::fflush(stdout);
  }
}

// The stand-ins' exports, looked up by name in the modules the process holds.
template <class F>
F modExport(const char* module, const char* name) {
  HMODULE handle = GetModuleHandleA(module);
  return handle ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name))) : nullptr;
}

bool loadViseMenu(const char* pluginPath) {
  std::string path(pluginPath);
  std::size_t slash = path.find_last_of("\\/");
  path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "vise-menu.asi";
  if (LoadLibraryA(path.c_str())) return true;
  std::fprintf(stderr, "winhost: can't load %s (error %lu)\n", path.c_str(), GetLastError());
  return false;
}

// VeviVari's turn in this frame, once the plug-in has loaded it.
void veviVariFrame() {
  static bool answering = false;
  if (!answering) {
    auto answer = modExport<void (*)(int, std::uint64_t, std::uint64_t)>("VeviVari.dll", "fakeVeviVariAnswer");
    if (!answer) return;
    answer(1, kPersonId[0], kPersonId[1]);
    answering = true;
    std::printf("winhost: VeviVari.dll is loaded\n");
    std::fflush(stdout);
  }
  if (auto frame = modExport<void (*)()>("VeviVari.dll", "fakeVeviVariFrame")) frame();
}

// What the stand-ins were asked; VeviVari's script thread runs the plug-in's code, so it is parked
// before the plug-in goes.
void reportMods() {
  auto spawnCalls = modExport<int (*)()>("VeviVari.dll", "fakeVeviVariSpawnCalls");
  auto park = modExport<bool (*)(int)>("VeviVari.dll", "fakeVeviVariPark");
  auto giveCalls = modExport<int (*)()>("vise-menu.asi", "fakeViseMenuCalls");
  std::printf("winhost: VeviVari spawned %d time(s), parked %s; vise-menu gave %d time(s)\n",
              spawnCalls ? spawnCalls() : -1, park && park(5000) ? "yes" : "no", giveCalls ? giveCalls() : -1);
  std::fflush(stdout);
}

}  // namespace

// The game's own structured handler, as an engine that commits memory on first touch has one: an access
// violation on the page it reserved last commits that page and runs the access again.
void* lazyPage = nullptr;
extern "C" __attribute__((used)) EXCEPTION_DISPOSITION winhostCommitOnTouch(EXCEPTION_RECORD* record, void*, CONTEXT*,
                                                                            void*) {
  if (record->ExceptionFlags & EXCEPTION_UNWIND) return ExceptionContinueSearch;
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
    return ExceptionContinueSearch;
  auto at = record->ExceptionInformation[1];
  auto page = reinterpret_cast<ULONG_PTR>(lazyPage);
  if (at < page || at >= page + 4096) return ExceptionContinueSearch;
  VirtualAlloc(lazyPage, 4096, MEM_COMMIT, PAGE_READWRITE);
  return ExceptionContinueExecution;
}

namespace {

// Writes value to a freshly reserved page under the game's handler; answers what the page then holds.
__attribute__((noipa)) int touchLazily(int value) {
  __asm__ __volatile__(".seh_handler winhostCommitOnTouch, @except");
  lazyPage = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
  auto* at = static_cast<volatile int*>(lazyPage);
  *at = value;
  int read = *at;
  __asm__ __volatile__("nop");
  return read;
}

std::int32_t nativeCall(void*, std::uint64_t hash, NativeCallBlock* block) {
  if (memoryWorld && winhost::answerMemoryWorld(hash, block)) return 0;
  if (actWorld) answerActWorld(hash, block);
  if (hash == kFaultingNative) {
    ++faultingCalls;
    *static_cast<volatile int*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS)) = 1;
  }
  if (hash == kSelfHandlingNative) {
    ++selfHandlingCalls;
    block->result[0] = static_cast<std::uint8_t>(touchLazily(1));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: winhost <Corvane.asi> <frames>\n");
    return 2;
  }
  modsWorld = argc > 3 && std::string_view(argv[3]) == "mods";
  if (modsWorld && !loadViseMenu(argv[1])) return 1;
  HMODULE plugin = LoadLibraryA(argv[1]);
  if (!plugin) {
    std::fprintf(stderr, "winhost: can't load %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  using Init = std::int32_t (*)(const HostTable*, PluginInfo*);
  using Shutdown = void (*)(const HostTable*);
  auto init = reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(plugin, "vise_plugin_init")));
  auto shutdown = reinterpret_cast<Shutdown>(reinterpret_cast<void*>(GetProcAddress(plugin, "vise_plugin_shutdown")));
  if (!init || !shutdown) {
    std::fprintf(stderr, "winhost: the entry points are missing\n");
    return 1;
  }
  HostTable table{};
  table.size = sizeof table;
  table.major = 1;
  table.minor = 1;
  table.log = hostLog;
  table.registerTick = registerTick;
  table.unregisterTick = unregisterTick;
  table.capability = capability;
  table.nativeCall = nativeCall;
  actWorld = modsWorld || (argc > 3 && std::string_view(argv[3]) == "act");
  memoryWorld = argc > 3 && std::string_view(argv[3]) == "memory";
  if (memoryWorld && !winhost::startMemoryWorld()) return 1;
  PluginInfo info{};
  std::int32_t status = init(&table, &info);
  std::printf("winhost: init %d, plug-in %.*s %.*s\n", status, static_cast<int>(info.name.length), info.name.data,
              static_cast<int>(info.version.length), info.version.data);
  std::fflush(stdout);
  if (status != 0) return 1;
  if (argc > 3 && std::string_view(argv[3]) == "fault") {
    using NativeInit = void (*)(std::uint64_t);
    using NativeCall = const std::uint8_t* (*)();
    auto nativeInit = reinterpret_cast<NativeInit>(reinterpret_cast<void*>(GetProcAddress(plugin, "nativeInit")));
    auto callNative = reinterpret_cast<NativeCall>(reinterpret_cast<void*>(GetProcAddress(plugin, "nativeCall")));
    for (int i = 0; i < 2; ++i) {
      nativeInit(kFaultingNative);
      callNative();
    }
    std::printf("winhost: after the fault, the native ran %d time(s)\n", faultingCalls);
    int answered = 0;
    for (int i = 0; i < 2; ++i) {
      nativeInit(kSelfHandlingNative);
      answered += callNative()[0];
    }
    std::printf("winhost: the native that handles its own fault ran %d time(s), answered %d time(s)\n",
                selfHandlingCalls, answered);
    std::fflush(stdout);
  }
  long frames = std::strtol(argv[2], nullptr, 10);
  ULONGLONG started = GetTickCount64();
  for (long i = 0; i < frames && tick; ++i) {
    if (memoryWorld) winhost::memoryWorldFrame(GetTickCount64() - started);
    if (modsWorld) veviVariFrame();
    tick();
    Sleep(16);
  }
  if (memoryWorld) winhost::reportMemoryWorld();
  if (modsWorld) reportMods();
  shutdown(&table);
  std::printf("winhost: done\n");
  std::fflush(stdout);
  if (argc > 3 && std::string_view(argv[3]) == "fault") {
    // Nothing of the plug-in may be left to run when the game faults after it is gone.
    FreeLibrary(plugin);
    int value = touchLazily(7);
    std::printf("winhost: after unloading the plug-in, the game handled its own fault (%d)\n", value);
    std::fflush(stdout);
  }
  return 0;
}
