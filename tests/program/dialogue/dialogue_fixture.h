#pragma once
// Shared set-up of the dialogue tests: a program of their own (fresh queue and stores), a manual clock
// for the whole test program, a seeded random source, a configuration loaded from a folder of their own,
// and snapshots published as the game link publishes them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/config/config.h"
#include "program/dialogue/install.h"
#include "program/link/snapshot.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"

namespace corvane::dialogue::test {

using namespace std::chrono_literals;

using corvane::test::testClock;

inline std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'C') + digits;
}

struct Someone {
  std::string id;
  double x = 0, y = 0, z = 0, h = 0;
  bool dead = false, down = false;
  bool follower = false, guard = false;
  bool veh = false, inpv = false;
  std::int64_t grp = 0;
  bool combat = false;
};

// A snapshot with the player at (px, py, pz) and these people, published as the link does it.
inline void publish(const std::vector<Someone>& people, double px = 0, double py = 0, double pz = 0, bool conv = false,
                    bool playerVeh = false) {
  static std::int64_t gt = 1000;
  gt += 250;
  corvane::test::SnapshotLine line;
  line.ms(gt)
      .gameTimer(gt)
      .focused()
      .player(corvane::test::SnapPlayer().at(px, py, pz).set("conv", conv).inVehicle(playerVeh))
      .camera(0, -3, 1)
      .people();
  for (const auto& p : people)
    line.person(corvane::test::SnapPerson(p.id)
                    .at(p.x, p.y, p.z)
                    .heading(p.h)
                    .human()
                    .hp(150)
                    .dead(p.dead)
                    .set("ds", p.down ? 4 : 0)
                    .follower(p.follower)
                    .guard(p.guard)
                    .inVehicle(p.veh)
                    .set("inpv", p.inpv)
                    .set("grp", p.grp)
                    .combat(p.combat));
  ASSERT_TRUE(acceptSnapshot(parseJsonLine(line.line())));
}

// Everything written to the session log while it lives.
class SessionCapture {
 public:
  SessionCapture() {
    sessionLogWriter().set([this](std::string_view kind, std::string_view text) {
      std::lock_guard lock(mutex_);
      entries_.emplace_back(std::string(kind), std::string(text));
    });
  }
  ~SessionCapture() { sessionLogWriter().set(nullptr); }
  std::vector<std::string> of(std::string_view kind) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, t] : entries_)
      if (k == kind) out.push_back(t);
    return out;
  }

 private:
  mutable std::mutex mutex_;  // guards entries_
  std::vector<std::pair<std::string, std::string>> entries_;
};

class DialogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&testClock());
    setRandom(&random);
    program.setFolder(folder.path());
    loadConfig(folder.path());
    install(program);
  }
  void TearDown() override {
    program.stop();
    setRandom(nullptr);
  }

  Program program;  // this test's: a fresh queue, fresh stores
  corvane::test::TempFolder folder{"dialogue"};
  SeededRandom random{7};
};

}  // namespace corvane::dialogue::test
