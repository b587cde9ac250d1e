#pragma once
// Shared set-up of the persona tests: a program of their own (fresh store, caches and tables), a manual
// clock for the whole test program, a configuration loaded from a folder of their own, a few places and
// scenario names, and snapshots published as the link publishes them.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/config/config.h"
#include "program/gamedata/data.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/persona/install.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"

namespace corvane::persona::test {

using corvane::test::testClock;

// 32 hexadecimal digits from a small number.
inline std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'D') + digits;
}

inline Place place(std::string name, std::string category, double x, double y, std::string district = "") {
  Place p;
  p.Name = std::move(name);
  p.Category = std::move(category);
  p.X = x;
  p.Y = y;
  p.District = std::move(district);
  return p;
}

// Scenario hashes the tests use, with the names the runtime table gives them.
inline constexpr std::uint32_t kSmoking = 0xA1, kDancing = 0xA2, kSleeping = 0xA3, kClipboard = 0xA4,
                               kUnknownScenario = 0xEE;

class PersonaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&testClock());
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    install(program);
    std::filesystem::create_directories(folder / "runtime");
    std::ofstream(folder / "runtime" / "scenarios.tsv")
        << "hash\tname\nA1\tWORLD_HUMAN_SMOKING\nA2\tWORLD_HUMAN_PARTYING_DANCE\nA3\tWORLD_HUMAN_BUM_SLUMPED_SLEEP\n"
           "A4\tWORLD_HUMAN_CLIPBOARD\n";
    loadRuntimeDataFrom(folder / "runtime");
  }
  void TearDown() override { setClock(nullptr); }

  // Adds a person to the real store as the snapshot observation does.
  void see(npcs::PedFacts ped) { npcs::observePeople(std::vector<npcs::PedFacts>{std::move(ped)}, timeNow()); }

  Program program;
  corvane::test::TempFolder folder{"persona"};
};

inline npcs::PedFacts facts(std::string id, bool male = true, std::string mk = "") {
  npcs::PedFacts p;
  p.ID = std::move(id);
  p.Model = 1;
  p.Male = male;
  p.Human = true;
  p.MK = std::move(mk);
  return p;
}

inline Ped ped(std::string id, double x = 0, double y = 0) {
  Ped p;
  p.ID = std::move(id);
  p.X = x;
  p.Y = y;
  p.Human = true;
  return p;
}

// Publishes a snapshot with the player at the origin and these people.
inline SnapshotPtr publishWorld(std::vector<Ped> peds, std::vector<VehInfo> vehs = {}) {
  auto s = std::make_shared<Snapshot>();
  s->Peds = std::move(peds);
  s->Vehs = std::move(vehs);
  return publishSnapshot(s);
}

}  // namespace corvane::persona::test
