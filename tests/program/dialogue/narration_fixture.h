#pragma once
// Shared by the tests of narration, ambient talk, awareness and the Game Master: the model dialogue
// fixture with snapshots of any shape published as the link publishes them, the game link marked up,
// the queued turns as the turn queue shows them, the events of the bus, and the commands the program
// queues for the plug-in read from the real pipe.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program/base/hub.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/game_state.h"
#include "program/link/link_server.h"
#include "tests/program/dialogue/model_fixture.h"
#include "tests/program/link/link_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/build_paths.h"
#include "tests/support/snapshot_builder.h"

namespace corvane::dialogue::test {

// A person of a snapshot: human, healthy, at (x, y, 0).
inline corvane::test::SnapPerson person(const std::string& id, double x, double y) {
  return corvane::test::SnapPerson(id).at(x, y, 0).human().hp(150);
}
// A vehicle of a snapshot at (x, y, 0) going at speed m/s.
inline corvane::test::SnapVehicle car(const std::string& id, double x, double y, double speed) {
  return corvane::test::SnapVehicle(id).at(x, y, 0).set("sp", speed);
}

class NarrationTest : public ModelDialogueTest {
 protected:
  void SetUp() override {
    ModelDialogueTest::SetUp();
    loadRuntimeDataFrom(corvane::test::testsRoot() / "program" / "gamedata" / "fixtures" / "gamedata" / "runtime");
    markHello(1, 1);
  }

  // Publishes a snapshot with these people and vehicles, the player at (0, 0, 0) with player's fields
  // over these; the game's timer moves on with each, so the game counts as playing.
  void world(const std::vector<corvane::test::SnapPerson>& peds,
             const std::vector<corvane::test::SnapVehicle>& vehs = {}, const corvane::test::SnapPlayer& player = {}) {
    gt_ += 250;
    corvane::test::SnapPlayer p = corvane::test::SnapPlayer().at(0, 0, 0);
    for (const auto& [key, value] : player.fields.items()) p.set(key, value);
    corvane::test::SnapshotLine line;
    line.ms(gt_).gameTimer(gt_).focused().player(p).camera(0, -3, 1).people().vehicles();
    for (const auto& p : peds) line.person(p);
    for (const auto& v : vehs) line.vehicle(v);
    ASSERT_TRUE(acceptSnapshot(parseJsonLine(line.line())));
  }

  // The waiting turns' texts, in the queue's order ("P3-reaction: text").
  static std::vector<std::string> waiting() {
    std::vector<std::string> out;
    Json status = turnsStatus();
    if (status["waiting"].is_null()) return out;
    for (const auto& w : status["waiting"])
      out.push_back(w["priority"].get<std::string>() + ": " + w["text"].get<std::string>());
    return out;
  }

  // The feed items of a kind, "who: text".
  static std::vector<std::string> feed(std::string_view kind) {
    std::vector<std::string> out;
    for (const auto& item : feedSnapshot())
      if (item.Kind == kind) out.push_back(item.Who + ": " + item.Text);
    return out;
  }

  // The chat requests whose messages contain text.
  std::vector<tools::Json> chatsWith(std::string_view text) const {
    std::vector<tools::Json> out;
    for (const auto& r : server.requests()) {
      if (r.api != "chat") continue;
      tools::Json body = r.json();
      if (body.dump().find(text) != std::string::npos) out.push_back(body);
    }
    return out;
  }

  std::int64_t gt_ = 1000;
};

// The commands the program queues for the plug-in, read from the program's own pipe by a raw client.
class PipeCommands {
 public:
  explicit PipeCommands(Program& program) : pipe_(corvane::test::uniquePipeName()) {
    program.startTask("runGameLink", [name = pipe_](std::stop_token stop) { runGameLink(stop, name); });
    served_ = client_.connect(pipe_) && client_.awaitServed();
  }
  bool served() const { return served_; }
  // Every command queued since the last call (at least those queued before it), in order.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    client_.readQueued(std::chrono::milliseconds(20), [&](const std::string& line) { out.push_back(line); });
    return out;
  }

 private:
  std::string pipe_;
  corvane::test::RawClient client_;
  bool served_ = false;
};

}  // namespace corvane::dialogue::test
