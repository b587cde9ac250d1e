#pragma once
// The people tests' set-up: the NPC store on the real game link, with a raw client playing the
// plug-in (it says hello, sends snapshots, reads the commands and answers requests).
#include <string>
#include <vector>

#include "program/chains/chains.h"
#include "program/link/commands.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/npcs/npc_fixture.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/wait.h"

namespace corvane::npcs::test {

// One person of a snapshot, as the plug-in writes it.
struct SnapPed {
  std::string id;
  double x = 0, y = 0, z = 0;
  std::string mk = "0000abcd";
  bool prot = false;
  std::int64_t pc = 0;
  bool follower = false;
  bool veh = false;
  bool dead = false;
};

class PeopleTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    loadChain();
    ASSERT_TRUE(client.connect(link.pipe()));
    client.send(R"({"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0})"
                "\n");
    ASSERT_TRUE(client.awaitServed());
  }

  // Hands the store a snapshot with the player at (px, py, 0), heading 0, and these people.
  void snapshot(const std::vector<SnapPed>& peds, double px = 0, double py = 0) {
    corvane::test::SnapshotLine line;
    line.gameTimer(++gameTimer).focused().player(corvane::test::SnapPlayer().at(px, py, 0).heading(0)).people();
    for (const auto& p : peds)
      line.person(corvane::test::SnapPerson(p.id)
                      .at(p.x, p.y, p.z)
                      .human()
                      .model(1885233650)
                      .hp(200)
                      .set("mk", p.mk)
                      .set("prot", p.prot)
                      .set("pc", p.pc)
                      .follower(p.follower)
                      .inVehicle(p.veh)
                      .dead(p.dead));
    lastPeds = peds;
    handleGameLine(line.line());
  }

  // Moves the injected clock on in steps of 250 ms while the game keeps playing (a snapshot each step,
  // with the people of the last one).
  void play(std::chrono::milliseconds total) {
    for (auto done = std::chrono::milliseconds(0); done < total; done += std::chrono::milliseconds(250)) {
      testClock().advance(std::chrono::milliseconds(250));
      snapshot(lastPeds);
    }
  }

  // The command lines sent since the last call.
  std::vector<std::string> sent() {
    sendCmd({"MARK", "end"});
    std::vector<std::string> lines;
    while (auto line = client.nextLine()) {
      if (*line == "MARK\tend") break;
      lines.push_back(*line);
    }
    return lines;
  }

  // Waits for the next command line that starts with word and returns it (empty when none came).
  std::string awaitCommand(std::string_view word) {
    while (auto line = client.nextLine(std::chrono::seconds(10)))
      if (line->starts_with(word)) return *line;
    return {};
  }

  // The request id (second field) of a command line.
  static std::string requestOf(const std::string& line) {
    auto first = line.find('\t');
    auto second = line.find('\t', first + 1);
    return line.substr(first + 1, second - first - 1);
  }

  void answer(std::string_view type, const std::string& req, std::string_view fields) {
    client.send(R"({"t":")" + std::string(type) + R"(","req":")" + req + "\"" +
                (fields.empty() ? "" : "," + std::string(fields)) + "}\n");
  }

  std::vector<SnapPed> lastPeds;
  std::int64_t gameTimer = 0;
  corvane::test::LinkHarness link;
  corvane::test::RawClient client;
};

}  // namespace corvane::npcs::test
