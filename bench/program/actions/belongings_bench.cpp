// The two costs of belongings that come with every snapshot and every hand-over: the pocket cash of 100
// people without cash (the cache warm, as it is after the first snapshot), and whether a line names a
// weapon with a game weapon table of 300 names.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/actions/belongings/items.h"
#include "program/actions/install.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "tests/support/temp_folder.h"

namespace corvane::actions {
namespace {

constexpr int kPeople = 100;
constexpr int kWeapons = 300;

// Pads the number on the left with E to 32 characters, so entity(7) is 31 E's and a 7. The
// snapshot, the NPC records and the timed calls all build their ids here, which is what makes them
// meet on the same person.
std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'E') + digits;
}

struct Street {
  Street() {
    // The game's tables with 300 weapon names of the game's kind.
    const auto runtime = folder.path() / "gamedata" / "runtime";
    std::filesystem::create_directories(runtime / "items");
    (void)platform::writeFileAtomic(runtime / "streets.tsv", "a\thash\tname\nx\t00000001\tOcean Drive\n");
    std::string weapons = "a\thash\tname\n";
    const char* kinds[] = {"Pistol", "Carbine Rifle", "Combat MG", "Pump Shotgun", "Micro SMG", "Heavy Sniper"};
    // The number at the end makes every name different while the six kinds repeat: i = 242 gives
    // 242 % 6 = 2, hence "Combat MG Mk 242" with hash 000100F2.
    for (int i = 0; i < kWeapons; ++i) weapons += fmt::format("x\t{:08X}\t{} Mk {}\n", 0x10000 + i, kinds[i % 6], i);
    (void)platform::writeFileAtomic(runtime / "items" / "weapons.tsv", weapons);
    // Reads the tables from disk, so both files have to be written by now.
    loadRuntimeDataFrom(runtime);
    Program& program = Program::current();
    program.setFolder(folder.path());
    loadConfig(folder.path());
    install(program);
    std::string peds;
    for (int i = 1; i <= kPeople; ++i) {
      if (!peds.empty()) peds += ',';
      peds += fmt::format(R"({{"id":"{}","x":{},"y":{},"z":0,"human":true,"male":true,"hp":180}})", entity(i), i % 60,
                          i % 40);
    }
    handleGameLine(R"({"t":"snap","player":{"x":0,"y":0,"z":0},"peds":[)" + peds + "]}");
    for (int i = 1; i <= kPeople; ++i)
      npcs::withNPC(entity(i), [i](npcs::NPC& n) {
        // Every third person is a lawyer, and every seventh has 25 in Bucked: person 21 gets both,
        // person 7 is a bartender with 25.
        n.Occupation = i % 3 ? "bartender" : "lawyer";
        n.Bucked = i % 7 ? 0 : 25;
      });
    for (int i = 1; i <= kPeople; ++i) (void)pocketCash(entity(i));  // the cache warm
  }
  // As a member it is created before the constructor body runs, which needs its path from the
  // first line on.
  test::TempFolder folder{"belongings-bench"};
};

Street& street() {
  // Built on the first call and then shared by both benchmarks, so the setup runs once, outside
  // their timed loops.
  static Street s;
  return s;
}

void BM_PocketCash100PeopleWarm(benchmark::State& state) {
  street();
  std::vector<std::string> ids;
  // The ids are made ahead so that building strings is not timed.
  for (int i = 1; i <= kPeople; ++i) ids.push_back(entity(i));
  for (auto _ : state) {
    std::int64_t total = 0;
    // One iteration covers all 100 people, so the reported time is for the whole crowd.
    for (const auto& id : ids) total += pocketCash(id);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_PocketCash100PeopleWarm)->Unit(benchmark::kMicrosecond);

void BM_IsWeaponWord300Names(benchmark::State& state) {
  street();
  // The second line holds a full table name, the entry for i = 242; the third has only the kind,
  // without the "Mk" and number that each table entry carries.
  const std::string texts[] = {
      "Here, take my old lighter and the keys to the boat, I won't be needing them tonight.",
      "Can you hold on to this Combat MG Mk 242 for me until we get back to the car?",
      "I heard the Heavy Sniper guys hang out by the pier after midnight, so stay away from there.",
  };
  bool any = false;
  // The xor makes every result count towards the final value, so no call can be dropped as unused.
  for (auto _ : state)
    for (const auto& text : texts) any ^= isWeaponWord(text);
  benchmark::DoNotOptimize(any);
  // An iteration checks three lines, so items per second counts single lines while the time is for
  // all three.
  state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_IsWeaponWord300Names)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::actions
