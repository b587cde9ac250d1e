// A stand-in for the outside VeviVari.dll, loaded by the plug-in's LOADVH in the simulated game and in
// the wine host: it runs a registered script entry on a thread of its own, which gets one turn per game
// frame (the host calls fakeVeviVariFrame from the frame), and its spawners answer as the host sets them
// (the entity a spawner reports is the host's to put into the world). Hosts steer it through the
// fakeVeviVari* exports.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Exported from the shared library here and from the DLL under wine alike.
#ifdef _WIN32
#define FAKE_EXPORT __declspec(dllexport)
#else
#define FAKE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using namespace std::chrono_literals;

std::atomic<int> answer{1};
std::atomic<std::uint64_t> first{0}, second{0};
std::atomic<int> spawnCalls{0};

// Never destroyed: a parked thread still refers to them while the process ends.
std::mutex& mutex = *new std::mutex;  // guards the fields below
std::condition_variable& changed = *new std::condition_variable;
std::uint64_t turns = 0, turnsDone = 0;
bool running = false, held = false, parkAsked = false, parked = false;

std::int32_t spawn(std::uint64_t* out) {
  ++spawnCalls;
  if (out) {
    out[0] = answer.load() != 0 ? first.load() : 0;
    out[1] = answer.load() != 0 ? second.load() : 0;
  }
  return answer.load();
}

// Waits for the script thread's next turn; once parked, never returns.
void awaitTurn(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (parkAsked) {
      parked = true;
      changed.notify_all();
      lock.unlock();
      for (;;) std::this_thread::sleep_for(1s);
    }
    if (!held && turns > turnsDone) return;
    changed.wait_for(lock, 100ms);
  }
}

}  // namespace

extern "C" {

// The script entry never returns, as in the real component, and its thread runs until the process ends
// (parked at the end of a test, so that the plug-in can be unloaded under it).
FAKE_EXPORT void scriptRegister(void*, void (*entry)()) {
  {
    std::lock_guard lock(mutex);
    running = true;
  }
  std::thread([entry] {
    {
      std::unique_lock lock(mutex);
      awaitTurn(lock);
    }
    entry();
  }).detach();
}

// Ends this turn and waits for the next frame's.
FAKE_EXPORT void scriptWait(std::uint32_t) {
  std::unique_lock lock(mutex);
  turnsDone = turns;
  changed.notify_all();
  awaitTurn(lock);
}

FAKE_EXPORT std::int32_t spawnPed(std::uint64_t, const float*, float, std::uint64_t* out) { return spawn(out); }
FAKE_EXPORT std::int32_t spawnVehicle(std::uint64_t, const float*, float, std::uint64_t* out) { return spawn(out); }

// One game frame: the script thread takes its turn (up to a second) unless held.
FAKE_EXPORT void fakeVeviVariFrame() {
  std::unique_lock lock(mutex);
  if (!running || held || parkAsked) return;
  ++turns;
  changed.notify_all();
  changed.wait_for(lock, 1s, [] { return turnsDone >= turns; });
}
// The spawners' answer (non-zero: success) and the entity they report.
FAKE_EXPORT void fakeVeviVariAnswer(int value, std::uint64_t idFirst, std::uint64_t idSecond) {
  answer.store(value);
  first.store(idFirst);
  second.store(idSecond);
}
// While held, the script thread gets no turn.
FAKE_EXPORT void fakeVeviVariHold(int hold) {
  std::lock_guard lock(mutex);
  held = hold != 0;
  changed.notify_all();
}
FAKE_EXPORT int fakeVeviVariSpawnCalls() { return spawnCalls.load(); }
// Parks the script thread for good; true once it is parked or when none runs.
FAKE_EXPORT bool fakeVeviVariPark(int waitMs) {
  std::unique_lock lock(mutex);
  parkAsked = true;
  changed.notify_all();
  return !running || changed.wait_for(lock, std::chrono::milliseconds(waitMs), [] { return parked; });
}
}
