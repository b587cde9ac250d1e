#pragma once
// The voice tests that go through the game link: the voices fixture with the pipe served and the plug-in
// stand-in connected, snapshots of people around the player on the manual clock, and the commands the
// stand-in received.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "program/link/link_server.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/voices/sampler.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/voices/voices_fixture.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/wait.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::voices::test {

class GameLinkVoices : public VoicesTest {
 protected:
  void SetUp() override {
    VoicesTest::SetUp();
    pipe = corvane::test::uniquePipeName();
    program.startTask("gameLink", [name = pipe](std::stop_token stop) { runGameLink(stop, name); });
    player = std::make_unique<standin::Player>(pipe, trace);
    step("connect 30");
    step("hello pid=0");
    step("expect KEYS within 20000");
  }
  void TearDown() override {
    player.reset();
    VoicesTest::TearDown();
  }
  void step(std::string_view line) {
    auto done = player->step(line);
    ASSERT_TRUE(done) << line << ": " << done.error().message << "\n" << trace.str();
  }
  std::string id(int n) { return standin::entityId(1, n); }
  // A snapshot with people 1..count around the player (person far away at 40 m), after advancing the clock.
  void show(Duration later, int count = 4, bool farFifth = true) {
    advance(later);
    gameTimer += std::chrono::duration_cast<std::chrono::milliseconds>(later).count() + 1;
    auto person = [](const std::string& entity, double x, double y) {
      return corvane::test::SnapPerson(entity)
          .at(x, y, 0)
          .heading(0)
          .model(1885233650)
          .male()
          .human()
          .hp(200)
          .dead(false)
          .relationship(0);
    };
    corvane::test::SnapshotLine line;
    line.ms(gameTimer)
        .gameTimer(gameTimer)
        .focused()
        .player(
            corvane::test::SnapPlayer().id(standin::entityId(0, 1)).at(0, 0, 0).heading(0).hp(200).set("maxhp", 200))
        .people()
        .vehicles();
    for (int n = 1; n <= count; ++n) line.person(person(id(n), n, 1));
    if (farFifth) line.person(person(id(9), 40, 0));
    step("send " + line.line());
    ASSERT_TRUE(corvane::test::waitUntil([&] { return currentWorld() && currentWorld()->MS == gameTimer; }));
  }
  // The game voice follows the record's UUID: the same UUID gives person n the voice of person m.
  void sameVoice(int n, int m) {
    npcs::getNPC(id(n));
    const std::string uuid = npcs::getNPC(id(m)) ? npcs::npcSnapshot(id(m)).UUID : std::string();
    npcs::withNPC(id(n), [&](npcs::NPC& npc) {
      npc.UUID = uuid;
      npcs::ensureIdentity(npc);
    });
    ASSERT_EQ(npcs::npcSnapshot(id(n)).GameVoice, npcs::npcSnapshot(id(m)).GameVoice);
  }
  std::string hashOf(int n) {
    npcs::getNPC(id(n));
    return npcs::voiceHash(npcs::npcSnapshot(id(n)).GameVoice);
  }
  bool ask(int n) {
    npcs::getNPC(id(n));
    return requestSample(id(n), npcs::npcSnapshot(id(n)));
  }
  int samplesSent() {
    step("wait 300");
    int sent = 0;
    for (const auto& c : player->commands()) sent += c.starts_with("SAMPLE\t");
    return sent;
  }

  std::string pipe;
  std::ostringstream trace;
  std::unique_ptr<standin::Player> player;
  long long gameTimer = 100000;
};

}  // namespace corvane::voices::test
