// A stand-in for the outside VeviVari.dll, loaded by the plug-in's LOADVH in the simulated game: it
// runs a registered script entry on a thread of its own, calling back from scriptWait, and its spawners
// answer as the test sets them (the entity a spawner reports is the test's to put into the world). Tests
// steer it through the fakeVeviVari* exports.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

std::atomic<int> answer{1};
std::atomic<std::uint64_t> first{0}, second{0};
std::atomic<bool> held{false};
std::atomic<bool> parked{false};
std::atomic<bool> parkAsked{false};
std::atomic<int> spawnCalls{0};

std::int32_t spawn(const float*, std::uint64_t* out) {
  ++spawnCalls;
  if (out) {
    out[0] = answer.load() != 0 ? first.load() : 0;
    out[1] = answer.load() != 0 ? second.load() : 0;
  }
  return answer.load();
}

}  // namespace

extern "C" {

// The script entry never returns, as in the real component, and the thread runs until the process
// ends: it is left on purpose (a real game ends its script threads the same way).
__attribute__((visibility("default"))) void scriptRegister(void*, void (*entry)()) {
  new std::thread([entry] {
    while (held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // its first turn, too
    entry();
  });
}

// Waits a moment; while held, the registered entry gets no turn; once parked, never returns, so that
// the plug-in's code can be unloaded under it.
__attribute__((visibility("default"))) void scriptWait(std::uint32_t) {
  while (held.load() || parkAsked.load()) {
    if (parkAsked.load()) parked.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

__attribute__((visibility("default"))) std::int32_t spawnPed(std::uint64_t, const float* point, float, std::uint64_t* out) {
  return spawn(point, out);
}
__attribute__((visibility("default"))) std::int32_t spawnVehicle(std::uint64_t, const float* point, float,
                                                                  std::uint64_t* out) {
  return spawn(point, out);
}

// The spawners' answer (non-zero: success) and the entity they report.
__attribute__((visibility("default"))) void fakeVeviVariAnswer(int value, std::uint64_t idFirst, std::uint64_t idSecond) {
  answer.store(value);
  first.store(idFirst);
  second.store(idSecond);
}
// While held, the script entry does not run its checks.
__attribute__((visibility("default"))) void fakeVeviVariHold(int hold) { held.store(hold != 0); }
__attribute__((visibility("default"))) int fakeVeviVariSpawnCalls() { return spawnCalls.load(); }
// Parks the script thread inside scriptWait for good; true once it is there (false when none runs).
__attribute__((visibility("default"))) bool fakeVeviVariPark(int waitMs) {
  parkAsked.store(true);
  for (int i = 0; i < waitMs && !parked.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return parked.load();
}
}
