#pragma once
// One game for the companions' tests: the real plug-in in the simulated game with the pipe's other end,
// ACT and the other commands written as the program's sendCmd writes them, and a world of its own.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugin/host/frame.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"

namespace corvane::test::companions {

using link::EntityId;
using simhost::Person;
using simhost::Position;
using simhost::SimHost;

constexpr std::uint64_t kWalkTo = 0xE2890029CD45BC3Aull, kGoToPerson = 0x42DF04CF8F2D2B40ull,
                        kNudge = 0xBCAEED0E7626033Dull, kFace = 0xEEACAC53A52DC2BFull,
                        kFollowFormation = 0x1FBF2ED19E1C9F48ull;

inline std::string idText(const EntityId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                static_cast<unsigned long long>(id.second));
  return text;
}

inline float wordFloat(std::uint64_t word, int half) {
  auto bits = static_cast<std::uint32_t>(word >> (32 * half));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

inline bool isPerson(const simhost::NativeRecord& r, const EntityId& id) {
  return r.arguments.size() >= 2 && r.arguments[0] == id.first && r.arguments[1] == id.second;
}

// One game with the plug-in, the pipe's other end and a world of its own: the player at 100, 200, 30
// facing north (+y) and walking on the spot (1.5 m/s: neither resting nor settled), nobody else.
class Game {
 public:
  Game() {
    simhost::World& w = world();
    w.people.clear();
    w.vehicles.clear();
    w.player.heading = 0;
    w.player.speed = 1.5f;
    ready = runFramesUntil(*host, [&] { return server.connected() && driver->gameReady; });
  }
  simhost::World& world() { return host->world(); }
  Person& person(const EntityId& id) { return *world().findPerson(id); }
  EntityId add(Position at, bool stuck = false) {
    EntityId id = world().addPerson(at);
    person(id).stuck = stuck;
    return id;
  }
  // Sends the commands and runs frames until the plug-in has taken them all.
  void send(const std::vector<Command>& commands) {
    std::string mark = "mark " + std::to_string(++marks);
    for (const Command& c : commands) server.send(commandLine(c) + "\n");
    server.send(commandLine({"LOG", mark}) + "\n");
    EXPECT_TRUE(runFramesUntil(*host, [&] { return host->logCount(mark) == 1; }));
  }
  void act(const std::string& verb, const EntityId& person, const std::string& argument = "") {
    send({cmd::actWord(verb, idText(person), "", argument)});
  }
  void form(int shape, std::int64_t catchUp = 75) {
    cmd::Formation f;
    f.Shape = shape;
    f.Fight = true;
    f.CatchUpM = catchUp;
    send({cmd::form(f)});
  }
  // Runs frames until the clock has moved ms on.
  void runFor(std::uint64_t ms) {
    std::uint64_t from = SimHost::now();
    ASSERT_TRUE(runFramesUntil(*host, [&] { return SimHost::now() - from >= ms; }));
  }
  bool until(const std::function<bool()>& condition) { return runFramesUntil(*host, condition); }
  // The calls of hash for the person from call number first on.
  std::vector<simhost::NativeRecord> callsFor(std::uint64_t hash, const EntityId& id, std::size_t first = 0) {
    std::vector<simhost::NativeRecord> out;
    for (auto& r : host->calls(first, host->totalCalls()))
      if (r.hash == hash && isPerson(r, id)) out.push_back(r);
    return out;
  }

  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  std::unique_ptr<SimHost> host = startPlugin(folder);
  const plugin::DriverState* driver = host->function<const plugin::DriverState* (*)()>("corvaneDriverState")();
  bool ready = false;
  int marks = 0;
};

// Runs until a two-second pass has marked the companions free to follow and a follow pass has served them.
inline void untilFollowing(Game& g) {
  std::uint64_t upkeep = g.driver->nextUpkeepAt;
  ASSERT_TRUE(g.until([&] { return SimHost::now() > upkeep + 500; }));
}

}  // namespace corvane::test::companions
