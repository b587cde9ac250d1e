// A stand-in for the outside vise-menu.asi: its give export records what it was handed and answers as
// the test sets it (1: queued).
#include <atomic>
#include <cstdint>

// Exported from the shared library here and from the DLL under wine alike.
#ifdef _WIN32
#define FAKE_EXPORT __declspec(dllexport)
#else
#define FAKE_EXPORT __attribute__((visibility("default")))
#endif

namespace {
std::atomic<int> answer{1};
std::atomic<int> calls{0};
std::atomic<std::uint32_t> lastWeapon{0};
}  // namespace

extern "C" {
FAKE_EXPORT std::int32_t vise_menu_local_give_item(std::uint64_t, std::uint64_t, std::uint32_t weapon, std::int32_t) {
  ++calls;
  lastWeapon.store(weapon);
  return answer.load();
}
FAKE_EXPORT void fakeViseMenuAnswer(int value) { answer.store(value); }
FAKE_EXPORT int fakeViseMenuCalls() { return calls.load(); }
}
