#pragma once
// Shared set-up of the senses tests: a program of their own with the senses installed (and so every area
// below them), a manual clock for the whole test program, a configuration in a folder of their own, the
// senses' game data fixtures, snapshots through the real reader and the bus's event stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/gamedata/data.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/messages.h"
#include "program/senses/extras.h"
#include "program/senses/install.h"
#include "tests/support/background_view.h"
#include "tests/support/build_paths.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"

namespace corvane::senses::test {

inline const std::filesystem::path kFixtures = corvane::test::testsRoot() / "program" / "senses" / "fixtures";

using corvane::test::SnapPerson;
using corvane::test::SnapPlayer;
using corvane::test::SnapshotLine;
using corvane::test::SnapVehicle;
using corvane::test::testClock;

// 32 hexadecimal digits from a small number.
inline std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'A') + digits;
}

// The session log's lines of one kind while it lives.
class SessionLines {
 public:
  explicit SessionLines(std::string kind) : kind_(std::move(kind)) {
    sessionLogWriter().set([this](std::string_view kind, std::string_view text) {
      std::lock_guard lock(mutex_);
      if (kind == kind_) lines_.emplace_back(text);
    });
  }
  ~SessionLines() { sessionLogWriter().set(nullptr); }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  const std::string kind_;
  mutable std::mutex mutex_;  // guards lines_
  std::vector<std::string> lines_;
};

class SensesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&testClock());
    program_ = std::make_unique<Program>();
    setProgramFolder(folder_.path());
    loadConfig(folder_.path());
    updateConfig([](Config& c) {
      c.PlayerName = "Vic";
      c.MaxRecentSpeech = 0;  // the tests take every turn they queue
      // The turns counted are the senses' own: witnesses and the narrator answer big events elsewhere.
      c.WitnessReactions = false;
      c.Narration = false;
    });
    loadChain();
    loadRuntimeDataFrom(runtimeFolder());
    loadRuntimeExtrasFrom(runtimeFolder());
    install(*program_);
    stream_.emplace(events::subscribeEvents());
  }
  void TearDown() override {
    stream_.reset();
    program_.reset();
  }

  // The runtime game data: streets, districts, vehicles, weapons, radio stations and spots (some of them
  // near the map's origin, which the runtime data adds to the place list).
  virtual std::filesystem::path runtimeFolder() const { return kFixtures / "runtime"; }

  // Writes a place list ("id|x|y|z|region|district|category|flags|name|area" lines) and loads it.
  void usePlaces(const std::string& lines) {
    auto path = folder_.path() / "locations.txt";
    std::ofstream(path) << lines;
    ASSERT_TRUE(loadPlaces(path));
  }

  // Feeds one snapshot line through the snapshot reader.
  static void snap(const SnapshotLine& line) { handleGameLine(line.line()); }

  // Waits until the background pool and lanes have nothing queued or running.
  static bool backgroundIdle() {
    return corvane::test::waitUntil([] { return corvane::backgroundIdle(); });
  }

  // Every event dispatched since the last call, oldest first.
  std::vector<events::Event> events() {
    std::vector<events::Event> out;
    while (auto e = (*stream_)->tryPop()) out.push_back(**e);
    return out;
  }
  // The kinds of those events.
  std::vector<std::string> kinds() {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.Kind);
    return out;
  }

  // The speech turns waiting in the real turn queue, most urgent first, as "priority key text".
  static std::vector<std::string> turns() {
    std::vector<std::string> out;
    while (auto r = dialogue::nextTurn()) out.push_back(std::to_string(r->prio) + " " + r->key + " " + r->text);
    return out;
  }

  corvane::test::TempFolder folder_{"senses"};
  std::unique_ptr<Program> program_;
  std::optional<events::EventStream> stream_;
};

// The same with the runtime data's streets, districts, vehicles and weapons only, so that the place list
// is the test's own.
class PlacesTest : public SensesTest {
 protected:
  std::filesystem::path runtimeFolder() const override { return kFixtures / "runtime-plain"; }
};

}  // namespace corvane::senses::test
