// The action registry: the switches, who may take what now and in which order, the prompt list, and
// the actions of mods and plug-ins beside the files.
#include <filesystem>

#include "platform/files.h"
#include "program/actions/action_registry.h"
#include "program/base/port.h"
#include "program/events/web_port.h"
#include "program/templates/decorators.h"
#include "program/templates/jinja_eval.h"
#include "program/templates/prompts.h"
#include "tests/program/actions/actions_fixture.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

namespace fs = std::filesystem;

// The fixture for the registry in memory. A test writes its own files, calls reloadActions and
// then asks the registry. It doesn't call loadActions, which would write the built-ins' files too,
// so the expected lists can name every action there is.
class Registry : public test::ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    fs::create_directories(actionsFolder());
  }
  // A file written here reaches the registry only with the next reloadActions.
  void file(std::string_view base, std::string_view text) {
    ASSERT_TRUE(platform::writeFileAtomic(actionsFolder() / base, text));
  }
  // A game action with a category, a priority, an enabled flag and a rule text's first condition.
  void gameAction(std::string_view name, std::string_view category, int priority, bool enabled = true,
                  std::string_view rule = "") {
    std::string text =
        fmt::format("name: {}\ndescription: {} it.\ncategory: {}\nexecutor:\n  type: game\n  command: {}\n"
                    "enabled: {}\ndefaultPriority: {}\n",
                    name, name, category, name, enabled, priority);
    // The rule names a decorator and its argument but gives no operator and no expected value,
    // which is what the action "Never" below relies on.
    if (!rule.empty())
      text += fmt::format(
          "eligibilityRules:\n  - conditions:\n      - decoratorName: {}\n        arguments: [currentActor]\n"
          "    required: true\n",
          rule);
    file(std::string(name) + ".yaml", text);
  }
  // The order is kept, so comparing the result checks the sorting as well as the members.
  static std::vector<std::string> names(const std::vector<ActionPtr>& actions) {
    std::vector<std::string> out;
    for (const auto& a : actions) out.push_back(a->Name);
    return out;
  }
};

TEST_F(Registry, ASwitchAppliesToTheNameExactlyAsWritten) {
  gameAction("followPlayer2", "Custom", 5, false);
  gameAction("Wave", "Custom", 5, true);
  reloadActions();
  struct Case {
    std::string setting;  // "" for none
    bool on = false;
    std::string name;
    bool enabled;
  };
  // A setting wins over the file's flag in both directions: it turns Wave off and followPlayer2
  // on. Without one the flag counts, and a name that isn't registered is off.
  const Case cases[] = {
      {"", false, "Wave", true},  // no setting: the file's flag
      {"Wave", false, "Wave", false},
      {"wave", false, "Wave", true},  // a setting under another spelling does not apply
      {"", false, "followPlayer2", false},
      {"followPlayer2", true, "followPlayer2", true},
      {"", false, "NoSuchAction", false},
  };
  for (const auto& c : cases) {
    (void)updateConfig([&](Config& config) {
      // Every spelling used in the table is cleared first, or the setting of one case would still
      // apply in the next.
      config.Actions.erase("Wave");
      config.Actions.erase("wave");
      config.Actions.erase("followPlayer2");
      if (!c.setting.empty()) config.Actions[c.setting] = ActionSetting{c.on};
    });
    EXPECT_EQ(actionEnabled(c.name), c.enabled) << c.setting << " / " << c.name;
  }
  (void)updateConfig([](Config& config) { config.ActionsEnabled = false; });
  // The last case left no setting for Wave and its file says enabled, so only the general switch
  // can turn it off here.
  EXPECT_FALSE(actionEnabled("Wave"));
  // Somebody has to be in the world, or the empty list below would prove nothing about the switch.
  snapshot({{.id = test::entity(1)}});
  EXPECT_TRUE(eligibleFor(test::entity(1)).empty());
}

TEST_F(Registry, EligibleActionsComeByPriorityThenCategoryAndName) {
  gameAction("Zed", "Alpha", 5);
  gameAction("Amy", "Beta", 5);
  gameAction("Bob", "Alpha", 5);
  gameAction("Top", "Zulu", 10);
  gameAction("Later", "Alpha", 20, false);
  gameAction("Never", "Alpha", 30, true, "is_follower");  // a name only: passes only for nothing
  reloadActions();
  const std::string me = test::entity(1);
  snapshot({{.id = me}, {.id = test::entity(2), .dead = true}});
  // The full list goes by category and then name and ignores the priority: Alpha has Bob, Later,
  // Never and Zed, then come Beta's Amy and Zulu's Top. Disabled actions are in it.
  EXPECT_EQ(names(registeredActions()), (std::vector<std::string>{"Bob", "Later", "Never", "Zed", "Amy", "Top"}));
  // Top leads with 10 although its category sorts last. The others share priority 5, so Alpha's
  // Bob and Zed come before Beta's Amy. Later with 20 and Never with 30 would lead, but one is
  // disabled and the other fails its rule.
  EXPECT_EQ(names(eligibleFor(me)), (std::vector<std::string>{"Top", "Bob", "Zed", "Amy"}));
  // In turn: a dead person, the player under both ids, an id that isn't in the snapshot and an
  // empty id.
  for (std::string nobody : {test::entity(2), std::string("player"), test::kPlayer, test::entity(9), std::string()})
    EXPECT_TRUE(eligibleFor(nobody).empty()) << nobody;
  EXPECT_FALSE(actionEligibleNow(*actionByName("Never"), me));
  EXPECT_TRUE(actionEligibleNow(*actionByName("Later"), me)) << "without the enabled check";
}

// A prompt sees the switches, who may take what now and whether numbers may come up as this area
// answers them.
TEST_F(Registry, PromptsSeeTheSwitchesAndWhoMayTakeWhat) {
  gameAction("Top", "Zulu", 10);
  gameAction("Bob", "Alpha", 5);
  gameAction("Later", "Alpha", 20, false);
  reloadActions();
  const std::string me = test::entity(1);
  snapshot({{.id = me}});
  // One template asks all the questions, so each expected text below is the two switches, the
  // names in order of priority and the number flag.
  const std::string probe = "{{ is_action_enabled('Bob') }} {{ is_action_enabled('Later') }} "
                            "{{ get_eligible_actions(npc_id)|join(',') }} {{ npc.numberTalkOK }}";
  auto render = [&] {
    const templates::Map vars{{"npc_id", templates::Value::string(me)}};
    templates::RenderResult r = templates::renderString("probe", probe, templates::promptVars(vars));
    // A template error comes back as the text, so a failing comparison shows the reason.
    return r.ok() ? r.text : r.error->message;
  };
  EXPECT_EQ(render(), "true false Top,Bob false");
  // Only the conversation changes between the two renderings. The same template must give a new
  // answer with no reload and no new snapshot.
  npcs::withNPC(me, [](npcs::NPC& npc) {
    npc.History.push_back({Time(clock().now()), "Jason", "can I get your number?"});
  });
  EXPECT_EQ(render(), "true false Top,Bob true") << "the player just asked for the number";
}

TEST_F(Registry, ThePromptListRendersDescriptionsForThePerson) {
  // The file's name has nothing to do with the action's: A.yaml registers "Go".
  file("A.yaml",
       "name: Go\ndescription: \"Go with {{ player.name }}, {{ npc.name }}.\"\nexecutor:\n  type: game\n  command: go\n"
       "parameterMapping:\n  - type: dynamic\n    name: where\n    description: the place\nenabled: true\n");
  file(
      "B.yaml",
      "name: Plain\ndescription: Just wave {no template here.\nexecutor:\n  type: game\n  command: wave\nenabled: true\n");
  // The expression is never closed, so it can't be rendered. The list then shows the description
  // as written instead of losing the action.
  file("C.yaml",
       "name: Broken\ndescription: \"Say {{ player.name\"\nexecutor:\n  type: game\n  command: say\nenabled: true\n");
  reloadActions();
  const std::string me = test::entity(1);
  snapshot({{.id = me}});
  const std::string name = npcs::npcName(me);
  // PARAMS appears only for an action that has parameters. The three escaped bytes are a long dash
  // in UTF-8, and the space after them also ends the last hex escape, which would otherwise take
  // in a following hex digit. Lines are parted by a newline, with none after the last.
  EXPECT_EQ(actionListText({actionByName("Go"), actionByName("Plain"), actionByName("Broken")}, me),
            "- `Go` PARAMS: {\"where\": \"the place\"} \xE2\x80\x94 Go with Jason, " + name +
                ".\n- `Plain` \xE2\x80\x94 Just wave {no template here.\n- `Broken` \xE2\x80\x94 Say {{ player.name");
  EXPECT_EQ(actionListText({}, me), "");
}

TEST_F(Registry, ModActionsReplaceFileActionsAndOutliveReloads) {
  gameAction("Wave", "Custom", 5);
  reloadActions();
  std::vector<std::string> noted;
  // The mod registry is above the actions: one that keeps the names stands in for it.
  struct Mods : events::WebPort {
    // Keeps the names in the test's own vector, so the test can see that registering an action
    // also reports its mod.
    void noteMod(const std::string& mod) override { noted->push_back(mod); }
    std::vector<std::string>* noted = nullptr;
  };
  auto mods = std::make_shared<Mods>();
  mods->noted = &noted;
  portOf<events::WebPort>().replace(mods);
  // The name differs from the file's "Wave" in case only, and that is enough for the two to
  // compete for one place.
  ActionFile mod{.Name = "wave", .Description = "The mod's wave.", .Enabled = true};
  mod.Executor.URL = "http://localhost:7000/wave";
  (void)feed("system");
  ASSERT_TRUE(registerAPIAction("Waver", mod));
  EXPECT_EQ(noted, std::vector<std::string>{"Waver"});
  const std::string taken = "system||The action wave of the mod Waver takes the place of the action file Wave.yaml";
  // The feed was read just before registering, so this holds only what the registration added. The
  // same single line after the reload below is therefore a second notice and not the first one
  // again.
  EXPECT_EQ(feed("system"), std::vector<std::string>{taken}) << "the user is told, as a reload tells again";
  ActionPtr wave = actionByName("Wave");
  EXPECT_EQ(wave->Source, "api:Waver");
  EXPECT_EQ(wave->File.Executor.Type, "http") << "a mod's action without a type calls back";
  // The switch is stored as "wave", the mod's spelling, because settings are matched exactly. at()
  // throws if registering made no entry.
  EXPECT_TRUE(C()->Actions.at("wave").Enabled) << "its switch, under its own spelling";
  reloadActions();
  EXPECT_EQ(actionByName("wave")->Source, "api:Waver") << "a reload keeps it in the file's place";
  EXPECT_EQ(feed("system"), std::vector<std::string>{taken});

  ActionFile bad{.Name = "Bad"};
  // A mod's action goes through the same checks as a file, with the same message, and a refused
  // one leaves nothing in the registry.
  bad.Executor.Type = "game";
  auto refused = registerAPIAction("Waver", bad);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "executor.command is required for game actions");
  EXPECT_FALSE(actionByName("Bad"));

  gameAction("Stay", "Custom", 5);
  reloadActions();
  // Only an action registered by a mod can be taken out this way. The result says whether one was
  // removed, so the second try on "wave" below is false as well.
  EXPECT_FALSE(unregisterAPIAction("stay")) << "a file's action stays";
  EXPECT_TRUE(actionByName("Stay"));
  EXPECT_TRUE(unregisterAPIAction("WAVE"));
  EXPECT_FALSE(actionByName("wave")) << "the file's action is not brought back until the next reload";
  EXPECT_FALSE(unregisterAPIAction("wave"));
  reloadActions();
  // Wave.yaml was on disk all the time. With the mod's action gone, nothing stands in its place at
  // this reload.
  EXPECT_EQ(actionByName("wave")->Source, "file");
}

TEST_F(Registry, PluginActionsHaveTheirOwnTestAndLeaveWithTheirPlugin) {
  const std::string me = test::entity(1), other = test::entity(2);
  snapshot({{.id = me}, {.id = other, .x = 9}});
  ActionDef fetch{.Name = "FetchPerson", .Description = "Go get someone.", .DefaultOn = true};
  // The test is given the person both as the snapshot has them and as the program remembers them,
  // and both must be the same one. It captures by reference, so the action must not be used after
  // this function's locals are gone.
  fetch.eligible = [&](const Ped& ped, const npcs::NPC& npc, const Snapshot&) { return ped.ID == me && npc.ID == me; };
  fetch.run = [](const SnapshotPtr&, const npcs::NPC&, const Params&) { return std::string(); };
  addPluginActions("intel", "Intel", {fetch});
  ActionPtr added = actionByName("fetchperson");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->Source, "plugin:intel");
  EXPECT_EQ(added->Category, "Intel");
  EXPECT_TRUE(added->File.Enabled);
  // Adding a plug-in's action also makes its switch, set from DefaultOn.
  EXPECT_TRUE(C()->Actions.at("FetchPerson").Enabled);
  EXPECT_EQ(names(eligibleFor(me)), std::vector<std::string>{"FetchPerson"});
  // The other person is alive and in the snapshot, and the action is enabled, so nothing but the
  // plug-in's own test keeps it from them.
  EXPECT_TRUE(eligibleFor(other).empty()) << "its own test decides";
  EXPECT_FALSE(actionEligibleNow(*added, other));
  EXPECT_FALSE(actionEligibleNow(*added, test::entity(7))) << "nobody in the world";
  // Another plug-in's id must leave this action alone: removal goes by the id given when the
  // actions were added.
  removePluginActions("agency");
  EXPECT_TRUE(actionByName("FetchPerson"));
  removePluginActions("intel");
  EXPECT_FALSE(actionByName("FetchPerson"));
}

}  // namespace
}  // namespace corvane::actions
