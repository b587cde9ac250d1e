// The native-call guard: refused hashes, host statuses, faults, lastnative.bin and "natfault".
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"

namespace corvane::test {
namespace {

using simhost::NativeOverride;
using simhost::SimHost;

// The tests call natives through the plug-in's exported functions and let the simulated host
// answer, return a status or fault. An answer of 32 zero bytes marks a call that gave no result,
// and the host's call count tells whether it got that far. What must outlive a game run is kept in
// a file of 32 eight-byte slots: slot 0 is for the native now running, the later ones for hashes
// switched off for good. The last tests put signal handlers in place before the plug-in loads, to
// see which faults the guard keeps and which it passes on.
constexpr std::uint64_t kH = 0x1122334455667788ull;
constexpr std::uint64_t kPlayer = 0x6471f11ff69d8a77ull;

// The pointers lead into the plug-in loaded by one host, so they are valid only while that library
// stays loaded, and a second start needs an Exports of its own.
struct Exports {
  void (*init)(std::uint64_t);
  std::uint32_t (*push)(std::uint64_t);
  const std::uint8_t* (*call)();
  explicit Exports(SimHost& host)
      : init(host.function<void (*)(std::uint64_t)>("nativeInit")),
        push(host.function<std::uint32_t (*)(std::uint64_t)>("nativePush64")),
        call(host.function<const std::uint8_t* (*)()>("nativeCall")) {}
  // Calls without arguments. The returned pointer belongs to the plug-in, so callers read the
  // bytes at once and never free them.
  const std::uint8_t* run(std::uint64_t hash) {
    init(hash);
    return call();
  }
};

// Reads the full 32 bytes of a native's result. A real result can be all zeros too, which is why
// most checks also look at the host's call count.
bool allZero(const std::uint8_t* p) {
  for (int i = 0; i < 32; ++i)
    if (p[i]) return false;
  return true;
}

// The game's own fault handlers, in place before the plug-in loads: they count what reaches them and land
// the faulting thread where it armed its landing.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// Atomic because one test raises a fault on a second thread.
std::atomic<int> gameFaults{0};
// One per thread, since siglongjmp may only return to a sigsetjmp made on the same thread's stack.
thread_local sigjmp_buf* landing = nullptr;

// Returning normally would run the faulting instruction again and fault forever, so the handler
// either jumps to the armed landing or ends the process. _Exit skips destructors and exit
// handlers, which could not be relied on after an unexpected fault.
void gameHandler(int, siginfo_t*, void*) {
  ++gameFaults;
  if (landing) siglongjmp(*landing, 1);
  std::_Exit(90);  // a fault nobody expected: end the test program at once
}

// Passing no new action makes sigaction only report the current one. The flag is tested first
// because sa_sigaction may share its storage with sa_handler and has meaning only with SA_SIGINFO
// set.
bool isGameHandler(int signal) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == gameHandler;
}

// Declare it before the plug-in's host: the plug-in then finds these handlers at load, and as
// locals are destroyed in reverse order, the host goes before the destructor puts back what was
// there at the start.
class GameFaultHandlers {
 public:
  GameFaultHandlers() {
    struct sigaction action {};
    action.sa_sigaction = gameHandler;
    // SA_NODEFER leaves the signal unblocked while the handler runs. The handler is left by a
    // jump, and a fault raised while its signal is blocked would kill the process.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 4; ++i) ::sigaction(kFaultSignals[i], &action, &saved_[i]);
  }
  ~GameFaultHandlers() {
    for (int i = 0; i < 4; ++i) ::sigaction(kFaultSignals[i], &saved_[i], nullptr);
  }
  // A copy would restore the saved handlers a second time, perhaps over newer ones.
  GameFaultHandlers(const GameFaultHandlers&) = delete;
  GameFaultHandlers& operator=(const GameFaultHandlers&) = delete;

 private:
  struct sigaction saved_[4];
};

// A page that faults on every touch.
struct ForbiddenPage {
  // PROT_NONE keeps the address range reserved but allows neither reading nor writing, so a touch
  // raises a signal.
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ~ForbiddenPage() { ::munmap(page, 4096); }
};

// Touches the page on the calling thread; true when the game's handler got the fault.
bool gameTakesFault(void* page) {
  int before = gameFaults.load();
  sigjmp_buf here;
  landing = &here;
  // volatile keeps the compiler from dropping the store. The 1 passed to sigsetjmp saves the
  // signal mask, so the jump restores it.
  if (sigsetjmp(here, 1) == 0) *static_cast<volatile int*>(page) = 1;
  // The buffer is a local of this function, so the pointer must be cleared before returning.
  landing = nullptr;
  return gameFaults.load() == before + 1;
}

// Pads the list with zeros to 32 slots, then writes only the first bytes of it, so bytes must not
// exceed 256. With 20, slots 0 and 1 are written whole and slot 2 loses its last four bytes.
void writeSlots(const std::filesystem::path& file, std::vector<std::uint64_t> slots, std::size_t bytes) {
  std::filesystem::create_directories(file.parent_path());
  slots.resize(32, 0);
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(slots.data()), static_cast<std::streamsize>(bytes));
}

TEST(NativeGuard, CallsReachTheWorldAndAnswerItsResult) {
  GameFolder folder;
  auto host = startPlugin(folder);
  Exports ex(*host);
  const std::uint8_t* result = ex.run(kPlayer);
  std::uint64_t words[2];
  // The player's id fills the first 16 bytes of the result; copying avoids any assumption about
  // the alignment of a byte pointer.
  std::memcpy(words, result, 16);
  EXPECT_EQ(words[0], host->world().player.id.first);
  EXPECT_EQ(words[1], host->world().player.id.second);
  EXPECT_EQ(host->callCount(kPlayer), 1u);
}

TEST(NativeGuard, RefusedAndZeroHashesNeverReachTheHost) {
  GameFolder folder;
  SimHost host;
  std::string error;
  // Loading and init are separate steps here, so that a call can be made between them.
  ASSERT_TRUE(host.load(folder.installPlugin(), error));
  Exports ex(host);
  EXPECT_TRUE(allZero(ex.run(kPlayer)));  // before init: no host table yet
  ASSERT_EQ(host.init(), 0);
  const std::uint64_t refused[] = {
      0xdd4463ddb0170ba1ull, 0xdfbb49c9bcc22001ull, 0xa8ddb87144f9d4d4ull, 0xab0564c417f0a05full,
      0xd37efd1ff61fc00aull, 0x0b475debacf6bb09ull, 0x7d37d33c55eca06bull, 0};
  for (auto hash : refused) EXPECT_TRUE(allZero(ex.run(hash)));
  // The list covers the whole test, so it also shows that the call made before init did not get
  // through.
  EXPECT_TRUE(host.calls().empty());
}

TEST(NativeGuard, PushKeepsAtMostThirtyTwoArguments) {
  GameFolder folder;
  auto host = startPlugin(folder);
  Exports ex(*host);
  ex.init(kH);
  // nativePush64 answers with the number of arguments held before the push: 0 for the first, 31
  // for the thirty-second.
  for (std::uint32_t i = 0; i < 32; ++i) EXPECT_EQ(ex.push(100 + i), i);
  EXPECT_EQ(ex.push(999), 32u);
  ex.call();
  auto calls = host->calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].arguments.size(), 32u);
  // 100 + 31: the refused 999 neither replaced the last argument nor was added.
  EXPECT_EQ(calls[0].arguments.back(), 131u);
}

TEST(NativeGuard, VersionAndStubExports) {
  GameFolder folder;
  auto host = startPlugin(folder);
  EXPECT_EQ(host->function<std::int32_t (*)()>("nativeExists")(), 1);
  EXPECT_EQ(host->function<std::uint32_t (*)()>("getGameVersion")(), 1794606036u);
  EXPECT_EQ(host->function<std::uint32_t (*)()>("getHookVersion")(), 65792u);
  host->function<void (*)(const char*)>("logLine")("from a script");
  // The notification text is looked for in the host log, like that of logLine.
  host->function<void (*)(const char*)>("showNotification")("a notice");
  EXPECT_EQ(host->logCount("from a script"), 1u);
  EXPECT_EQ(host->logCount("a notice"), 1u);
}

TEST(NativeGuard, StatusesThreeAndSixSwitchOffForThisRunOnly) {
  GameFolder folder;
  auto host = startPlugin(folder);
  Exports ex(*host);
  for (std::int32_t status : {3, 6}) {
    // Each status gets a hash of its own, kH + 3 and kH + 6, so that switching off the first
    // cannot hide what happens to the second.
    std::uint64_t hash = kH + static_cast<std::uint64_t>(status);
    host->overrideNative(hash, {NativeOverride::Kind::Status, status});
    EXPECT_TRUE(allZero(ex.run(hash)));
    EXPECT_TRUE(allZero(ex.run(hash)));
    EXPECT_EQ(host->callCount(hash), 1u);
  }
  // Other failures are not remembered.
  host->overrideNative(kH + 100, {NativeOverride::Kind::Status, 5});
  ex.run(kH + 100);
  ex.run(kH + 100);
  EXPECT_EQ(host->callCount(kH + 100), 2u);
  auto slots = readSlots(folder.lastNative());
  // All 32 slots are zero: no hash was stored, and slot 0 was left clear after the calls.
  EXPECT_EQ(std::count(slots.begin(), slots.end(), 0u), 32);
}

TEST(NativeGuard, StatusEightIsReportedOnceAndRememberedAcrossStarts) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  auto host = startPlugin(folder);
  ASSERT_TRUE(runFramesUntil(*host, [&] { return server.connected() && !server.lines().empty(); }));
  Exports ex(*host);
  host->overrideNative(kH, {NativeOverride::Kind::Status, 8});
  EXPECT_TRUE(allZero(ex.run(kH)));
  EXPECT_TRUE(allZero(ex.run(kH)));
  EXPECT_EQ(host->callCount(kH), 1u);
  ASSERT_TRUE(runFramesUntil(*host, [&] { return !server.linesOfType("natfault").empty(); }));
  // More frames give a second report time to arrive before the lines are counted.
  host->runFrames(5);
  ASSERT_EQ(server.linesOfType("natfault").size(), 1u);
  EXPECT_EQ(server.linesOfType("natfault")[0], "{\"t\":\"natfault\",\"h\":\"1122334455667788\"}");
  auto slots = readSlots(folder.lastNative());
  EXPECT_EQ(slots[0], 0u);
  EXPECT_EQ(slots[1], kH);

  // The next game start: still switched off, and no second report.
  host->shutdown();
  // The first host has been shut down but still exists, and the second one loads the plug-in from
  // a file of another name. The game folder is the same, so the slots file carries over.
  auto again = startPlugin(folder, "Corvane-next.so");
  Exports ex2(*again);
  // The host would no longer answer with status 8, so a call count of 0 can only come from the
  // remembered hash.
  again->clearOverride(kH);
  EXPECT_TRUE(allZero(ex2.run(kH)));
  EXPECT_EQ(again->callCount(kH), 0u);
  // The second hello shows that the new start is linked, so a repeated report would have a way to
  // reach the server.
  ASSERT_TRUE(runFramesUntil(*again, [&] { return server.linesOfType("hello").size() == 2; }));
  again->runFrames(5);
  EXPECT_EQ(server.linesOfType("natfault").size(), 1u);
}

TEST(NativeGuard, ANativeThatFaultsIsSwitchedOffAndTheGameGoesOn) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  auto host = startPlugin(folder);
  ASSERT_TRUE(runFramesUntil(*host, [&] { return server.connected() && !server.lines().empty(); }));
  Exports ex(*host);
  host->overrideNative(kH, {NativeOverride::Kind::Fault, 0});
  EXPECT_TRUE(allZero(ex.run(kH)));
  EXPECT_TRUE(allZero(ex.run(kH)));
  EXPECT_EQ(host->callCount(kH), 1u);
  EXPECT_EQ(host->logCount("Corvane: native 0x1122334455667788 faulted; switched off for good"), 1u);
  ASSERT_TRUE(runFramesUntil(*host, [&] { return server.linesOfType("natfault").size() == 1; }));
  // Other natives and the frames go on.
  EXPECT_FALSE(allZero(ex.run(kPlayer)));
  host->runFrames(10);
  EXPECT_TRUE(host->callbackRegistered());
  EXPECT_EQ(readSlots(folder.lastNative())[1], kH);
  // A second fault in another native is caught as well.
  host->overrideNative(kH + 1, {NativeOverride::Kind::Fault, 0});
  EXPECT_TRUE(allZero(ex.run(kH + 1)));
  // Remembered hashes are added after those already there: the first fault took slot 1, this one
  // slot 2.
  EXPECT_EQ(readSlots(folder.lastNative())[2], kH + 1);
}

TEST(NativeGuard, ANativeRunningWhenTheGameDiedIsSwitchedOffAtTheNextStart) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  const std::uint64_t kOld = 0xabcdef0011223344ull;
  // Slot 0 names kH as still running when the last game ended, and kOld was remembered twice.
  // After the start kH has moved to slot 1, kOld stands once in slot 2, and slot 0 is free.
  writeSlots(folder.lastNative(), {kH, kOld, 0, kOld}, 256);
  auto host = startPlugin(folder);
  EXPECT_EQ(
      host->logCount("Corvane: the game closed while native 0x1122334455667788 was running; switched off for good"),
      1u);
  auto slots = readSlots(folder.lastNative());
  EXPECT_EQ(slots[0], 0u);
  EXPECT_EQ(slots[1], kH);
  EXPECT_EQ(slots[2], kOld);
  EXPECT_EQ(slots[3], 0u);  // each hash once
  Exports ex(*host);
  ex.run(kH);
  ex.run(kOld);
  // Checked before any linked frames are run, because the plug-in then calls natives of its own
  // and the list would no longer be empty.
  EXPECT_TRUE(host->calls().empty());
  ASSERT_TRUE(runFramesUntil(*host, [&] { return !server.linesOfType("natfault").empty(); }));
  host->runFrames(5);
  // Only the hash found in slot 0 is news; kOld was already remembered and is not reported again.
  ASSERT_EQ(server.linesOfType("natfault").size(), 1u);
  EXPECT_EQ(server.linesOfType("natfault")[0], "{\"t\":\"natfault\",\"h\":\"1122334455667788\"}");
}

TEST(NativeGuard, AShortFileIsReadByWholeSlotsAndGrownTo256Bytes) {
  GameFolder folder;
  writeSlots(folder.lastNative(), {0, kH, kH + 1}, 20);  // two and a half slots
  auto host = startPlugin(folder);
  // The file has its full size as soon as the plug-in has started, before any native is called.
  EXPECT_EQ(std::filesystem::file_size(folder.lastNative()), 256u);
  Exports ex(*host);
  ex.run(kH);
  ex.run(kH + 1);  // only half of it was in the file
  EXPECT_EQ(host->callCount(kH), 0u);
  EXPECT_EQ(host->callCount(kH + 1), 1u);
}

TEST(NativeGuard, NatoffSwitchesOffWithOrWithoutPrefix) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  auto host = startPlugin(folder);
  ASSERT_TRUE(runFramesUntil(*host, [&] { return server.connected() && !server.lines().empty(); }));
  // One hash has the 0x prefix and the other has none. The LOG line marks the end: once it is
  // logged, both commands before it have been handled.
  server.send("NATOFF\t0x1122334455667788\nNATOFF\tAABBCCDDEEFF0011\nLOG\tafter\n");
  ASSERT_TRUE(runFramesUntil(*host, [&] { return host->logCount("after") == 1; }));
  Exports ex(*host);
  ex.run(kH);
  ex.run(0xaabbccddeeff0011ull);
  // The world sampler calls natives of its own in linked frames; these two were never called.
  EXPECT_EQ(host->callCount(kH), 0u);
  EXPECT_EQ(host->callCount(0xaabbccddeeff0011ull), 0u);
  auto slots = readSlots(folder.lastNative());
  EXPECT_EQ(std::count(slots.begin(), slots.end(), 0u), 32);  // not remembered on disk
}

// The guard is a last resort: a fault of the game's own, on the game thread between native calls or on
// another thread while a native runs, goes to the game's handler, and the native is not blamed.
TEST(NativeGuardHandlers, FaultsOutsideAnArmedNativeCallGoToTheGamesHandler) {
  GameFaultHandlers game;
  ForbiddenPage forbidden;
  GameFolder folder;
  auto host = startPlugin(folder);
  Exports ex(*host);
  EXPECT_FALSE(allZero(ex.run(kPlayer)));
  EXPECT_TRUE(gameTakesFault(forbidden.page));

  bool otherThread = false;
  NativeOverride meanwhile{NativeOverride::Kind::Run, 0, [&] {
                             // Joining inside the native keeps it running on the game thread while
                             // the other thread faults, and makes it safe to read otherThread
                             // afterwards.
                             std::thread([&] { otherThread = gameTakesFault(forbidden.page); }).join();
                             return 0;
                           }};
  host->overrideNative(kH, meanwhile);
  ex.run(kH);
  EXPECT_TRUE(otherThread);
  ex.run(kH);
  // The second call reached the host too, so the other thread's fault did not switch the native
  // off.
  EXPECT_EQ(host->callCount(kH), 2u);
  EXPECT_EQ(host->logCount("faulted"), 0u);

  // A fault inside the native is the guard's; the game's handler never sees it.
  int before = gameFaults.load();
  host->overrideNative(kH + 1, {NativeOverride::Kind::Fault, 0});
  EXPECT_TRUE(allZero(ex.run(kH + 1)));
  EXPECT_EQ(gameFaults.load(), before);
  EXPECT_EQ(host->logCount("Corvane: native 0x1122334455667789 faulted; switched off for good"), 1u);
  // Having caught a fault itself, the guard must still hand the game's next one on.
  EXPECT_TRUE(gameTakesFault(forbidden.page));
}

TEST(NativeGuardHandlers, UnloadingPutsTheGamesHandlersBack) {
  GameFaultHandlers game;
  ForbiddenPage forbidden;
  GameFolder folder;
  auto host = startPlugin(folder);
  Exports ex(*host);
  host->overrideNative(kH, {NativeOverride::Kind::Fault, 0});
  EXPECT_TRUE(allZero(ex.run(kH)));  // the guard is in place and works
  // All four signals must have changed hands, or the check after unloading would prove nothing.
  for (int signal : kFaultSignals) EXPECT_FALSE(isGameHandler(signal)) << signal;

  // Unloaded explicitly while the GameFaultHandlers object is still alive, so the handlers found
  // next are those the plug-in put back.
  host->unload();
  bool restored = true;
  for (int signal : kFaultSignals) {
    EXPECT_TRUE(isGameHandler(signal)) << signal;
    restored = restored && isGameHandler(signal);
  }
  // Only when it is the game's again: a handler left in an unloaded library would crash the test.
  if (restored) {
    EXPECT_TRUE(gameTakesFault(forbidden.page));
  }
}

}  // namespace
}  // namespace corvane::test
