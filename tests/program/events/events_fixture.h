#pragma once
// Shared set-up of the event bus tests: a program of their own for each test (fresh bus, schema table,
// NPC store and detectors), a program folder with a configuration, the game data fixtures, and a manual
// clock that lives for the whole test program.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/events/install.h"
#include "program/gamedata/data.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "tests/support/build_paths.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"

namespace corvane::events::test {

inline const std::filesystem::path kFixtures = corvane::test::testsRoot() / "program" / "events" / "fixtures";
inline const std::filesystem::path kGameData = corvane::test::testsRoot() / "program" / "gamedata" / "fixtures";

using corvane::test::SnapPerson;
using corvane::test::SnapPlayer;
using corvane::test::SnapshotLine;
using corvane::test::testClock;

// 32 hexadecimal digits from a small number.
inline std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'E') + digits;
}

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&testClock());
    program_ = std::make_unique<Program>();
    setProgramFolder(folder_.path());
    loadConfig(folder_.path());
    updateConfig([](Config& c) { c.PlayerName = "Vic"; });
    loadChain();
    // The program's game data: the weapon and vehicle names and the place list.
    loadRuntimeDataFrom(kGameData / "gamedata" / "runtime");
    loadPlaces(kGameData / "locations.txt");
    install(*program_);
  }
  void TearDown() override { program_.reset(); }

  // Waits until the program's background pool and lanes have nothing queued or running.
  static bool backgroundIdle() {
    return corvane::test::waitUntil([] { return corvane::backgroundIdle(); });
  }

  // Every event queued on a stream so far, oldest first.
  static std::vector<Event> drain(EventStream& stream) {
    std::vector<Event> out;
    while (auto e = stream->tryPop()) out.push_back(**e);
    return out;
  }

  // Feeds one snapshot line through the snapshot reader.
  static void snap(const SnapshotLine& line) { handleGameLine(line.line()); }

  corvane::test::TempFolder folder_{"events"};
  std::unique_ptr<Program> program_;
};

}  // namespace corvane::events::test
