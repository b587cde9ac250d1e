/*
 * Runs an installed program in step with a test, where each wait ends on something the program has
 * done and not after a fixed pause. show() gives a snapshot its own game time and waits until the
 * last observer reports that number; tick() moves the manual clock and waits for the package task
 * to sleep on it again; lines() sends a numbered mark and reads up to it. SetUp() has to finish
 * first, since it provides the observer, the task's thread and the connection these waits rely on.
 * The observer and the task run on other threads, so what they report is held in atomics.
 */
#include "tests/program/companions/companions_fixture.h"

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/log.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/companions/install.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/link/link_server.h"
#include "program/link/snapshot.h"
#include "tests/program/link/link_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/wait.h"

namespace corvane::companions::test {

// Pads the number on the left with the letter A to 32 characters: entity(12) is thirty times A,
// then 12. Different numbers from 0 up give different ids.
std::string entity(int n) {
  std::string digits = std::to_string(n);
  return std::string(32 - digits.size(), 'A') + digits;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

SessionCapture::SessionCapture() {
  // The writer keeps a pointer to this object, so the destructor has to take it out again. Both
  // views are copied into strings because the text need not outlive the call, and the lock is
  // there for log lines written by the program's own threads.
  sessionLogWriter().set([this](std::string_view kind, std::string_view text) {
    std::lock_guard lock(mutex_);
    entries_.emplace_back(std::string(kind), std::string(text));
  });
}

SessionCapture::~SessionCapture() { sessionLogWriter().set(nullptr); }

std::vector<std::string> SessionCapture::of(std::string_view kind) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [k, text] : entries_)
    if (k == kind) out.push_back(text);
  return out;
}

namespace {

corvane::test::SnapPerson pedOf(const Person& p) {
  corvane::test::SnapPerson ped(p.id);
  ped.at(p.x, p.y, p.z).heading(0).model(1885233650).male().human().hp(200).dead(p.dead);
  ped.follower(p.follower).guard(p.guard).combat(p.combat).set("flee", p.flee).set("shoot", p.shoot);
  ped.set("aimg", p.aimg).inVehicle(p.veh).driving(p.drv).set("gix", p.gix).set("vmk", p.vmk).set("grp", p.grp);
  ped.set("mk", "0000abcd").relationship(0);
  for (const auto& [key, value] : p.more.items()) ped.set(key, value);
  return ped;
}

}  // namespace

void CompanionsTest::SetUp() {
  setClock(&testClock());
  program = std::make_unique<Program>();
  program->setFolder(folder.path());
  loadConfig(folder.path());
  // The game start's wipe would take the checks' people at random.
  updateConfig([](Config& c) { c.StartupNPCWipe = "off"; });
  loadChain();
  installProgram(*program);
  // After every observer of the program: a snapshot is taken in once this one has seen it.
  program->keep(snapshotPoints().observers.connect(
      [this](const SnapshotPtr&, const SnapshotPtr& current) {
        if (current) observed = current->MS;
      },
      1000));
  pipe = corvane::test::uniquePipeName();
  program->startTask("gameLink", [name = pipe](std::stop_token stop) { runGameLink(stop, name); });
  auto tasks = startupSteps().tasks.named("runPackages");
  ASSERT_EQ(tasks.size(), 1u);
  program->startTask("runPackages", [this, run = tasks[0].run](std::stop_token stop) {
    // Stored by the task's own thread before its loop starts: the waits in tick() and settle() ask
    // the clock about exactly this thread.
    packageTask = std::this_thread::get_id();
    run(stop);
  });
  player = std::make_unique<standin::Player>(pipe, trace);
  step("connect 30");
  step("hello pid=0");
  step("expect KEYS within 20000");  // the program serves this connection: what it queues now arrives
  // The task must already sleep on the clock before a test moves it. Otherwise the first second
  // could pass before the task began to wait, and that tick would bring no pass.
  ASSERT_TRUE(corvane::test::waitUntil([this] {
    auto id = packageTask.load();
    return id != std::thread::id{} && testClock().parked(id);
  }));
  lines();  // the start-up commands
}

void CompanionsTest::installProgram(Program& p) { install(p); }

void CompanionsTest::TearDown() {
  player.reset();
  program->stop();
  program.reset();
}

void CompanionsTest::step(std::string_view line) {
  auto done = player->step(line);
  ASSERT_TRUE(done) << line << ": " << done.error().message << "\n" << trace.str();
}

void CompanionsTest::show(const Scene& scene) {
  // A new number for each call, from 101000 up, makes even a repeated scene a new snapshot, and an
  // earlier one can't satisfy the wait below. The test clock doesn't move here.
  gameTimer += 1000;
  const std::int64_t ms = gameTimer;
  corvane::test::SnapPlayer player;
  player.id(standin::entityId(0, 1)).at(scene.px, scene.py, scene.pz).heading(0).hp(200).set("maxhp", 200);
  player.combat(scene.playerCombat).set("shooting", scene.playerShooting).wanted(scene.wanted);
  if (scene.playerVeh) player.inVehicle();
  for (const auto& [key, value] : scene.playerMore.items()) player.set(key, value);
  corvane::test::SnapshotLine line;
  line.ms(ms).gameTimer(ms).focused().player(player);
  if (scene.hour >= 0) line.clock(scene.hour, scene.minute, 6, 19, 11, 2026);
  line.people();
  for (const Person& p : scene.people) line.person(pedOf(p));
  line.vehicles();
  for (const auto& v : scene.vehs) line.vehicle(v);
  nlohmann::ordered_json buddies = nlohmann::ordered_json::array();
  for (const auto& [a, b] : scene.buddies) buddies.push_back({a, b});
  line.set("buddies", buddies);
  step("send " + line.line());
  ASSERT_TRUE(corvane::test::waitUntil([this, ms] { return observed.load() == ms; }))
      << "the snapshot " << ms << " was not taken in";
}

void CompanionsTest::tick() {
  const auto id = packageTask.load();
  // The second wakes the task, and its being asleep again means its pass is over. settle() must
  // come after that, because the pass itself may start background work.
  testClock().advance(1s);
  ASSERT_TRUE(corvane::test::waitUntil([id] { return testClock().parked(id); }));
  settle();
}

void CompanionsTest::seconds(const Scene& scene, int n) {
  for (int i = 0; i < n; ++i) {
    show(scene);
    tick();
  }
}

void CompanionsTest::settle() {
  // Background work that sleeps on the clock (a new follower's two-minute timer) waits for the test to
  // move the clock: quiet means nothing queued, and the package task and every running piece asleep on
  // it. Each is asked by its thread: a count of sleepers would let another of the program's sleepers
  // stand in for a piece still at work.
  const auto packages = packageTask.load();
  ASSERT_TRUE(corvane::test::waitUntil([packages] {
    return corvane::test::backgroundQuiet(Program::current(), testClock(), {packages});
  })) << corvane::test::describeBackground(Program::current(), testClock());
}

std::vector<std::string> CompanionsTest::lines() {
  std::vector<std::string> out;
  // The mark goes through the same queue as the commands, so once it arrives, everything queued
  // before it has arrived too. A failed wait is reported with EXPECT because ASSERT can't be used
  // in a function that returns a value.
  sendCmd({"MARK", std::to_string(++marks)});
  auto done = player->step("expect MARK within 20000");
  EXPECT_TRUE(done) << (done ? "" : done.error().message) << "\n" << trace.str();
  const auto& all = player->commands();
  for (; seen < all.size(); ++seen)
    if (all[seen].starts_with("PKG\t") || all[seen].starts_with("ACT\t")) out.push_back(all[seen]);
  return out;
}

// Lines with another prefix are used up as well: the call below has already moved past them, and a
// later lines() won't return them.
std::vector<std::string> CompanionsTest::lines(std::string_view prefix) {
  std::vector<std::string> out;
  for (auto& line : lines())
    if (line.starts_with(prefix)) out.push_back(std::move(line));
  return out;
}

}  // namespace corvane::companions::test
