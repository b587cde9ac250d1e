// The phone store's whole-file save with 100 threads of 200 messages (target under 50 ms), and the
// contact list with 200 contacts (target under 2 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/memory/relations.h"
#include "program/npcs/npcstore.h"
#include "program/phone/install.h"
#include "program/phone/store.h"
#include "tests/support/temp_folder.h"

namespace corvane::phone {
namespace {

// Both benchmarks share one Fixture, built before their timed loops start, so filling the stores
// is not measured. A single number ties its data together: person i has the entity ID made here
// and the key cv:cv- plus i + 1 in four digits, which names the record, the contact and, for the
// first hundred, the message thread. The save runs with the phone store's mutex held, taken anew
// for each pass and timed with it. IDs are padded with D to 32 characters, so 7 becomes 31 Ds and
// a 7.
std::string entityOf(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'D') + digits;
}

// A program with 200 contacts, the first 100 with full threads of texts a line or two long.
struct Fixture {
  test::TempFolder folder{"phonebench"};
  Fixture() {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    install(Program::current());
    loadChain();
    Snapshot s;
    s.MS = 1;
    for (int i = 0; i < 200; ++i) {
      Ped ped;
      ped.ID = entityOf(i);
      ped.X = i * 3.0;
      ped.Human = true;
      // Odd numbers alone get in, so 100 of the 200 contacts are in the snapshot and 100 are not.
      if (i % 2) s.Peds.push_back(ped);
    }
    acceptSnapshot(s);
    {
      // The braces release this mutex before the contacts are set and the phone store's mutex is
      // taken, so the two are not held together here.
      std::lock_guard lock(npcs::storeMutex());
      for (int i = 0; i < 200; ++i) {
        auto npc = std::make_shared<npcs::NPC>();
        npc->ID = entityOf(i);
        npc->CVID = fmt::format("cv-{:04d}", i + 1);
        npc->Key = "cv:" + npc->CVID;
        npc->Name = "Person " + std::to_string(i);
        npcs::storeMaps().records[npc->Key] = npc;
        npcs::storeMaps().ids[npc->ID] = npc->Key;
      }
    }
    for (int i = 0; i < 200; ++i) memory::setContact(fmt::format("cv:cv-{:04d}", i + 1));
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    for (int t = 0; t < 100; ++t) {
      auto& list = store.data.Threads[fmt::format("cv:cv-{:04d}", t + 1)];
      for (int m = 0; m < 200; ++m) {
        PhoneMsg msg;
        msg.From = m % 2 ? "npc" : "player";
        msg.Text =
            "Text number " + std::to_string(m) + ": see you at the pier around nine, I'll bring the <stuff> & snacks";
        msg.Time = timeNow();
        msg.GameAt = timeNow();
        msg.GameTime = "Wed 21:05";
        // Messages 0, 3, 6 and so on up to 198 stay unread, 67 in each thread.
        msg.Read = m % 3 != 0;
        msg.Source = m % 2 ? "reply" : "phone";
        list.push_back(std::move(msg));
      }
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void saveOf100ThreadsOf200(benchmark::State& state) {
  fixture();
  auto& store = phoneStore();
  for (auto _ : state) {
    std::lock_guard lock(store.mutex);
    savePhoneLocked(store);
  }
  // file_size throws if the file is missing, so this has to come after the saves.
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(phoneFile()));
}
BENCHMARK(saveOf100ThreadsOf200)->Unit(benchmark::kMillisecond);

void contactsOf200(benchmark::State& state) {
  fixture();
  std::size_t n = 0;
  for (auto _ : state) n = contacts().size();
  state.counters["contacts"] = static_cast<double>(n);
}
BENCHMARK(contactsOf200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::phone
