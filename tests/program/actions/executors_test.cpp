// The executors of file-defined actions: a game action's ACT line and target, an http action's post to a
// callback on this PC (the model test server stands in for a mod's server), and the addresses allowed.
#include <filesystem>

#include "platform/files.h"
#include "program/actions/executors.h"
#include "program/actions/run_action.h"
#include "program/npcs/npcstore.h"
#include "tests/program/actions/actions_fixture.h"
#include "tools/model-server/model_server.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

namespace fs = std::filesystem;

TEST(Callbacks, OnlyAddressesOnThisPC) {
  const std::pair<std::string_view, bool> cases[] = {
      {"http://127.0.0.1:8000/hook", true},
      {"http://127.5.6.7/hook", true},
      {"HTTP://LOCALHOST:9/x", true},
      {"https://localhost/x", true},
      {"http://[::1]:8080/x", true},
      {"http://[::1]", true},
      {"http://localhost", true},
      {"http://example.com/hook", false},
      {"http://128.0.0.1/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://127.0.0/", false},
      {"http://127.0.0.256/", false},
      {"http://localhost@example.com/", false},
      {"http://user@127.0.0.1/", false},
      {"http://localhost:80a/", false},
      {"http://localhost:123456/", false},
      {"http://[::2]/", false},
      {"http://[::1/", false},
      {"http://local host/", false},
      {"ftp://127.0.0.1/", false},
      {"127.0.0.1:8000", false},
      {"", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(isLoopbackURL(url), ok) << url;
}

class Executors : public test::ActionsTest {
 protected:
  // Only the folder is made here. Each test writes its own action files first and then calls
  // loadActions itself.
  void SetUp() override {
    ActionsTest::SetUp();
    fs::create_directories(actionsFolder());
  }
  // A failed ASSERT leaves only this helper, so the test is marked as failed but still runs on.
  void file(std::string_view base, const std::string& text) {
    ASSERT_TRUE(platform::writeFileAtomic(actionsFolder() / base, text));
  }
  void run(std::string_view name, Params params = {}) {
    runAction(currentWorld(), name, std::move(params), npcs::npcSnapshot(me));
  }
  const std::string me = test::entity(1);
};

TEST_F(Executors, AGameActionSendsItsLineUnswappedToWhomItsTargetNames) {
  const std::uint32_t cop = joaat("COP");
  file("Guard.yaml",
       "name: Guard\ndescription: d\nexecutor:\n  type: game\n  command: bodyguard\n"
       "  target: \"{{ params.target }}\"\n  arg: \"{{ params.how }} {{ actor.name }}\"\nenabled: true\n");
  file("Bad.yaml",
       "name: Bad\ndescription: d\nexecutor:\n  type: game\n  command: wave\n  arg: \"{% if %}\"\nenabled: true\n");
  loadActions();
  (void)updateConfig([](Config& c) { c.CompanionScript = "follow"; });
  // Person 2 stands at 3 and person 3 at 8, but only person 3 is put in the cop group, so "the
  // cop" has to be found by group and not by who is nearer.
  snapshot({{.id = me}, {.id = test::entity(2), .x = 3}, {.id = test::entity(3), .x = 8, .grp = cop}});
  npcs::withNPC(me, [](npcs::NPC& n) { n.Name = "Ana"; });
  (void)sent();
  struct Case {
    Params params;
    std::string target, arg;
  };
  // The target may be a description, empty, the word player with blanks around it, or an entity
  // id. The argument is filled from the params and the actor, so "slowly" and the name Ana give
  // "slowly Ana".
  const Case cases[] = {
      {{{"target", "the cop"}, {"how", "slowly"}}, test::entity(3), "slowly Ana"},
      {{{"target", ""}, {"how", "a"}}, test::kPlayer, "a Ana"},
      {{{"target", " player "}, {"how", "b"}}, test::kPlayer, "b Ana"},
      {{{"target", test::entity(2)}, {"how", "c"}}, test::entity(2), "c Ana"},
  };
  for (const auto& c : cases) {
    run("Guard", c.params);
    // The script is set to "follow", which turns a bodyguard into a follower for the companionship
    // actions. The verb from the file must still go out as bodyguard.
    EXPECT_EQ(acts(), std::vector<std::string>{act("bodyguard", me, c.target, c.arg)}) << c.params.at("target");
  }
  run("Bad");
  EXPECT_EQ(acts(), std::vector<std::string>{act("wave", me)}) << "an argument that does not parse is empty";
}

TEST_F(Executors, AnHttpActionPostsItsSixKeysAndCountsAsDone) {
  // The server has to exist before Call.yaml is written, because its address goes into the file.
  tools::ModelServer server;
  file("Call.yaml", fmt::format("name: Call\ndescription: d\nexecutor:\n  type: http\n  url: {}\nscriptName: MyScript\n"
                                "enabled: true\n",
                                server.url("/mod/call")));
  file("Nowhere.yaml", "name: Nowhere\ndescription: d\nexecutor:\n  type: http\nenabled: true\n");
  // A local address is allowed, but nothing is expected to listen on port 1, so this one gets as
  // far as the post and fails there.
  file("Closed.yaml",
       "name: Closed\ndescription: d\nexecutor:\n  type: http\n  url: http://127.0.0.1:1/none\nenabled: true\n");
  loadActions();
  snapshot({{.id = me}});
  npcs::withNPC(me, [](npcs::NPC& n) { n.Name = "Ana"; });
  run("Call", {{"where", "the pier"}});
  // The post may arrive after run has returned, so the first request is read only once the server
  // has counted it.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return server.requestCount() == 1; }));
  auto request = server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/mod/call");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  Json body = request.json();
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  // Comparing lists checks the order of the keys as well as their names.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"action", "speaker", "params", "player", "scriptName", "executionFunctionName"}));
  EXPECT_EQ(body["action"], "Call");
  EXPECT_EQ(body["speaker"]["name"], "Ana");
  // The id sent to the mod is the record's Key, not the entity id the test uses for the person.
  EXPECT_EQ(body["speaker"]["UUID"], npcs::npcSnapshot(me).Key);
  EXPECT_EQ(body["params"], (Json{{"where", "the pier"}}));
  EXPECT_EQ(body["player"]["name"], "Jason");
  EXPECT_EQ(body["scriptName"], "MyScript");
  // The file sets no such name, yet the key is sent with an empty value, so a callback finds all
  // six keys every time.
  EXPECT_EQ(body["executionFunctionName"], "");
  auto lines = feed();
  EXPECT_NE(std::find(lines.begin(), lines.end(), R"(action|Ana|Ana → Call {"where":"the pier"})"), lines.end());

  run("Nowhere");
  lines = feed();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "action|Ana|Nowhere has no executor.url: nothing ran"), lines.end());
  run("Closed");
  // The failure is reported later and in the system feed, hence the polling. Only the start of the
  // line is compared, since the rest is the error's own text.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    for (const auto& line : feed("system"))
      if (line.starts_with("system||Action Closed: the mod's callback failed: ")) return true;
    return false;
  }));
  // One event each for Call, Nowhere and Closed: a missing address or a failed post does not take
  // the action back.
  EXPECT_EQ(eventsOf("action").size(), 3u) << "each counts as done";
}

}  // namespace
}  // namespace corvane::actions
