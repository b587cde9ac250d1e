#pragma once
// A running simulated game with the real plug-in linked to a test's pipe server: lines sent and waited
// for (a LOG mark that the plug-in logs once it took them), snapshots waited for, and the sim clock run on.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"

namespace corvane::test {

inline std::string idText(const link::EntityId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                static_cast<unsigned long long>(id.second));
  return text;
}

struct LinkedGame {
  // The world replaces the standard one before the first snapshot has been waited for; a simulated
  // process (its environment block) lets the plug-in find the game image.
  explicit LinkedGame(simhost::World world = simhost::World::standard(), std::uintptr_t environmentBlock = 0) {
    host = startPlugin(folder);
    host->world() = std::move(world);
    if (environmentBlock) host->setEnvironmentBlock(environmentBlock);
    snapshots(1);
  }
  // Sends the lines and runs frames until the plug-in has handled them.
  void send(const std::vector<std::string>& lines) {
    std::string mark = "mark " + std::to_string(++marks);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    server.send(text + "LOG\t" + mark + "\n");
    ASSERT_TRUE(runFramesUntil(*host, [&] { return host->logCount(mark) == 1; }));
  }
  void snapshots(std::size_t count) {
    std::size_t want = server.linesOfType("snap").size() + count;
    ASSERT_TRUE(runFramesUntil(*host, [&] { return server.linesOfType("snap").size() >= want; }));
  }
  void runFor(std::uint64_t ms) {
    std::uint64_t until = simhost::SimHost::now() + ms;
    ASSERT_TRUE(runFramesUntil(*host, [&] { return simhost::SimHost::now() >= until; }));
  }
  simhost::Person& person(int i) { return host->world().people[static_cast<std::size_t>(i)]; }
  std::string id(int i) { return idText(person(i).id); }

  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  std::unique_ptr<simhost::SimHost> host;
  int marks = 0;
};

}  // namespace corvane::test
