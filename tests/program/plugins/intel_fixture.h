#pragma once
// The Intel plug-in's set-up: the plug-ins' program with the game link to the plug-in stand-in (which
// sees every command the program sends), the speech turn queue, the model test server as the dialogue
// role, and a world of people fed through the snapshot reader on the manual clock.
#include <sstream>

#include "program/actions/action_registry.h"
#include "program/dialogue/turns.h"
#include "program/link/commands.h"
#include "program/link/link_server.h"
#include "program/plugins/plugin_intel.h"
#include "tests/program/config/test_models.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/plugins/plugins_fixture.h"
#include "tools/model-server/model_server.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::plugins::test {

// One person of a fed snapshot.
struct Body {
  int n = 0;
  double x = 0, y = 0, z = 0;
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();  // more fields: {{"veh", true}}
};

class IntelTest : public PluginsTest {
 protected:
  void SetUp() override {
    PluginsTest::SetUp();
    inReset();
    server_.setScript({{"rules", {{{"api", "chat"}, {"reply", "Alright."}}}}});
    updateConfig([&](Config& c) {
      c.Providers = {corvane::test::chatProvider("local", "Local", server_.url("/v1"), "sk-test-0123456789")};
      c.Roles = {{"default", corvane::test::modelRole("local", "chat-model")}};
      // The start wipe runs in the background after hello and would forget the people a test sets up.
      c.StartupNPCWipe = "off";
    });
    switchPlugin("intel", true, Json{{"director", false}});
    pipe_ = corvane::test::uniquePipeName();
    program_->startTask("gameLink", [name = pipe_](std::stop_token stop) { runGameLink(stop, name); });
    program_->startTask("runTurns", dialogue::runTurns);
    player_ = std::make_unique<standin::Player>(pipe_, trace_);
    step("connect 30");
    step("hello pid=0");
    step("expect KEYS within 20000");
  }
  void TearDown() override {
    player_.reset();
    PluginsTest::TearDown();
  }
  void step(const std::string& line) {
    auto done = player_->step(line);
    ASSERT_TRUE(done) << line << ": " << (done ? "" : done.error().message) << "\n" << trace_.str();
  }
  // Feeds a snapshot with these people; the player stands at the origin unless given.
  static std::string& lastWorld() {
    static std::string line;
    return line;
  }
  // The clock moves on in steps of at most a second, the game sending its picture at each, so that tasks
  // of the program waking on the way find the game playing.
  static void pass(Duration d) {
    for (Duration done{}; done < d;) {
      const Duration s = std::min<Duration>(d - done, std::chrono::seconds(1));
      testClock().advance(s);
      done += s;
      handleGameLine(lastWorld());
    }
  }
  // playerExtra: more fields of the player (none when null).
  static void world(const std::vector<Body>& people, const nlohmann::ordered_json& playerExtra = {}) {
    SnapPlayer player;
    player.id(std::string(kPlayerId)).at(0, 0, 0).male();
    for (const auto& [key, value] : playerExtra.items()) player.set(key, value);
    SnapshotLine line;
    line.ms(1000).focused().player(player).people();
    for (const Body& b : people) {
      SnapPerson person(entity(b.n));
      person.human().at(b.x, b.y, b.z);
      for (const auto& [key, value] : b.extra.items()) person.set(key, value);
      line.person(person);
    }
    lastWorld() = line.line();
    handleGameLine(lastWorld());
  }
  // A person with a record under a fixed name.
  static std::string named(int n, const std::string& name) {
    const std::string id = entity(n);
    npcs::getNPC(id);
    npcs::withNPC(id, [&](npcs::NPC& npc) {
      npc.Name = npc.First = name;
      npc.Middle.clear();
      npc.Last = "Vance";
      npc.KeepFirst = true;
    });
    return id;
  }
  // Every command sent so far has reached the stand-in: a mark sent after them has come.
  void flush() {
    const std::string mark = "m" + std::to_string(++marks_);
    sendCmd({"MARK", mark});
    step("expect MARK " + mark + " within 20000");
  }
  // The ACT lines for the person with that verb received so far (after a flush): their argument field.
  std::vector<std::string> acts(std::string_view verb, const std::string& id) {
    flush();
    std::vector<std::string> out;
    const std::string head = fmt::format("ACT\t{}\t{}\t", verb, id);
    for (const auto& line : player_->commands())
      if (line.starts_with(head)) out.push_back(line.substr(line.rfind('\t') + 1));
    return out;
  }
  // Runs an action of the registry for the person, as the action runner does.
  static std::string runAction(const std::string& name, const std::string& id, actions::Params params) {
    auto action = actions::actionByName(name);
    if (!action || !action->run) return "<no action " + name + ">";
    return action->run(currentWorld(), npcs::npcSnapshot(id), params);
  }
  static IntelTask taskOf(std::int64_t id) {
    for (const auto& t : inTasksCopy())
      if (t.ID == id) return t;
    return {};
  }
  // A chat request to the model whose messages hold the text has come (the player's name is left out of
  // the texts checked: a prompt names the player only to those who know the name). The speech turns' waits run on
  // the manual clock, so it moves on meanwhile.
  bool modelAsked(const std::string& text) {
    return corvane::test::waitUntil([&] {
      pass(std::chrono::milliseconds(100));
      for (const auto& r : server_.requests())
        if (r.api == "chat" && r.body.find(text) != std::string::npos) return true;
      return false;
    });
  }
  static bool remembers(const std::string& id, const std::string& part) {
    for (const auto& m : npcs::npcSnapshot(id).Memories)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }
  static bool logHas(const std::string& part) {
    for (const auto& line : inLogCopy())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  tools::ModelServer server_;
  std::string pipe_;
  std::ostringstream trace_;
  std::unique_ptr<standin::Player> player_;
  int marks_ = 0;
};

}  // namespace corvane::plugins::test
