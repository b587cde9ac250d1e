#pragma once
// Shared set-up of the NPC store tests: a program folder of their own, a configuration loaded from it,
// a manual clock that lives for the whole test program, and an empty store.
#include <gtest/gtest.h>

#include "common/joaat.h"
#include "program/base/clock.h"
#include "program/config/config.h"
#include "program/base/startup.h"
#include "program/npcs/install.h"
#include "program/npcs/npc.h"
#include "program/npcs/npcstore.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"

namespace corvane::npcs::test {

using corvane::test::testClock;

inline void resetStore() {
  StoreMaps old;
  std::lock_guard lock(storeMutex());
  std::swap(old, storeMaps());
}

inline PedFacts person(std::string id, std::int64_t model = 1885233650, bool male = true, std::uint32_t group = 0,
                       std::int64_t pc = 0) {
  PedFacts p;
  p.ID = std::move(id);
  p.Model = model;
  p.Male = male;
  p.Human = true;
  p.Grp = group;
  p.PC = pc;
  return p;
}

// 32 hexadecimal digits from a small number.
inline std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'A') + digits;
}

inline std::size_t recordCount() {
  std::lock_guard lock(storeMutex());
  return storeMaps().records.size();
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install(Program::current());
    setClock(&testClock());
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    resetStore();
  }
  void TearDown() override { resetStore(); }

  corvane::test::TempFolder folder{"npcs"};
};

}  // namespace corvane::npcs::test
