#pragma once
// Shared set-up of the memory tests: a program of their own for each test (stores, bus, points), a
// program folder with a configuration whose roles and embedding provider point at one model test
// server, a save chain, a manual clock for the whole test program, and helpers to add people and send
// snapshots.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program/ai/calllog.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/link/messages.h"
#include "program/memory/install.h"
#include "program/memory/memory_store.h"
#include "program/npcs/npcstore.h"
#include "tests/program/config/test_models.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"

namespace corvane::memory::test {

using corvane::test::testClock;

// 32 hexadecimal digits from a small number.
inline std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'B') + digits;
}

struct PersonSpec {
  std::string id;
  std::string name;
  int lines = 1;  // lines in the history
  bool following = false;
  bool persistent = false;
};

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&testClock());
    program_ = std::make_unique<Program>();
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    ai::initCallLog(folder / "logs");
    updateConfig([this](Config& c) {
      c.PlayerName = "Vic";
      // Friendships made persistent characters of people in the background; the tests that want it say so.
      c.PersistFriends = false;
      c.PersistFriendsOfContacts = false;
      c.Providers = {corvane::test::chatProvider("local-test", "Test models", server.url("/v1"), "sk-test-0123456789")};
      for (const char* name : {"default", "memory", "meta"})
        c.Roles[name] = corvane::test::modelRole("local-test", "test-model");
    });
    loadChain();
    install(*program_);
    hold_ = std::make_unique<DashboardHold>();
  }
  void TearDown() override {
    hold_.reset();
    program_.reset();
  }

  // A person of the NPC store, stored under its entity id.
  static void addPerson(const PersonSpec& spec) {
    auto npc = std::make_shared<npcs::NPC>();
    npc->Key = spec.id;
    npc->ID = spec.id;
    npc->UUID = spec.id;
    npc->Name = spec.name;
    npc->Following = spec.following;
    npc->Persistent = spec.persistent;
    for (int i = 0; i < spec.lines; ++i) npc->History.push_back({timeNow(), spec.name, "line " + std::to_string(i)});
    std::lock_guard lock(npcs::storeMutex());
    npcs::storeMaps().records[spec.id] = npc;
    npcs::storeMaps().ids[spec.id] = spec.id;
  }

  // A snapshot with the player at the origin and these people (id, x) on the x axis.
  static void world(const std::vector<std::pair<std::string, double>>& people) {
    corvane::test::SnapshotLine line;
    line.ms(1).player(corvane::test::SnapPlayer().id(std::string(kPlayerId)).at(0, 0, 0)).people();
    for (const auto& [id, x] : people) line.person(corvane::test::SnapPerson(id).at(x, 0, 0).human().hp(200));
    handleGameLine(line.line());
  }

  static std::size_t storedFor(const std::string& key) {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    auto it = store.table.find(key);
    return it == store.table.end() ? 0 : it->second.size();
  }

  static bool dirty() {
    std::lock_guard lock(memoryStore().mutex);
    return memoryStore().dirty;
  }

  corvane::test::TempFolder folder{"memory"};
  tools::ModelServer server;
  std::unique_ptr<Program> program_;
  std::unique_ptr<DashboardHold> hold_;
};

}  // namespace corvane::memory::test
