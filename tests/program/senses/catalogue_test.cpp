// The senses' template functions through the real template engine on a fixture snapshot, their event
// schemas in the shared table, and their triggers as the trigger files the program writes (read back
// with Python's YAML reader).
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "program/base/port.h"
#include "program/events/schema.h"
#include "program/events/trigger.h"
#include "program/persona/companions_port.h"
#include "program/templates/companions_port.h"
#include "program/templates/decorators.h"
#include "program/templates/jinja_eval.h"
#include "tests/program/senses/senses_fixture.h"

namespace corvane::senses::test {
namespace {

// A failed render returns its text with the error message behind it, so a broken template shows
// its reason in the failed comparison.
std::string render(std::string_view text) {
  auto r = templates::renderString("test", text, {});
  return r.ok() ? r.text : r.text + " !! " + r.error->message;
}

// The tests start from the same on-foot snapshot, sent once the base fixture is up; one that needs
// the player in a vehicle snaps world(true) itself.
class Functions : public SensesTest {
 protected:
  void SetUp() override {
    SensesTest::SetUp();
    snap(world(false));
  }
  // The fixture snapshot: the player walks in the road with a pistol, aiming at a sprinter and looking at
  // a car; around them people in a boat, in a car of two, alone in a car, in the water and in a shop.
  SnapshotLine world(bool driving) {
    auto id = [](int n) { return entity(n); };
    // The model key shared by the player's look, three riders and the parked vehicle; the look and
    // that vehicle are both expected to read Truffade Adder (super).
    const std::string car = "00ABCDEF12345678";
    // Returns the builder, so callers can still add a mv or a y.
    auto inCar = [](const std::string& who, double x, const std::string& mk) {
      return SnapPerson(who).human().set("x", x).inVehicle().set("vmk", mk);
    };
    // Some entries conflict on purpose of the checks: the swimmer also has an interior, and the
    // player carries a radio value and a passenger count even on foot. The positions feed the
    // expected counts and distances.
    return SnapshotLine()
        .ms(1)
        .player(SnapPlayer()
                    .at(0, 0, 0)
                    .set("mv", "walk")
                    .set("foot", "road")
                    .armed()
                    .set("wpn", 453432689)
                    .set("aim", id(1))
                    .inVehicle(driving)
                    .set("radio", 8738)
                    .set("vinfo", {{"pax", 3}})
                    .set("look", {{"t", 2}, {"mk", car}, {"d", 12.4}}))
        .person(SnapPerson(id(1)).human().set("x", 5).set("mv", "sprint").set("foot", "sidewalk").armed())
        .person(inCar(id(2), 10, "1111111111111111").set("mv", "boat"))
        .person(inCar(id(3), 20, car).set("mv", "walk"))
        .person(inCar(id(4), 22, car).set("y", 1))
        .person(inCar(id(5), 40, car).set("mv", "dance"))
        .person(SnapPerson(id(6)).human().set("x", -5).set("wat", true).set("int", 3))
        .person(SnapPerson(id(7)).human().set("x", 3).set("y", 4).set("int", 4))
        .vehicle(SnapVehicle(id(50)).set("mk", car).set("x", 45).set("y", 0).set("siren", true));
  }
};

TEST_F(Functions, HowPeopleMoveAndStand) {
  const std::string a = entity(1), boat = entity(2), car = entity(3), alone = entity(5), swimmer = entity(6),
                    shopper = entity(7);
  // Being in a vehicle beats the mv words walk and dance, but mv boat still picks the boat
  // wording. An id that is not in the snapshot reads as walking.
  EXPECT_EQ(render("{{ movement_state('player') }}|{{ movement_state('" + a + "') }}|{{ movement_state('" + boat +
                   "') }}|{{ movement_state('" + car + "') }}|{{ movement_state('nobody') }}"),
            "walking|sprinting|on a boat|in a vehicle|walking");
  // Water comes before the interior for the swimmer, who has both; the rider in the boat has no
  // foot value and gets unknown.
  EXPECT_EQ(render("{{ footing('player') }}|{{ footing('" + a + "') }}|{{ footing('" + swimmer + "') }}|{{ footing('" +
                   shopper + "') }}|{{ footing('" + boat + "') }}"),
            "in the road|on the sidewalk|in the water|inside|unknown");
  EXPECT_EQ(render("{{ interior_name('" + shopper + "') }}|{{ interior_name('player') }}"), "Quik Mart|");
  // Armed without a weapon number gives the general wording, and unarmed gives empty text.
  EXPECT_EQ(
      render("{{ weapon_in_hand('player') }}|{{ weapon_in_hand('" + a + "') }}|{{ weapon_in_hand('" + boat + "') }}"),
      "Pistol|a weapon|");
  EXPECT_EQ(render("{{ vehicle_class('" + boat + "') }}|{{ vehicle_class('player') }}"), "boats|");
  // Riders of the same model count together when close: those at 20 and 22 are about 2.2 m apart
  // and make 2, while the third, 18 m further on, is alone. The player's 3 is the pax value in
  // vinfo.
  EXPECT_EQ(render("{{ vehicle_passengers('" + car + "') }}|{{ vehicle_passengers('" + alone +
                   "') }}|{{ vehicle_passengers('" + a + "') }}|{{ vehicle_passengers('player') }}"),
            "2|1|0|3");
  EXPECT_EQ(render("{{ movement_state('" + alone + "') }}"), "in a vehicle");
}

// Out together is the companions' answer, and they are not installed here: the test's answer stands in.
struct TogetherStandIn final : persona::CompanionsPort {
  explicit TogetherStandIn(std::function<bool(std::string_view, std::string_view)> answer)
      : answer(std::move(answer)) {}
  bool isTogether(std::string_view a, std::string_view b) override { return answer(a, b); }
  std::function<bool(std::string_view, std::string_view)> answer;
};

TEST_F(Functions, WhatTheyHoldAndWhoTheyAreWith) {
  const std::string a = entity(1), boat = entity(2), car = entity(3), mate = entity(4);
  EXPECT_EQ(render("{{ is_armed('player') }}|{{ is_armed('" + a + "') }}|{{ is_armed('" + boat + "') }}"),
            "true|true|false");
  EXPECT_EQ(render("{{ player_aiming_at('" + a + "') }}|{{ player_aiming_at('" + boat + "') }}"), "true|false");
  EXPECT_EQ(render("{{ companions_of('" + car + "') }}"), "") << "nobody while the companions are not there";
  // The companions' answers, as that area will give them.
  struct Company : templates::CompanionsPort {
    std::string car, boat, mate;
    std::vector<std::string> companionsOf(const Snapshot&, std::string_view id) override {
      // The rendered list must keep this order, mate then boat; an id other than car has no
      // companions.
      return id == car ? std::vector<std::string>{mate, boat} : std::vector<std::string>{};
    }
    std::string otherFor(std::string_view, std::string_view other) override {
      return other == mate ? "Rosa (the woman in red)" : "a man in a boat";
    }
  };
  auto company = std::make_shared<Company>();
  company->car = car;
  company->boat = boat;
  company->mate = mate;
  // Two ports are replaced because two functions ask them: companions_of takes the list and the
  // wording from the first, is_with its yes or no from the second.
  portOf<templates::CompanionsPort>().replace(company);
  portOf<persona::CompanionsPort>().replace(
      std::make_shared<TogetherStandIn>([&](std::string_view x, std::string_view y) { return x == car && y == mate; }));
  EXPECT_EQ(render("{{ companions_of('" + car + "') }}"), "Rosa (the woman in red), a man in a boat");
  EXPECT_EQ(render("{{ is_with('" + car + "', '" + mate + "') }}|{{ is_with('" + car + "', 'player') }}"),
            "true|false");
  // The senses' is_armed replaced the general one of that name.
  auto list = templates::decoratorList();
  auto armed = std::find_if(list.begin(), list.end(), [](const auto& d) { return d.Name == "is_armed"; });
  ASSERT_NE(armed, list.end());
  EXPECT_EQ(armed->Category, "Senses");
  EXPECT_EQ(armed->Description, "Holding a weapon right now.");
  // Pins the size of the category, so adding or removing a senses function means changing this
  // number.
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const auto& d) { return d.Category == "Senses"; }), 13);
}

TEST_F(Functions, WhatThePlayerSeesAndHears) {
  // The siren is exactly 45 m away, so a limit of 45 includes it. 0 does not mean no distance: it
  // falls back to a range that reaches the siren.
  EXPECT_EQ(render("{{ siren_near(0) }}|{{ siren_near(40) }}|{{ siren_near(45) }}"), "true|false|true");
  EXPECT_EQ(render("{{ player_looking_at() }}"), "a Truffade Adder (super), 12 m away");
  EXPECT_EQ(render("{{ radio_station() }}"), "") << "on foot";
  // The radio value is the same in both snapshots; being in the vehicle is all that changes, so
  // that alone brings the station out.
  snap(world(true));
  EXPECT_EQ(render("{{ radio_station() }}"), "Wave 103.3") << "the label table's name wins";
}

TEST_F(Functions, TheWorldBlockSaysWhatThePlayerLooksAtAndHowTheCarsAre) {
  const std::string block = render("{{ world_context() }}");
  // Looked for as parts, since the block can hold other lines as well. The vehicle at x 45 and y 0
  // lies east of the player.
  EXPECT_NE(block.find("The player is looking at: a Truffade Adder (super), 12 m away\n"), std::string::npos) << block;
  EXPECT_NE(block.find("Vehicles around: Truffade Adder (super) (parked, siren on, 45 m east)"), std::string::npos)
      << block;
}

// Built on SensesTest because Functions would already have sent a snapshot. Without one the
// answers are empty, not the walking and unknown that a snapshot with too little data gives.
TEST_F(SensesTest, BeforeTheFirstSnapshotTheFunctionsKnowNothing) {
  EXPECT_EQ(render("{{ movement_state('player') }}|{{ footing('player') }}|{{ is_armed('player') }}|"
                   "{{ vehicle_passengers('player') }}|{{ player_aiming_at('x') }}|{{ radio_station() }}"),
            "||false|0|false|");
}

TEST_F(SensesTest, TheSchemasAreBuiltIn) {
  const char* types[] = {"weapon_drawn",        "weapon_holstered", "entered_vehicle", "player_entered_vehicle",
                         "player_left_vehicle", "left_vehicle",     "started_running", "fell",
                         "went_swimming",       "siren_passing",    "walked_inside",   "walked_outside",
                         "ran_red_light"};
  for (const char* type : types) {
    auto schema = events::getSchema(type);
    // Ends the test on a missing schema, since the lines below dereference it; that also covers
    // the two types looked up again after the loop.
    ASSERT_TRUE(schema) << type;
    EXPECT_EQ(schema->Source, "builtin") << type;
    EXPECT_TRUE(schema->IsEphemeral) << type;
    EXPECT_EQ(schema->FormatTemplates.at("compact"), "{{ text }}") << type;
    EXPECT_EQ(schema->FormatTemplates.at("recent_events"), "{{ text }}") << type;
  }
  EXPECT_FALSE(events::getSchema("threat_response")) << "no schema of its own";
  auto drawn = events::getSchema("weapon_drawn");
  EXPECT_EQ(drawn->DisplayName, "Weapon drawn");
  // 5 minutes in milliseconds, against 4 minutes for the red light.
  EXPECT_EQ(drawn->DefaultTTLMs, 300000);
  EXPECT_EQ(events::getSchema("ran_red_light")->DefaultTTLMs, 240000);
  EXPECT_EQ(events::validateEventData("entered_vehicle", Json{{"driver", "yes"}}).size(), 1u) << "driver is a bool";
  events::EventSchema mine;
  mine.Type = "siren_passing";
  EXPECT_FALSE(events::registerEventSchema(mine)) << "a mod cannot replace it";
}

TEST_F(SensesTest, TheTriggersAreWrittenAsFilesThatYAMLReads) {
  // Has to come first: the script below reads the trigger files that are in the folder after this
  // call.
  events::loadTriggers();
  auto script = folder_.path() / "check.py";
  // The stream is a temporary and closes at the end of the statement, so the script is complete
  // before it runs. None in the table means the file must give no nearbyRadius, and a failed
  // assert ends Python with a nonzero status.
  std::ofstream(script) << R"(import sys, yaml
folder = sys.argv[1]
want = {
  "corvane_armed_nearby_nervous": ("weapon_drawn", "npc_dialogue", "*{{ event.text }}, right near you.*", "nearby", 15, "nearby_npcs", 0.35, 120, 2),
  "corvane_aimed_at_reacts": ("weapon_threat", "npc_dialogue", "*{{ player.name }} is pointing a gun at you.*", "target", None, "target", 0.8, 30, 3),
  "corvane_passenger_red_light": ("ran_red_light", "npc_dialogue", "*{{ player.name }} just blew through a red light with you in the car.*", "followers", None, "followers", 0.6, 120, 2),
  "corvane_siren_comment": ("siren_passing", "npc_thought", "{{ event.text }}.", "nearby", 30, "nearby_npcs", 0.3, 180, 1),
}
for name, (event, kind, content, scope, radius, audience, chance, cooldown, priority) in want.items():
    t = yaml.safe_load(open(f"{folder}/{name}.yaml"))
    assert t["name"] == name, t
    assert t["eventCriteria"] == {"eventType": event}, t["eventCriteria"]
    r = t["response"]
    assert (r["type"], r["content"], r["targetScope"]) == (kind, content, scope), r
    assert r.get("nearbyRadius") == radius, r
    assert (t["audience"], t["enabled"], t["probability"], t["cooldownSeconds"], t["priority"]) == (audience, True, chance, cooldown, priority), t
    assert "interrupt" not in t and "targetName" not in r and "effectId" not in r, t
print("ok")
)";
  // The single quotes keep a path with spaces in one piece. python3 and its yaml module have to be
  // installed, or the status is not 0.
  std::string command = "python3 '" + script.string() + "' '" + (folder_.path() / "triggers").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // The script looked at the files alone; this counts in the program's own list, where the four
  // must be enabled and come from a file.
  int mine = 0;
  for (const auto& t : events::triggerList())
    if (t.Name == "corvane_armed_nearby_nervous" || t.Name == "corvane_aimed_at_reacts" ||
        t.Name == "corvane_passenger_red_light" || t.Name == "corvane_siren_comment")
      mine += t.Enabled && t.Source == "file" ? 1 : 0;
  EXPECT_EQ(mine, 4) << "loaded back from their files, switched on";
}

}  // namespace
}  // namespace corvane::senses::test
