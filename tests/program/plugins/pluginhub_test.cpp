// The plug-in hub in the installed program: the registry order, the hub task's passes switching actions
// and publishing on the feed, the settings readers, the prompt lines, and the dashboard routes over a
// real loopback connection.
#include <map>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "program/actions/action_registry.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/dialogue/points.h"
#include "program/events/plugins_port.h"
#include "program/events/trigger_meta.h"
#include "tests/program/plugins/plugins_fixture.h"

namespace corvane::plugins::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> actionsFrom(std::string_view source) {
  std::vector<std::string> out;
  for (const auto& a : actions::registeredActions())
    if (a->Source == source) out.push_back(a->Name);
  std::sort(out.begin(), out.end());
  return out;
}

class Hub : public PluginsTest {
 protected:
  // Starts the installed hub task and waits until it sleeps on the clock.
  void startHub() {
    auto tasks = startupSteps().tasks.named("runPlugins");
    ASSERT_EQ(tasks.size(), 1u);
    program_->startTask("runPlugins", [this, run = tasks[0].run](std::stop_token stop) {
      hubTask_ = std::this_thread::get_id();
      run(stop);
    });
    ASSERT_TRUE(corvane::test::waitUntil([this] {
      auto id = hubTask_.load();
      return id != std::thread::id{} && testClock().parked(id);
    }));
  }
  // One second on the clock: one pass of the hub task.
  void pass() {
    const auto before = feedSnapshot().size();
    (void)before;
    testClock().advance(1s);
    const auto id = hubTask_.load();
    ASSERT_TRUE(corvane::test::waitUntil([id] { return testClock().parked(id); }));
  }
  std::atomic<std::thread::id> hubTask_{};
};

TEST_F(Hub, TheRegistryKeepsItsOrderAndAFreshConfigurationHasOnlyTheModSupportOn) {
  std::vector<std::string> ids;
  for (const auto& p : pluginRegistry()) ids.push_back(p->ID);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"agency", "drunk", "hearts", "intel", "kidnap", "sever", "syndicate", "weapon"}));
  EXPECT_TRUE(pluginEnabled("kidnap"));
  EXPECT_FALSE(pluginEnabled("hearts"));
  EXPECT_TRUE(pluginEnabled("syndicate"));
  EXPECT_FALSE(pluginEnabled("drunk"));
  EXPECT_FALSE(pluginEnabled("weapon"));
  EXPECT_FALSE(pluginEnabled("agency"));
  EXPECT_FALSE(pluginEnabled("sever"));
  EXPECT_FALSE(pluginEnabled("nothing"));
  EXPECT_EQ(pluginByID("Drunk"), nullptr);  // exact match only
  // The per-person field service asks the hub for built-in plug-ins only.
  EXPECT_EQ(portOf<events::PluginsPort>()->pluginEnabled("drunk"), std::optional<bool>(false));
  EXPECT_EQ(portOf<events::PluginsPort>()->pluginEnabled("somemod"), std::nullopt);
}

TEST_F(Hub, SwitchingOnRegistersTheActionsWithinOnePassAndOffRemovesOnlyThePluginsOwn) {
  startHub();
  pass();
  EXPECT_TRUE(actionsFrom("plugin:drunk").empty());
  // A fresh configuration: the first pass switches on what is on, and only that.
  EXPECT_EQ(actionsFrom("plugin:syndicate"),
            (std::vector<std::string>{"JoinSyndicate", "SyndicateCallBackup", "SyndicateSendBackupHome"}));
  std::vector<std::string> notes;
  for (const auto& text : feedTexts())
    if (text.starts_with("Plugin ")) notes.push_back(text);
  EXPECT_EQ(notes, (std::vector<std::string>{"Plugin on: Kidnap & Ransom (VIper mod)",
                                             "Plugin on: Crime Syndicate (VIper mod)"}));
  // A mod's action of its own name stays whatever the plug-in does.
  ASSERT_TRUE(
      actions::registerAPIAction("somemod", actions::ActionFile{.Name = "Toast", .Description = "raise a glass"}));

  switchPlugin("drunk", true);
  pass();
  EXPECT_EQ(actionsFrom("plugin:drunk"),
            (std::vector<std::string>{"ClearDrunkness", "DecreaseDrunkness", "IncreaseDrunkness", "SetDrunkness"}));
  auto increase = actions::actionByName("increasedrunkness");
  ASSERT_TRUE(increase);
  EXPECT_EQ(increase->Category, "Drunkness");
  EXPECT_TRUE(increase->File.Enabled);
  EXPECT_EQ(increase->File.Name, "IncreaseDrunkness");
  // Each action gained its switch, on.
  EXPECT_TRUE(C()->Actions.at("IncreaseDrunkness").Enabled);
  auto feed = feedTexts();
  EXPECT_EQ(std::count(feed.begin(), feed.end(), "Plugin on: Drunkness"), 1);

  pass();  // no change, no note
  feed = feedTexts();
  EXPECT_EQ(std::count(feed.begin(), feed.end(), "Plugin on: Drunkness"), 1);

  switchPlugin("drunk", false);
  pass();
  EXPECT_TRUE(actionsFrom("plugin:drunk").empty());
  EXPECT_EQ(actionsFrom("api:somemod"), (std::vector<std::string>{"Toast"}));
  feed = feedTexts();
  EXPECT_EQ(std::count(feed.begin(), feed.end(), "Plugin off: Drunkness"), 1);
  EXPECT_TRUE(C()->Actions.contains("IncreaseDrunkness"));  // the switch entries stay
}

TEST_F(Hub, SettingsReadStoredValuesDefaultsAndNumbersInsideTheirBounds) {
  PluginPtr drunk = pluginByID("drunk");
  ASSERT_TRUE(drunk);
  EXPECT_EQ(drunk->num("drink"), 12);  // the default
  EXPECT_TRUE(drunk->on("slur"));
  struct Case {
    const char* key;
    Json stored;
    double num;
    bool on;
    std::string str;
  };
  const Case cases[] = {
      {"drink", 20, 20, false, ""},     {"drink", "5", 1, false, "5"},      // a text reads 0, then the lower bound 1
      {"drink", 0, 1, false, ""},                                           // 0 never divides or drives every tick
      {"drink", 500, 50, false, ""},                                        // the upper bound
      {"sober_rate", -3, 0, false, ""}, {"sober_rate", true, 1, true, ""},  // true reads as 1
      {"slur", nullptr, 0, false, ""},  // stored null: no value, no fall back to the default
      {"slur", false, 0, false, ""},    {"unknown", "x", 0, false, "x"},  // any key is stored and read
  };
  for (const Case& c : cases) {
    switchPlugin("drunk", false, Json{{c.key, c.stored}});
    EXPECT_EQ(drunk->num(c.key), c.num) << c.key << " " << c.stored;
    EXPECT_EQ(drunk->on(c.key), c.on) << c.key << " " << c.stored;
    EXPECT_EQ(drunk->str(c.key), c.str) << c.key << " " << c.stored;
  }
  switchPlugin("drunk", false, Json{{"slur", nullptr}});
  EXPECT_EQ(drunk->val("slur"), std::nullopt);
  EXPECT_EQ(drunk->val("never"), std::nullopt);
}

TEST_F(Hub, PromptLinesFollowTheRegistryOrderAndOnlyForPluginsThatAreOn) {
  const std::string id = person(1, 3);
  ASSERT_TRUE(events::metaSet(id, "drunk.drunkness", 30, true));
  ASSERT_TRUE(events::metaSet(id, "weapon.carried", "a revolver", true));
  EXPECT_TRUE(pluginContextFor(id).empty());
  switchPlugin("weapon", true);
  ASSERT_EQ(pluginContextFor(id).size(), 1u);
  switchPlugin("drunk", true);
  auto lines = pluginContextFor(id);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("You're buzzed (drunkness 30/100)")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("You carry a revolver on you (concealed).")) << lines[1];
  // The reply's prompt notes reach them through the installed contributor.
  auto notes = dialogue::dialoguePoints().promptNotes.entriesOf(dialogue::PromptNote::PluginContext);
  ASSERT_EQ(notes.size(), 1u);
  dialogue::ReplyAsk ask;
  ask.speaker = id;
  EXPECT_EQ(notes[0].run(ask), lines);
}

TEST_F(Hub, PeopleNearThePlayerAreLivingHumansInsideTheRadiusNearestFirst) {
  EXPECT_TRUE(pluginNPCsNear(nullptr, 50).empty());  // no snapshot yet
  snap({SnapPerson(entity(1)).human().at(5, 0, 0), SnapPerson(entity(2)).human().at(2, 0, 0),
        SnapPerson(entity(3)).human().at(1, 0, 0).dead(), SnapPerson(entity(4)).human(false).at(1, 0, 0),
        SnapPerson(entity(5)).human().at(1, 0, 0).set("prot", true), SnapPerson(entity(6)).human().at(5.5, 0, 0)});
  std::vector<std::string> ids;
  for (const Ped& p : pluginNPCsNear(nullptr, 5)) ids.push_back(p.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{entity(2), entity(1)}));  // 5 m itself is inside
  ids.clear();
  for (const Ped& p : pluginNPCsNear([](const Ped& p) { return p.X > 3; }, 10)) ids.push_back(p.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{entity(1), entity(6)}));
}

TEST_F(Hub, TheRoutesListChangeAndRunPlugins) {
  struct Call {
    std::string path, body;
    long status;
    Json answer;
  };
  const Call calls[] = {
      {"/api/fw/plugins/nothing", R"({"enabled":true})", 404, {{"error", "no such plugin"}}},
      {"/api/fw/plugins/drunk", "{not json", 400, {{"error", "bad request"}}},
      {"/api/fw/plugins/drunk/run", R"({"cmd":"sober_all"})", 409, {{"error", "Drunkness is off"}}},
      {"/api/fw/plugins/weapon/run", R"({"cmd":"x"})", 404, {{"error", "no such plugin command"}}},
      {"/api/fw/plugins/drunk", R"({"settings":{"drink":20,"extra":"kept"}})", 200, {{"ok", true}}},
      {"/api/fw/plugins/drunk", R"({"enabled":true})", 200, {{"ok", true}}},
      {"/api/fw/plugins/drunk/run", R"({"cmd":"sober_all"})", 200, "0 sobered up"},
      {"/api/fw/plugins/drunk/run", R"({"cmd":"dance"})", 400, {{"error", "unknown command"}}},
      {"/api/fw/plugins/drunk/run", "{broken", 400, {{"error", "unknown command"}}},
  };
  for (const Call& c : calls) {
    auto answer = post(c.path, c.body);
    EXPECT_EQ(answer.status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(Json::parse(answer.body, nullptr, false), c.answer) << c.path << " " << c.body;
  }
  // Only settings left the switch; only the switch left the settings; the unknown key is kept.
  std::ifstream file(folder_.path() / "config.json");
  std::stringstream text;
  text << file.rdbuf();
  Json saved = Json::parse(text.str());
  EXPECT_EQ(saved["plugins"]["drunk"], (Json{{"enabled", true}, {"settings", {{"drink", 20}, {"extra", "kept"}}}}));

  Json list = Json::parse(get("/api/fw/plugins").body);
  ASSERT_EQ(list.size(), pluginRegistry().size());
  std::map<std::string, Json> byID;  // the order is the registry's (checked above)
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i]["id"], pluginRegistry()[i]->ID);
    byID[list[i]["id"].get<std::string>()] = list[i];
  }
  EXPECT_EQ(byID["hearts"]["settings"].size(), 11u);
  EXPECT_EQ(byID["hearts"]["actions"].size(), 14u);  // listed while off, with no status
  EXPECT_TRUE(byID["hearts"]["status"].is_null());
  EXPECT_TRUE(byID["intel"]["status"].is_null());  // off
  EXPECT_EQ(byID["intel"]["actions"].size(), 3u);
  EXPECT_TRUE(byID["kidnap"]["actions"].is_null());
  EXPECT_EQ(byID["syndicate"]["status"]["mod_installed"], false);  // on, and the mod API not there
  const Json& drunk = byID["drunk"];
  EXPECT_EQ(drunk["id"], "drunk");
  EXPECT_EQ(drunk["name"], "Drunkness");
  EXPECT_EQ(drunk["enabled"], true);
  EXPECT_EQ(drunk["experimental"], true);
  EXPECT_EQ(drunk["settings"].size(), 4u);
  EXPECT_EQ(drunk["settings"][1], (Json{{"key", "sober_rate"},
                                        {"label", "Sobering up (points per real minute)"},
                                        {"help", "0 = they stay as drunk as they are until an action changes it."},
                                        {"type", "number"},
                                        {"default", 0.4},
                                        {"max", 10.0},
                                        {"step", 0.1}}));
  EXPECT_EQ(drunk["values"], (Json{{"drink", 20}, {"sober_rate", 0.4}, {"slur", true}, {"chatter", true}}));
  ASSERT_EQ(drunk["actions"].size(), 4u);
  EXPECT_EQ(drunk["actions"][0]["name"], "IncreaseDrunkness");
  EXPECT_EQ(drunk["actions"][0]["when"], "has said a line");
  EXPECT_TRUE(drunk["status"].is_null());  // nobody drinking
  const Json& weapon = byID["weapon"];
  EXPECT_EQ(weapon["id"], "weapon");
  EXPECT_EQ(weapon["enabled"], false);
  EXPECT_TRUE(weapon["actions"].is_null());
  EXPECT_TRUE(weapon["status"].is_null());
  EXPECT_EQ(weapon["values"], (Json{{"middle_share", 70}, {"low_share", 20}}));
}

}  // namespace
}  // namespace corvane::plugins::test
