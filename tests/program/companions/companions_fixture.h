#pragma once
// The companions tests' set-up: a program of their own with the companions installed (and every area
// below them), the game link on a private pipe with the plug-in stand-in on the other end, and the
// installed package task, all on one manual clock. A test publishes hand-made snapshots through the
// stand-in, moves the clock a second at a time (one pass of the package task each) and reads the PKG and
// ACT lines the stand-in received.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::companions::test {

using namespace std::chrono_literals;

using corvane::test::testClock;

// 32 hexadecimal digits from a small number.
std::string entity(int n);

// One person of a hand-made snapshot.
struct Person {
  std::string id{};
  double x = 0, y = 0, z = 0;
  bool follower = false, guard = false;
  bool dead = false, combat = false, flee = false, shoot = false, aimg = false;
  bool veh = false, drv = false;
  std::string gix{}, vmk{};
  std::int64_t grp = 0;
  nlohmann::ordered_json more =
      nlohmann::ordered_json::object();  // further ped fields ({{"inpv", true}}), over the ones above
};

// A world picture: the player at (px, py, pz) and the people around.
struct Scene {
  std::vector<Person> people{};
  double px = 0, py = 0, pz = 0;
  bool playerCombat = false, playerShooting = false;
  bool playerVeh = false;
  int hour = -1, minute = 0;  // the game clock (19 December 2026); none below 0
  int wanted = 0;
  std::vector<std::pair<std::string, std::string>> buddies{};
  nlohmann::ordered_json playerMore = nlohmann::ordered_json::object();  // further player fields
  std::vector<corvane::test::SnapVehicle> vehs{};
};

// Everything written to the session log while it lives, by kind.
class SessionCapture {
 public:
  SessionCapture();
  ~SessionCapture();
  std::vector<std::string> of(std::string_view kind) const;

 private:
  mutable std::mutex mutex_;  // guards entries_
  std::vector<std::pair<std::string, std::string>> entries_;
};

class CompanionsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Installs the areas of the test program: the companions and every area below them.
  virtual void installProgram(Program& p);
  // Sends the scene as a snapshot through the stand-in and waits until every snapshot observer of the
  // program has seen it.
  void show(const Scene& scene);
  // Moves the clock one second and waits for the package task's pass and the background work it
  // started.
  void tick();
  // Shows the scene, then ticks, n times.
  void seconds(const Scene& scene, int n);
  // The PKG and ACT lines received since the last call (every command the program queued before the
  // call has arrived).
  std::vector<std::string> lines();
  // The same, only those that start with prefix.
  std::vector<std::string> lines(std::string_view prefix);
  // Runs one stand-in step; fails the test when it fails.
  void step(std::string_view line);
  // Waits until the background pool and lanes have nothing left to do but wait for the clock.
  void settle();

  corvane::test::TempFolder folder{"companions"};
  std::unique_ptr<Program> program;
  std::string pipe;
  std::ostringstream trace;
  std::unique_ptr<standin::Player> player;
  std::atomic<std::thread::id> packageTask{};
  std::atomic<std::int64_t> observed{0};  // the last snapshot every observer has seen
  std::size_t seen = 0;                   // commands of the stand-in already handed out
  int marks = 0;
  std::int64_t gameTimer = 100'000;
};

// A command line's tab-separated fields.
std::vector<std::string> fields(const std::string& line);

}  // namespace corvane::companions::test
