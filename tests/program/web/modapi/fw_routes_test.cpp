// The framework pages' routes through the program's own route table: the bus log, the action and
// trigger files the pages write, and the memories they edit by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "platform/files.h"
#include "program/actions/action_files.h"
#include "program/actions/action_registry.h"
#include "program/base/hub.h"
#include "program/events/bus.h"
#include "program/events/trigger.h"
#include "program/memory/memory_store.h"
#include "program/npcs/npcstore.h"
#include "program/web/fw_helpers.h"
#include "tests/program/web/dashboard_fixture.h"

namespace corvane::web {
namespace {

namespace fs = std::filesystem;
using corvane::test::SnapPerson;
using corvane::test::SnapPlayer;
using corvane::test::SnapshotLine;
using test::Answer;

// Runs requests through the dashboard fixture's route table and gives the tests helpers for the
// folders behind it. Many tests list a folder before and after a request, because a refusal is
// proved by what is on disk as well as by the status.
class FwRoutes : public test::DashboardTest {
 protected:
  // The base fixture goes first; the actions and triggers are then loaded, and the tests count on
  // finding some in both lists.
  void SetUp() override {
    DashboardTest::SetUp();
    actions::loadActions();
    events::loadTriggers();
  }
  // The reply with its body without the closing line feed.
  Answer call(std::string_view method, std::string_view target, std::string body = {}) {
    // The qualified name matters: this method hides the base one, and a plain call with these
    // arguments would come back here without end.
    Answer answer = DashboardTest::call(method, target, std::move(body));
    // Just one line feed is taken off, and only from body, so tests can compare with exact text
    // such as {"ok":true}. The parsed json member is left as the base made it.
    if (answer.body.ends_with('\n')) answer.body.pop_back();
    return answer;
  }
  Answer post(std::string_view target, std::string body) { return call("POST", target, std::move(body)); }
  static fs::path actionFile(const std::string& name) { return actions::actionsFolder() / name; }
  static fs::path triggerFile(const std::string& name) { return events::triggerFolder() / name; }
  // Lists the names directly in the folder, without going into subfolders. Being a set, it
  // compares equal whatever order the file system gives, and a leftover temporary file would show
  // as an extra name.
  static std::set<std::string> folderNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  // The first built-in action that has its own default file.
  static actions::ActionPtr someBuiltin() {
    // Both conditions are needed: the tests read, change or remove this file, so a name without a
    // file on disk would not do.
    for (const auto& action : actions::registeredActions())
      if (!action->FileName.empty() && fs::exists(actionFile(action->FileName))) return action;
    // Null when no registered action qualifies, so callers assert the result before they use it.
    return nullptr;
  }
};

// One event more than the log holds: of shots 1 to 401 the log drops shot 1, which leaves 401 at
// the front and 2 at the back.
TEST_F(FwRoutes, TheBusLogKeepsTheNewest400NewestFirst) {
  EXPECT_EQ(call("GET", "/api/fw/bus").body, "[]");
  for (int i = 1; i <= 401; ++i) events::emitEvent({.Type = "gunfire", .Text = "shot " + std::to_string(i)});
  Answer bus = call("GET", "/api/fw/bus");
  ASSERT_EQ(bus.json.size(), 400u);
  EXPECT_EQ(bus.json.front()["text"], "shot 401");
  EXPECT_EQ(bus.json.back()["text"], "shot 2") << "the very first event is gone";
  for (const char* key : {"id", "type", "kind", "text", "importance", "time", "ago", "originator", "target",
                          "originator_name", "target_name", "data", "expires", "short_lived", "witnesses", "source"})
    EXPECT_TRUE(bus.json.front().contains(key)) << key;
}

// Four threads emit while this one keeps fetching the log, so replies are made in the middle of
// writes. An entry copied half-made would lack keys or text.
TEST_F(FwRoutes, EventsLoggedDuringACopyAreWholeInTheNextReply) {
  constexpr int kThreads = 4, kEach = 90;  // 360: all of them fit in the log
  std::vector<std::jthread> emitters;
  // Set to the full count before a thread starts, so the loop below cannot take threads that have
  // not begun for threads that are done.
  std::atomic<int> running{kThreads};
  for (int t = 0; t < kThreads; ++t)
    emitters.emplace_back([t, &running] {
      for (int i = 0; i < kEach; ++i)
        events::emitEvent({.Type = "gunfire", .Text = "t" + std::to_string(t) + "-" + std::to_string(i)});
      // Counted down only after the thread's last event, so zero means that nothing more will be
      // emitted.
      --running;
    });
  int copies = 0;
  // The second condition forces at least one fetch even if the emitters finish before the loop is
  // reached.
  while (running > 0 || copies == 0) {
    Answer bus = call("GET", "/api/fw/bus");
    ++copies;
    for (const auto& entry : bus.json) {
      // Sixteen is the number of keys the test above lists by name; a new field in the log's
      // entries changes both places.
      ASSERT_EQ(entry.size(), 16u) << entry.dump();
      ASSERT_EQ(entry["text"].get<std::string>().front(), 't');
    }
  }
  // Clearing the vector joins the threads, so the next reply must hold everything they emitted.
  emitters.clear();
  Answer last = call("GET", "/api/fw/bus");
  std::set<std::string> texts;
  for (const auto& entry : last.json) texts.insert(entry["text"]);
  // Each text names its thread and its number, as in t2-17, so the set's size counts distinct
  // events: 4 times 90 is 360. A lost or overwritten one would make it smaller.
  EXPECT_EQ(texts.size(), static_cast<std::size_t>(kThreads * kEach));
}

// The request sends only a type and data, so the sentence in the reply has to be made from
// speaker, listener and dialogue.
TEST_F(FwRoutes, ATestEventIsOnTopOfTheBusLog) {
  events::emitEvent({.Type = "gunfire", .Text = "before"});
  Answer test = post("/api/fw/triggers/test",
                     R"({"eventType":"dialogue","data":{"speaker":"Lou","listener":"Jason","dialogue":"Hi there"}})");
  ASSERT_EQ(test.status, 200) << test.body;
  EXPECT_EQ(test.json["text"], "Lou to Jason: \"Hi there\"") << "the bus made the text";
  Answer bus = call("GET", "/api/fw/bus");
  ASSERT_FALSE(bus.json.empty());
  // The same id in both places shows that the reply describes the very event that was logged.
  EXPECT_EQ(bus.json.front()["id"], test.json["id"]);
  EXPECT_EQ(bus.json.front()["source"], "dashboard test");
  // An empty body and broken JSON yield no event type, so they end in the same error as a type
  // nobody knows.
  for (const char* body : {R"({"eventType":"no_such_type"})", "", "{oops"}) {
    Answer bad = post("/api/fw/triggers/test", body);
    EXPECT_EQ(bad.status, 400) << body;
    EXPECT_EQ(bad.json["error"], "unknown event type") << body;
  }
}

// Two levels are at work: the master switch, sent as "all", and a setting for each action. With
// the master off, the rows show as disabled while the action's own setting stays true.
TEST_F(FwRoutes, ActionTogglesChangeOnlyWhatTheBodyNames) {
  auto builtin = someBuiltin();
  ASSERT_TRUE(builtin);
  const std::string name = builtin->Name;
  // Turned on first so that the later check for true shows the field was left alone by a request
  // that did not mention it.
  updateConfig([](Config& c) { c.EmbeddedActions = true; });
  ASSERT_EQ(post("/api/fw/actions/toggle", R"({"name":")" + name + R"(","enabled":true})").body, R"({"ok":true})");
  ASSERT_EQ(post("/api/fw/actions/toggle", R"({"all":false})").status, 200);
  Answer list = call("GET", "/api/fw/actions");
  ASSERT_FALSE(list.json["actions"].empty());
  for (const auto& row : list.json["actions"]) EXPECT_EQ(row["enabled"], false) << row["name"];
  EXPECT_EQ(list.json["enabled"], false);
  EXPECT_EQ(list.json["embedded"], true) << "a missing field changes nothing";
  EXPECT_TRUE(C()->Actions.at(name).Enabled) << "the per-action setting is kept";
  // Empty bodies and bodies that name nothing change nothing; false is a value.
  for (const char* body : {"", "{}", "{oops", R"({"name":"x"})", R"({"all":"no"})"})
    post("/api/fw/actions/toggle", body);
  // The values from before the loop still stand: "no" is not a boolean and is ignored, and a name
  // without "enabled" makes no entry for x.
  EXPECT_FALSE(C()->ActionsEnabled);
  EXPECT_TRUE(C()->EmbeddedActions);
  EXPECT_FALSE(C()->Actions.contains("x"));
  // The key has a capital here, while the list's reply spells it "embedded"; the route takes this
  // spelling too.
  post("/api/fw/actions/toggle", R"({"Embedded":false,"all":true})");
  EXPECT_FALSE(C()->EmbeddedActions);
  EXPECT_TRUE(C()->ActionsEnabled);
  // With the master on again a row depends on the action's own setting, so it is compared with
  // actionEnabled and not with a fixed value.
  EXPECT_EQ(call("GET", "/api/fw/actions").json["actions"][0]["enabled"],
            actions::actionEnabled(list.json["actions"][0]["name"].get<std::string>()));
}

TEST_F(FwRoutes, ActionYamlComesFromTheFileOrIsWritten) {
  auto builtin = someBuiltin();
  ASSERT_TRUE(builtin);
  fs::path file = actionFile(builtin->FileName);
  // A YAML comment is not part of the parsed definition, so finding it in the reply shows that the
  // file's own text was sent.
  platform::writeFileAtomic(file, *platform::readWholeFile(file) + "# my own note\n");
  actions::reloadActions();
  Answer shown = call("GET", "/api/fw/actions/yaml?name=" + builtin->Name);
  EXPECT_EQ(shown.json["file"], builtin->FileName);
  EXPECT_NE(shown.json["yaml"].get<std::string>().find("# my own note"), std::string::npos);
  // The file goes without a reload, so the action is still registered and the route has to write
  // its YAML from memory. The empty file name tells the page that no file stands behind it.
  fs::remove(file);
  shown = call("GET", "/api/fw/actions/yaml?name=" + builtin->Name);
  EXPECT_EQ(shown.json["file"], "") << "without its file the definition is written out";
  EXPECT_NE(shown.json["yaml"].get<std::string>().find("name: " + builtin->Name), std::string::npos) << shown.body;
  Answer missing = call("GET", "/api/fw/actions/yaml?name=nothing-like-it");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.json["error"], "no such action");
}

// A complete action: it has a name, an executor type and the command that a game action requires.
// The leading comment and the space in the name are there for the save test to look for.
constexpr std::string_view kWave = R"(# waves at the player
name: Wave Hello
description: Waves.
executor:
  type: game
  command: ANIM
)";

TEST_F(FwRoutes, SavingAnActionWritesTheTextAsSent) {
  // With no file name given, the name in the YAML decides: Wave Hello becomes Wave Hello.yaml.
  Json body = {{"file", ""}, {"yaml", kWave}};
  Answer saved = post("/api/fw/actions/save", body.dump());
  ASSERT_EQ(saved.body, R"({"ok":true})");
  EXPECT_EQ(platform::readWholeFile(actionFile("Wave Hello.yaml")).value_or(""), kWave) << "comments kept";
  // The mode must be exactly 0644, readable by others and writable by the owner alone; the mask
  // leaves out the special bits.
  EXPECT_EQ(fs::status(actionFile("Wave Hello.yaml")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // The lower-case spelling also shows that names are looked up without regard to case.
  auto action = actions::actionByName("wave hello");
  ASSERT_TRUE(action) << "reloaded";
  EXPECT_EQ(action->FileName, "Wave Hello.yaml");
  // A write that cannot land leaves no half file behind.
  fs::create_directory(actionFile("Blocked.yaml"));
  // Taken after the directory is made, so Blocked.yaml is in both lists and only something the
  // failed write left behind could make them differ.
  const auto before = folderNames(actions::actionsFolder());
  Answer blocked = post("/api/fw/actions/save", Json{{"file", "Blocked.yaml"}, {"yaml", kWave}}.dump());
  // The request itself is valid and it is the disk that fails, hence 500 and not the 400 of a
  // refused body.
  EXPECT_EQ(blocked.status, 500);
  EXPECT_FALSE(blocked.json["error"].get<std::string>().empty());
  EXPECT_EQ(folderNames(actions::actionsFolder()), before);
}

TEST_F(FwRoutes, ARefusedActionSaveWritesNothing) {
  const auto before = folderNames(actions::actionsFolder());
  const std::string good(kWave);
  // The first four cases pair a bad name with good YAML, the last three a good name with bad YAML,
  // so each error can come from one cause only.
  struct Case {
    std::string file, yaml, error;
  } cases[] = {
      {"sub/Wave.yaml", good, "bad file name"},
      {"../Wave.yaml", good, "bad file name"},
      {"..", good, "bad file name"},
      {"Wave.yml", good, "bad file name"},
      {"Wave.yaml", "name: Wave\nexecutor:\n  type: rocket\n", "unknown executor.type \"rocket\""},
      {"Wave.yaml", "name: Wave\nexecutor:\n  type: game\n", "executor.command is required for game actions"},
      {"Wave.yaml", "description: nameless\n", "the action needs a name"},
  };
  for (const auto& c : cases) {
    Answer refused = post("/api/fw/actions/save", Json{{"file", c.file}, {"yaml", c.yaml}}.dump());
    EXPECT_EQ(refused.status, 400) << c.file << " " << c.yaml;
    EXPECT_EQ(refused.json["error"], c.error) << c.file << " " << c.yaml;
  }
  EXPECT_EQ(post("/api/fw/actions/save", "{oops").json["error"], "bad request");
  // The list is never closed, so the parser fails. Only the prefix is compared, since what follows
  // is the parser's own wording.
  EXPECT_TRUE(
      post("/api/fw/actions/save", R"({"yaml":"name: [1"})").json["error"].get<std::string>().starts_with("YAML: "));
  EXPECT_EQ(folderNames(actions::actionsFolder()), before);
  // Looks one level up, where "../Wave.yaml" would have landed; the folder comparison cannot see
  // that place.
  EXPECT_FALSE(fs::exists(actions::actionsFolder().parent_path() / "Wave.yaml"));
}

TEST_F(FwRoutes, DeletingABuiltinsFileBringsTheDefaultBack) {
  auto builtin = someBuiltin();
  ASSERT_TRUE(builtin);
  fs::path file = actionFile(builtin->FileName);
  // Read before the change, as this text is what the delete must bring back.
  const std::string original = *platform::readWholeFile(file);
  platform::writeFileAtomic(file, original + "# changed\n");
  ASSERT_EQ(post("/api/fw/actions/delete", Json{{"file", builtin->FileName}}.dump()).body, R"({"ok":true})");
  EXPECT_EQ(platform::readWholeFile(file).value_or(""), original);
  EXPECT_EQ(post("/api/fw/actions/delete", R"({"file":"gone already.yaml"})").status, 200) << "a missing file";
  // A name that leads into another folder is refused before anything is removed, and an empty body
  // counts as an empty name.
  for (const char* body : {"", R"({"file":"../config.json"})", R"({"file":"x/y.yaml"})"}) {
    Answer bad = post("/api/fw/actions/delete", body);
    EXPECT_EQ(bad.status, 400) << body;
    EXPECT_EQ(bad.json["error"], "bad file name") << body;
  }
}

TEST_F(FwRoutes, CheckAndRunNameTheActionAndTheGame) {
  auto builtin = someBuiltin();
  ASSERT_TRUE(builtin);
  // Nobody has this id, yet the check still answers 200 with a yes or no; only an unknown action
  // is an error.
  Answer checked = post("/api/fw/actions/check", Json{{"name", builtin->Name}, {"npc", "nobody"}}.dump());
  ASSERT_EQ(checked.status, 200);
  EXPECT_TRUE(checked.json["eligible"].is_boolean());
  EXPECT_EQ(checked.json["rules"], ruleText(builtin->File.EligibilityRules));
  // An empty body names no action, so check answers 404. Run answers 409 because it asks for the
  // game before it looks up the action. The string_view makes the comparison one of text and not
  // of pointers.
  for (const char* target : {"/api/fw/actions/check", "/api/fw/actions/run"})
    EXPECT_EQ(post(target, "{}").status, target == std::string_view("/api/fw/actions/run") ? 409 : 404) << target;
  const auto feedBefore = feedSnapshot().size();
  Answer run = post("/api/fw/actions/run", Json{{"name", builtin->Name}, {"npc", "nobody"}}.dump());
  EXPECT_EQ(run.status, 409);
  EXPECT_EQ(run.json["error"], "the game isn't connected");
  EXPECT_EQ(feedSnapshot().size(), feedBefore) << "nothing was run";
  // A snapshot counts as a connected game, so the same route now gets as far as the name and
  // answers 404 where it answered 409 before.
  snap(SnapshotLine().player(SnapPlayer().id("P").at(0, 0, 0)).people());
  Answer unknown = post("/api/fw/actions/run", R"({"name":"no such thing"})");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.json["error"], "no such action");
}

TEST_F(FwRoutes, TriggerTogglesAndFiles) {
  auto triggers = events::triggerList();
  ASSERT_FALSE(triggers.empty());
  const std::string name = triggers.front().Name;
  post("/api/fw/triggers/toggle", Json{{"name", name}, {"enabled", false}}.dump());
  post("/api/fw/triggers/toggle", R"({"all":false})");
  // A name that no trigger has must not leave a stored state behind, which the check on
  // TriggerStates below confirms.
  post("/api/fw/triggers/toggle", R"({"name":"nobody has this"})");
  Answer list = call("GET", "/api/fw/triggers");
  EXPECT_EQ(list.json["enabled"], false);
  EXPECT_EQ(list.json["triggers"][0]["name"], name);
  EXPECT_EQ(list.json["triggers"][0]["enabled"], false);
  EXPECT_FALSE(C()->TriggerStates.contains("nobody has this"));
  // These counts are fixed by hand, so adding a response type or an audience means changing them
  // here.
  EXPECT_EQ(list.json["response_types"].size(), 10u);
  EXPECT_EQ(list.json["audiences"].size(), 8u);

  // A trigger registered through the API is known to the program but has no file, so the YAML
  // route answers 404 for it.
  ASSERT_TRUE(events::registerAPITrigger("name: from_a_mod\neventCriteria:\n  eventType: gunfire\nresponse:\n"
                                         "  type: notification\n  content: bang\n",
                                         "ModX"));
  Answer modYaml = call("GET", "/api/fw/triggers/yaml?name=from_a_mod");
  EXPECT_EQ(modYaml.status, 404);
  EXPECT_EQ(modYaml.json["error"], "no trigger file with that name");

  const auto before = folderNames(events::triggerFolder());
  Answer refused = post("/api/fw/triggers/save",
                        Json{{"file", ""}, {"yaml", "name: half\neventCriteria:\n  eventType: gunfire\n"}}.dump());
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json["error"], "response.type is required");
  EXPECT_EQ(
      post(
          "/api/fw/triggers/save",
          R"({"file":"a/b.yaml","yaml":"name: x\neventCriteria:\n  eventType: gunfire\nresponse:\n  type: notification\n"})")
          .json["error"],
      "bad file name");
  EXPECT_EQ(folderNames(events::triggerFolder()), before);

  const std::string mine =
      "# mine\nname: my_bang\neventCriteria:\n  eventType: gunfire\nresponse:\n  type: notification\n  content: bang\n";
  ASSERT_EQ(post("/api/fw/triggers/save", Json{{"file", ""}, {"yaml", mine}}.dump()).body, R"({"ok":true})");
  EXPECT_EQ(platform::readWholeFile(triggerFile("my_bang.yaml")).value_or(""), mine);
  Answer shown = call("GET", "/api/fw/triggers/yaml?name=my_bang");
  EXPECT_EQ(shown.json["file"], "my_bang.yaml");
  EXPECT_EQ(shown.json["yaml"], mine);

  // Written straight into the folder, past the save route, which would have refused it. The
  // program learns of it only on a reload.
  platform::writeFileAtomic(triggerFile("broken.yaml"), "name: broken\n");
  EXPECT_FALSE(call("GET", "/api/fw/triggers").json["errors"].contains("broken.yaml")) << "until a reload";
  post("/api/fw/triggers/reload", "");
  EXPECT_TRUE(call("GET", "/api/fw/triggers").json["errors"].contains("broken.yaml"));
  ASSERT_EQ(post("/api/fw/triggers/delete", R"({"file":"broken.yaml"})").status, 200);
  EXPECT_FALSE(fs::exists(triggerFile("broken.yaml")));
  // No reload is asked for here, so the delete must itself have refreshed the list of errors.
  EXPECT_FALSE(call("GET", "/api/fw/triggers").json["errors"].contains("broken.yaml"));
}

TEST_F(FwRoutes, MemoriesAddedAndDeletedByHand) {
  const std::string who = "A0000000000000000000000000000007";
  EXPECT_EQ(post("/api/fw/memory/search", Json{{"id", who}, {"query", "anything"}}.dump()).body, "[]");
  // The page sends importance out of ten and the store keeps a fraction: 7 becomes 0.7. The 0 sent
  // next counts as not given and becomes 0.5.
  ASSERT_EQ(
      post("/api/fw/memory/add", Json{{"id", who}, {"content", "The player paid my rent."}, {"importance", 7}}.dump())
          .body,
      R"({"ok":true})");
  ASSERT_EQ(
      post("/api/fw/memory/add", Json{{"id", who}, {"content", "It rained all day."}, {"importance", 0}}.dump()).status,
      200);
  // One body without an id, one whose content is only spaces and one that is not JSON; the count
  // of two below shows that none was stored.
  for (const char* body : {R"({"id":"","content":"x"})", R"({"id":"A1","content":"   "})", "{oops"}) {
    Answer refused = post("/api/fw/memory/add", body);
    EXPECT_EQ(refused.status, 400) << body;
    EXPECT_EQ(refused.json["error"], "unknown NPC or empty memory") << body;
  }
  Answer listed = call("GET", "/api/fw/memory/npc?id=" + who);
  ASSERT_EQ(listed.json.size(), 2u);
  // Keyed by content, so the checks do not depend on the order of the list.
  std::map<std::string, double> importance;
  for (const auto& m : listed.json) {
    importance[m["content"]] = m["importance"];
    EXPECT_FALSE(m.contains("embedding"));
    EXPECT_FALSE(m.contains("embed_model"));
  }
  EXPECT_DOUBLE_EQ(importance["The player paid my rent."], 0.7);
  EXPECT_DOUBLE_EQ(importance["It rained all day."], 0.5);
  // Either of the two may come first; whichever is deleted, one remains for the count at the end.
  const std::string id = std::to_string(listed.json[0]["id"].get<std::int64_t>());
  EXPECT_EQ(post("/api/fw/memory/delete", R"({"id":)" + id + "}").body, R"({"deleted":true})");
  // Deleting the same id again is no error; the reply only says that nothing was there.
  EXPECT_EQ(post("/api/fw/memory/delete", R"({"id":)" + id + "}").body, R"({"deleted":false})");
  EXPECT_EQ(post("/api/fw/memory/delete", "{oops").body, R"({"deleted":false})");
  EXPECT_EQ(call("GET", "/api/fw/memory/npc?id=someone-else").body, "[]");
  Answer page = call("GET", "/api/fw/memory");
  ASSERT_EQ(page.json["npcs"].size(), 1u);
  EXPECT_EQ(page.json["npcs"][0]["key"], who);
  EXPECT_EQ(page.json["npcs"][0]["count"], 1);
}

TEST_F(FwRoutes, PackagesAddedByHandAreListedOldestFirstAndRemoved) {
  const std::string who = "A0000000000000000000000000000007";
  Answer refused = post("/api/fw/packages/add", Json{{"actor", "player"}, {"name", "ModHold"}}.dump());
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json["error"], "packages are for NPCs");
  ASSERT_EQ(
      post("/api/fw/packages/add",
           Json{{"actor", who}, {"name", "ModHold"}, {"priority", 30}, {"behaviour", "hold"}, {"seconds", 90}}.dump())
          .status,
      200);
  // A priority past what the game takes is cut to the largest it does.
  ASSERT_EQ(post("/api/fw/packages/add", Json{{"actor", who}, {"name", "ModWave"}, {"priority", 1000000000000}}.dump())
                .status,
            200);
  Answer listed = call("GET", "/api/fw/packages");
  ASSERT_EQ(listed.json.size(), 2u) << listed.body;
  // These refer into listed, so they may be used only until it is assigned again near the end of
  // the test.
  const Json& hold = listed.json[0];
  const Json& wave = listed.json[1];
  EXPECT_EQ(hold["name"], "ModHold");
  EXPECT_EQ(hold["priority"], 30);
  EXPECT_EQ(hold["behaviour"], "hold");
  // The request gave no target, so this is the default.
  EXPECT_EQ(hold["target"], "player");
  EXPECT_EQ(hold["source"], "dashboard");
  // The remaining time runs down while the test does, so only the ending is compared.
  EXPECT_TRUE(hold["left"].get<std::string>().ends_with("s left")) << hold["left"];
  EXPECT_EQ(wave["name"], "ModWave");
  // The largest signed 32-bit number; the 1000000000000 that was sent does not fit.
  EXPECT_EQ(wave["priority"], 2147483647);
  EXPECT_EQ(wave["behaviour"], "none");
  // ModWave was sent without seconds, so it has no end, just as its missing behaviour became
  // "none".
  EXPECT_EQ(wave["left"], "until removed");

  const std::string remove = Json{{"actor", who}, {"name", "ModHold"}}.dump();
  EXPECT_EQ(post("/api/fw/packages/remove", remove).body, R"({"removed":true})");
  EXPECT_EQ(post("/api/fw/packages/remove", remove).body, R"({"removed":false})");
  listed = call("GET", "/api/fw/packages");
  ASSERT_EQ(listed.json.size(), 1u) << listed.body;
  EXPECT_EQ(listed.json[0]["name"], "ModWave");
}

TEST_F(FwRoutes, TheInspectorFindsPeopleByIdKeyUuidAndName) {
  const std::string older = "A0000000000000000000000000000011", newer = "A0000000000000000000000000000012";
  snap(SnapshotLine()
           .player(SnapPlayer().id("P").at(0, 0, 0))
           .person(SnapPerson("A0000000000000000000000000000011").at(3, 0, 0).human())
           .person(SnapPerson("A0000000000000000000000000000012").at(4, 0, 0).human()));
  for (const auto& id : {older, newer}) ASSERT_TRUE(npcs::getNPC(id));
  // Both people get the same name, so only LastSeen can decide between them: two hours ago here,
  // one hour ago for the other.
  npcs::withNPC(older, [](npcs::NPC& n) {
    n.Name = "Dana";
    n.LastSeen = Time(timeNow().at() - std::chrono::hours(2));
    n.GameVoice = 0;
  });
  npcs::withNPC(newer, [](npcs::NPC& n) {
    n.Name = "Dana";
    n.LastSeen = Time(timeNow().at() - std::chrono::hours(1));
  });
  // The odd capitals show that names match without regard to case.
  Answer byName = call("GET", "/api/fw/npc?id=dANA");
  ASSERT_EQ(byName.status, 200) << byName.body;
  EXPECT_EQ(byName.json["record"]["id"], newer) << "the one seen most recently";
  const npcs::NPC record = npcs::npcSnapshot(older);
  // All three must lead to the older person, whom a search by name would pass over for the newer
  // one.
  for (const std::string& id : {older, record.Key, record.UUID}) {
    Answer found = call("GET", "/api/fw/npc?id=" + id);
    ASSERT_EQ(found.status, 200) << id;
    EXPECT_EQ(found.json["record"]["id"], older) << id;
    EXPECT_EQ(found.json.size(), 8u);
    EXPECT_FALSE(found.json["info"].contains("__str__"));
    // Follows from GameVoice being set to 0 above; a voice that is not there is sent as empty
    // text.
    EXPECT_EQ(found.json["voice"]["game_voice"], "") << "no game voice";
    EXPECT_EQ(found.json["voice"]["reference"], "");
    EXPECT_EQ(found.json["voice"]["files"], Json::array());
  }
  // Out of the snapshot the templates know the person no more: the record fills in.
  snap(SnapshotLine().player(SnapPlayer().id("P").at(0, 0, 0)).people());
  // The person is gone from the game but not from the store, so the lookup still succeeds and
  // isValid turns false.
  Answer gone = call("GET", "/api/fw/npc?id=" + record.UUID);
  ASSERT_EQ(gone.status, 200);
  EXPECT_EQ(gone.json["info"]["name"], "Dana");
  EXPECT_EQ(gone.json["info"]["cvUuid"], record.UUID);
  EXPECT_EQ(gone.json["info"]["isValid"], false);
  EXPECT_TRUE(gone.json["info"].contains("pedType"));
  // No id, an empty id and an unknown name, whose %20 stands for a space, all end in the same 404.
  for (const char* target : {"/api/fw/npc", "/api/fw/npc?id=", "/api/fw/npc?id=Nobody%20Here"}) {
    Answer missing = call("GET", target);
    EXPECT_EQ(missing.status, 404) << target;
    EXPECT_EQ(missing.json["error"], "nobody with that id") << target;
  }
}

}  // namespace
}  // namespace corvane::web
