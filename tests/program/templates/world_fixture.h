#pragma once
// A small world for the actor objects and the template function catalogue: a program of its own per
// test (fresh NPC store, registry, event ring and points), a configuration, the game data fixtures, a
// manual clock, and snapshots fed through the real snapshot reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/joaat.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/events/install.h"
#include "program/gamedata/data.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "program/templates/decorators.h"
#include "program/templates/install.h"
#include "tests/support/build_paths.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"

namespace corvane::templates::test {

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

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&testClock());
    program_ = std::make_unique<Program>();
    setProgramFolder(folder_.path());
    loadConfig(folder_.path());
    updateConfig([](Config& c) { c.PlayerName = "Vic"; });
    loadChain();
    loadRuntimeDataFrom(kGameData / "gamedata" / "runtime");
    loadPlaces(kGameData / "locations.txt");
    install(*program_);          // the catalogue and the NPC store
    events::install(*program_);  // the event ring
  }
  void TearDown() override { program_.reset(); }

  // Feeds one snapshot line through the snapshot reader.
  static void snap(const SnapshotLine& line) { handleGameLine(line.line()); }

  // Renders a template text with the installed functions; the error text is appended after " !! ".
  static std::string render(std::string_view text, const Map& variables = {}) {
    RenderResult r = renderString("test", text, variables);
    return r.ok() ? r.text : r.text + " !! " + r.error->message;
  }

  // Calls one function by name.
  static Value call(std::string_view name, List arguments = {}) {
    return callDecorator(name, std::move(arguments)).value;
  }

  corvane::test::TempFolder folder_{"catalogue"};
  std::unique_ptr<Program> program_;
};

// The compact JSON of a value: kinds show (5 against 5.0 against "5"), none is null.
inline std::string json(const Value& v) {
  std::string out;
  appendJson(out, v);
  return out;
}

inline Value S(std::string s) { return Value::string(std::move(s)); }
inline Value I(std::int64_t i) { return Value::integer(i); }

}  // namespace corvane::templates::test
