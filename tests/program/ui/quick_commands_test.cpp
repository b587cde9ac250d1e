// The text box's option row: the lists for a person and for the group, built from the snapshot, the
// record, the relation and the settings, and what a chosen option sends and reports through the game
// UI bridge.
#include "program/actions/action_registry.h"
#include "program/base/port.h"
#include "program/memory/vehicles_port.h"
#include "program/memory/relations.h"
#include "program/ui/quick_commands.h"
#include "tests/program/ui/game_ui_fixture.h"

namespace corvane::ui::test {
namespace {

// Gives the labels in the order of the row, so a position here is also the index runTextBoxOption
// takes.
std::vector<std::string> labels(const std::string& target) {
  std::vector<std::string> out;
  for (const auto& o : textBoxOptions(target)) out.push_back(o.Label);
  return out;
}

// Turns the game UI bridge on after the base set-up, because the option reports are read from the
// card lines it sends.
class QuickCommandsTest : public GameUiTest {
 protected:
  void SetUp() override {
    GameUiTest::SetUp();
    bridge(true);
  }
  // Lines from several reports add up here, as nothing empties the list; a count over it covers
  // all earlier reportOf calls of the test.
  std::vector<std::string> before;  // the lines sent before each report
  // The texts of the cards the bridge shows next (the option's report), in order, after the option ran.
  std::string reportOf(const std::string& target, int index) {
    // Without this jump of the clock, a report close behind another could be held back by the
    // repeat rules.
    later(11s);  // past the repeat rules of the report before
    runTextBoxOption(target, index);
    // Returns the first card that arrives, so a late card from an earlier option would be taken
    // for this one's. The ten seconds apply to each line, not to the whole wait.
    while (auto line = client.nextLine(std::chrono::seconds(10))) {
      if (line->starts_with("UI\tcard")) return words(*line)[3];
      before.push_back(*line);
    }
    return "(no card)";
  }
};

// Compares three people side by side. The friend is a follower, waiting, followed by car and
// already a contact, so the row offers the opposite steps. The officer differs from the stranger
// by the police mark and is not offered Set Companion.
TEST_F(QuickCommandsTest, ThePersonsOptionsFollowWhoTheyAre) {
  std::string stranger = entity(1), friendly = entity(2), officer = entity(3);
  scene({{.id = stranger, .y = 3}, {.id = friendly, .y = 4, .follower = true, .veh = true}, {.id = officer, .y = 5}});
  for (const auto& id : {stranger, friendly, officer}) npcs::getNPC(id);
  std::string friendKey = npcs::npcSnapshot(friendly).Key;
  npcs::withNPC(friendly, [](npcs::NPC& n) {
    n.CVID = "cv-2";
    n.Waiting = true;
  });
  memory::setContact(friendKey);
  // The friend follows in their own car; the vehicles answer the rest.
  struct FriendInCar final : memory::VehiclesPort {
    // Wraps the real vehicles port: carFollowing is answered here, true only for the friend's key,
    // and the other two calls are passed on.
    FriendInCar(std::shared_ptr<memory::VehiclesPort> vehicles, std::string key)
        : vehicles(std::move(vehicles)), key(std::move(key)) {}
    std::optional<memory::CarKind> carKindOf(const std::string& modelKey) override {
      return vehicles->carKindOf(modelKey);
    }
    bool playerTookCar() override { return vehicles->playerTookCar(); }
    bool carFollowing(std::string_view id) override { return id == key; }
    std::shared_ptr<memory::VehiclesPort> vehicles;
    std::string key;
  };
  // The wrapper is built, and holds the current port, before replace installs it. Fetching the
  // port later, from inside the wrapper, would make it forward to itself.
  portOf<memory::VehiclesPort>().replace(
      std::make_shared<FriendInCar>(portOf<memory::VehiclesPort>().operator->(), friendKey));
  npcs::withNPC(officer, [](npcs::NPC& n) { n.Police = true; });

  EXPECT_EQ(labels(stranger), (std::vector<std::string>{"Set Companion", "Persist", "Get Contact"}));
  EXPECT_EQ(labels(friendly),
            (std::vector<std::string>{"Remove Companion", "Follow On Foot", "Come Along", "Remove Contact"}));
  EXPECT_EQ(labels(officer), (std::vector<std::string>{"Persist", "Get Contact"}));
  EXPECT_TRUE(labels(entity(50)).empty()) << "nobody known";
  EXPECT_TRUE(labels("").empty());
}

// The indexes used below are 1 for Fix Follow, 2 for the pace, 3 for the formation and 4 for
// Teleport All. The unknown formation "zigzag" is labelled Loose but stays in the configuration
// until the option is run.
TEST_F(QuickCommandsTest, GroupOptionsCountTheCompanionsAndCyclePaceAndFormation) {
  std::string a = entity(1), b = entity(2), c = entity(3);
  updateConfig([](Config& cfg) {
    cfg.CompanionPace = "Run";
    cfg.Formation = "zigzag";
  });
  EXPECT_EQ(labels("group"),
            (std::vector<std::string>{"Dismiss All", "Fix Follow", "Pace: Run", "Formation: Loose", "Teleport All"}));
  EXPECT_TRUE(textBoxOptions("group")[2].Stay);

  scene({});
  EXPECT_EQ(reportOf("group", 1), "No companions to fix");
  scene({{.id = a, .y = 2, .follower = true}});
  EXPECT_EQ(reportOf("group", 1), "Follow fixed for 1 companion");
  // The guard counts as a companion along with the two followers, which makes three.
  scene({{.id = a, .y = 2, .follower = true}, {.id = b, .y = 3, .guard = true}, {.id = c, .y = 4, .follower = true}});
  EXPECT_EQ(reportOf("group", 1), "Follow fixed for 3 companions");
  std::size_t fixes = 0;
  // The run without companions sent no fix line, the next sent one and the last three, so the sum
  // is 4.
  for (const auto& line : before) fixes += line.starts_with("ACT\tcomp_fix\t") && line.ends_with("\tfollow");
  EXPECT_EQ(fixes, 4u) << "one and then three companions";
  EXPECT_EQ(reportOf("group", 4), "Brought 3 companions to you");

  EXPECT_EQ(reportOf("group", 2), "Companions' pace: Sprint");
  EXPECT_EQ(labels("group")[2], "Pace: Sprint");
  EXPECT_EQ(reportOf("group", 2), "Companions' pace: Your pace");
  // The label already read Loose, yet this first step only replaces the unknown value with Loose.
  // The step after it moves on to Line.
  EXPECT_EQ(reportOf("group", 3), "Companions' formation: Loose") << "from outside the cycle to its start";
  EXPECT_EQ(reportOf("group", 3), "Companions' formation: Line");
  EXPECT_EQ(labels("group")[3], "Formation: Line");
}

// Replaces two actions by name. The first shows a notice and also returns a text, which must not
// become a second card; the second returns nothing, so the option has to make up the report.
TEST_F(QuickCommandsTest, AnActionThatShowedItsOwnNoticeIsNotAnnouncedAgain) {
  std::string stranger = entity(1);
  scene({{.id = stranger, .y = 3}});
  npcs::getNPC(stranger);
  std::vector<actions::ActionDef> defs(2);
  defs[0].Name = "GiveContactToPlayer";
  defs[0].run = [](const SnapshotPtr&, const npcs::NPC& person, const actions::Params& params) {
    // Reading "_forced" with at() throws if the option did not pass it, and the 1 expected in the
    // card shows the value it passed.
    uiNote("sms", person.Name, "Here's my number (" + params.at("_forced") + ")");
    return std::string("should not be shown");
  };
  defs[1].Name = "FollowPlayer";
  defs[1].run = [](const SnapshotPtr&, const npcs::NPC&, const actions::Params&) { return std::string(); };
  actions::addPluginActions("uitest", "UI test", defs);

  auto options = labels(stranger);
  ASSERT_EQ(options.back(), "Get Contact");
  runTextBoxOption(stranger, static_cast<int>(options.size()) - 1);
  std::string own = awaitCommand("UI\tcard");
  EXPECT_NE(own.find("Here's my number (1)"), std::string::npos) << own;
  // An action without a text is reported as its label and the person's name.
  std::string name = npcs::npcName(stranger);
  // The first action must be finished before the next option runs; otherwise a wrongly sent second
  // card could still arrive after the checks.
  Program::current().background().waitIdle(10s);
  EXPECT_EQ(reportOf(stranger, 0), "Set Companion: " + name);
  EXPECT_TRUE(sentOf("UI").empty()) << "the first action's text never followed its own notice";
}

}  // namespace
}  // namespace corvane::ui::test
