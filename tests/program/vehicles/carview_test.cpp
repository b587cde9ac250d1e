// The player's car through the installed points: the companions' complaints from their history lines,
// the red-light claim of the senses, the trigger gates, and the district and nag notes of a reply.
#include "program/vehicles/carview.h"

#include <filesystem>

#include "program/base/port.h"
#include "program/dialogue/points.h"
#include "program/events/vehicles_port.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/senses/vehicles_port.h"
#include "tests/program/vehicles/roads_fixture.h"
#include "tests/support/build_paths.h"

namespace corvane::vehicles::test {
namespace {

using namespace std::chrono_literals;

// People are told apart by these entity ids alone: kMate plays the companion in the scenes below
// and kStranger a passer-by.
const std::string kMate = entity(81), kStranger = entity(82), kDriver = entity(83);

class CarViewTest : public RoadsTest {
 protected:
  // The runtime data comes from the tests' own fixtures folder and is loaded before the base
  // set-up runs.
  void SetUp() override {
    loadRuntimeDataFrom(corvane::test::testsRoot() / "program/vehicles/fixtures/roads-runtime");
    RoadsTest::SetUp();
  }
  // The player gets into a car (a new ride) with the companion riding along.
  void newRide() {
    // The snapshot on foot comes first so that the next one shows a change, the player getting in.
    // Without it a second call in the same test would only continue the ride already under way.
    shot({}, people(false));
    rideAs = SnapPlayer().inVehicle().driving().vehicleModel("00000000000000B3");
    shot(rideAs, people(true));
    // The store entry is fetched only after a snapshot has shown the person. Name and Following
    // are then set by hand, since the complaints are credited to a companion.
    npcs::getNPC(kMate);
    npcs::withNPC(kMate, [](npcs::NPC& n) {
      n.Name = "Ana";
      n.Following = true;
    });
  }
  // With riding false the companion stands on foot 1 m from the player, still flagged as a
  // follower. The stranger is on foot at 20 m either way.
  std::vector<SnapPerson> people(bool riding) const {
    return {ped(kMate, 1).follower().inPlayersVehicle(riding).inVehicle(riding), ped(kStranger, 20)};
  }
  // A companion line as the history takes it.
  void says(const std::string& line) { npcs::addHistory(kMate, "Ana", line); }

  // The lines a registered prompt note gives for the person.
  std::vector<std::string> note(dialogue::PromptNote which, const std::string& id) {
    // The ask only points to this copy, so it has to outlive the run of the note below.
    const npcs::NPC npc = npcs::npcSnapshot(id);
    dialogue::ReplyAsk ask{.speaker = id, .target = "player", .trigger = "hi", .npc = &npc};
    // The first entry registered under the key answers and the search stops there.
    for (const auto& e : dialogue::dialoguePoints().promptNotes.entries())
      if (e.key == which) return e.run(ask);
    // Several tests expect an empty note, so a missing registration must fail here rather than
    // pass as "nothing to say".
    ADD_FAILURE() << "the note is not registered";
    return {};
  }
  // Kept so that a test can show the same car again with other people in it, without starting a
  // new ride.
  SnapPlayer rideAs;
};

// Each line is said twice in a ride of its own. The red-light column is checked after the first
// time and the complaint column after the second, because one mention settles the red light but
// nagging takes two complaints.
TEST_F(CarViewTest, ComplaintAndRedLightLinesAreCountedByThePatterns) {
  struct Case {
    std::string line;
    bool complaint, redLight;
  } cases[] = {
      {"Slow down, you're going to kill us!", true, false},
      {"SLOW IT DOWN, please", true, false},
      {"You just ran the red light!", true, true},
      {"The lights were red back there", true, true},
      {"The light is red.", false, false},  // a red-light pattern only: not counted at all
      {"Nice car, whose is it?", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new ride starts the counts from zero, so no case inherits the complaints of the one
    // before.
    newRide();
    says(c.line);
    EXPECT_EQ(portOf<events::VehiclesPort>()->redLightNagged(), c.redLight);
    EXPECT_FALSE(portOf<events::VehiclesPort>()->driveNagged()) << "one complaint is not yet nagging";
    says(c.line);
    EXPECT_EQ(portOf<events::VehiclesPort>()->driveNagged(), c.complaint);
  }
}

// The companion still follows but is no longer shown in the player's car. The line is one that
// counts when riding and is said twice, enough to reach nagging, so only the seat can explain the
// false result.
TEST_F(CarViewTest, OnlyLinesSaidInThePlayersCarWhileItRunsCount) {
  newRide();
  shot(rideAs, {ped(kMate, 1).follower()});  // the companion is not riding along
  says("Slow down!");
  says("Slow down!");
  EXPECT_FALSE(portOf<events::VehiclesPort>()->driveNagged());
}

// The two complaints are worded differently, which shows that they are added up by pattern and not
// by equal text.
TEST_F(CarViewTest, TwoComplaintsGiveTheAlreadySaidNoteUntilTheNextRide) {
  newRide();
  says("Slow down!");
  EXPECT_TRUE(note(dialogue::PromptNote::DriveNag, kMate).empty());
  says("Ease up on the gas, you drive like a maniac");
  EXPECT_EQ(note(dialogue::PromptNote::DriveNag, kMate),
            Lines{"You've already said your piece about Vic's driving this ride: don't bring up the speed or the "
                  "red lights again. A crash, a near miss or the cops is different."});
  // The new ride empties the note. After it a single red-light line is enough for the narrower
  // note, which rules out red lights but not talk of the speed.
  newRide();
  EXPECT_TRUE(note(dialogue::PromptNote::DriveNag, kMate).empty());
  says("you ran the red light");
  EXPECT_EQ(note(dialogue::PromptNote::DriveNag, kMate),
            Lines{"The red light's already been mentioned this ride: don't bring up red lights again."});
}

TEST_F(CarViewTest, RidingAlongTheNoteSaysWhoIsAtTheWheel) {
  shot({}, people(false));
  npcs::getNPC(kMate);
  npcs::withNPC(kMate, [](npcs::NPC& n) {
    n.Name = "Ana";
    n.Following = true;
  });
  // The player sits in the car without the driving flag while the companion has it. No complaint
  // has been made here, so the note comes from the seats alone.
  shot(SnapPlayer().inVehicle(), {ped(kMate, 1).follower().inPlayersVehicle().inVehicle().driving()});
  EXPECT_EQ(note(dialogue::PromptNote::DriveNag, kMate),
            Lines{"Vic is riding as a passenger, not driving: you is at the wheel. Don't blame Vic for the driving, "
                  "the speed, the lights or anything the car does."});
}

// The claim can be used up in two ways: by an earlier claim in the same ride, or by a companion
// who has already mentioned the light. The third ride shows that neither carries over.
TEST_F(CarViewTest, TheRedLightIsClaimedOnceARideAndNotAfterAMention) {
  auto& senses = portOf<senses::VehiclesPort>();
  newRide();
  EXPECT_TRUE(senses->claimRedLight());
  EXPECT_FALSE(senses->claimRedLight());
  newRide();
  says("Dude, you ran that red light");
  EXPECT_FALSE(senses->claimRedLight());
  newRide();
  EXPECT_TRUE(senses->claimRedLight());
}

// The x coordinate picks the district: 0 is Little Cuba, 5000 Starfish Island and 10000 Ocean
// Beach. The same super car stands out in the first, goes unmentioned in the second and gets a
// milder line in the third. An empty list means that no note is given.
TEST_F(CarViewTest, TheDistrictNotes) {
  const std::string kStandsOut =
      "Vic is in a Truffade Thrax (super). Around Little Cuba nobody has a car like that: it stands out, it's the talk of "
      "the block. People here are impressed, curious or jealous, and some figure they're a dealer, a baller or a mark.";
  struct Case {
    const char* name;
    double x;
    SnapPlayer car;
    std::vector<std::string> lines;
  } cases[] = {
      {"SuperCarInLow", 0, SnapPlayer().vehicleModel("00000000000000B1"), {kStandsOut}},
      {"SuperCarInHigh", 5000, SnapPlayer().vehicleModel("00000000000000B1"), {}},
      {"SuperCarInMid",
       10000,
       SnapPlayer().vehicleModel("00000000000000B1"),
       {"Vic is in a Truffade Thrax (super): a flashy car for Ocean Beach, people notice it."}},
      {"WreckInHigh",
       5000,
       SnapPlayer().vehicleModel("00000000000000B3").vehicleHealth(30),
       {"Vic is in a Karin Sultan (sedan). In Starfish Island that looks out of place: people here look down on it, and on "
        "whoever drives it (the help, lost, broke, up to no good)."}},
      {"BeaterInHigh",
       5000,
       SnapPlayer().vehicleModel("00000000000000B2"),
       {"Vic is in a Albany Emperor (sedan). In Starfish Island that looks out of place: people here look down on it, and "
        "on whoever drives it (the help, lost, broke, up to no good)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The player is first shown on foot at the same spot, so the car is entered in the district
    // under test and not driven there from the last case.
    shot(SnapPlayer().at(c.x), {});
    // The case is const, so its player is copied before the position and the seat are added. The
    // stranger who is asked stands 20 m away.
    shot(SnapPlayer(c.car).at(c.x).inVehicle().driving(), {ped(kStranger, c.x + 20)});
    EXPECT_EQ(note(dialogue::PromptNote::CarArea, kStranger), c.lines);
  }
}

// The note has three stages here: the player in the car, just out of it with the wording "just
// pulled up", and gone. The last check changes both time and place: 181 s pass, and the player
// stands at 100 with the stranger 10 m off.
TEST_F(CarViewTest, TheDistrictNoteFadesAfterThePlayerLeftTheCar) {
  shot({}, {});
  shot(SnapPlayer().inVehicle().driving().vehicleModel("00000000000000B1"), {ped(kStranger, 20)});
  shot({}, {ped(kStranger, 20)});
  // The size is asserted first because the next line reads element 0.
  ASSERT_EQ(note(dialogue::PromptNote::CarArea, kStranger).size(), 1u);
  EXPECT_TRUE(note(dialogue::PromptNote::CarArea, kStranger)[0].starts_with("Vic just pulled up in a Truffade"));
  testClock().advance(3min + 1s);
  shot(SnapPlayer().at(100), {ped(kStranger, 110)});
  EXPECT_TRUE(note(dialogue::PromptNote::CarArea, kStranger).empty());
  // Nor for a companion, whatever the car.
  shot(SnapPlayer().inVehicle().driving().vehicleModel("00000000000000B1"), {ped(kMate, 2).follower()});
  // The companion is marked in both places, as a follower in the snapshot and as Following in the
  // store.
  npcs::getNPC(kMate);
  npcs::withNPC(kMate, [](npcs::NPC& n) { n.Following = true; });
  EXPECT_TRUE(note(dialogue::PromptNote::CarArea, kMate).empty());
}

}  // namespace
}  // namespace corvane::vehicles::test
