/*
 * Checks what a person is told about the player: what the player said of themselves, what the
 * person already asked, the player's money and the player's car. Statements and questions are
 * picked out of spoken text, kept with the person and turned into prompt lines from a copy of that
 * person. The money and car notes also draw on the latest snapshot, sent as a game line. The
 * follower flag travels in that snapshot, so companion has to be called before inCar. The car test
 * also supplies its own vehicles port.
 */
#include "program/memory/knowledge.h"

#include "program/base/port.h"
#include "program/memory/vehicles_port.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

// The follower flag is static and SetUp does not reset it, so its value outlasts a test; a test
// that sends a snapshot sets the flag first.
class KnowledgeTest : public MemoryTest {
 protected:
  void SetUp() override {
    MemoryTest::SetUp();
    addPerson({entity(1), "Rosa"});
  }
  // Whether Rosa follows the player: the snapshot's follower flag sets it.
  inline static bool following = false;
  static void companion(bool on) { following = on; }
  // A snapshot with the player in a car and Rosa at distance x (in the player's car when inCar).
  static void inCar(double x, bool inCar, const nlohmann::ordered_json& playerExtra) {
    corvane::test::SnapPlayer player;
    player.id(std::string(kPlayerId)).at(0, 0, 0).inVehicle();
    // The extra fields are set after the fixed ones; an empty object adds nothing.
    for (const auto& [key, value] : playerExtra.items()) player.set(key, value);
    handleGameLine(
        corvane::test::SnapshotLine()
            .ms(1)
            .player(player)
            .person(
                corvane::test::SnapPerson(entity(1)).at(x, 0, 0).human().hp(200).set("inpv", inCar).follower(following))
            .line());
  }
};

// Only sentences in which the player speaks of themselves are kept: the bare "Yes.", the question
// and the remark about the pay fall away.
TEST_F(KnowledgeTest, ThePlayersStatementsAboutThemselvesAreNotedOnce) {
  notePlayerSaid(entity(1),
                 "Yes. I work at the bank downtown! Do you like it here? The job pays well. My sister lives in Ohio.");
  // A repeat that differs only in case adds nothing, while the new sentence beside it is still
  // noted.
  notePlayerSaid(entity(1), "I WORK AT THE BANK DOWNTOWN! Me and Lou grew up here.");
  auto rosa = npcs::npcSnapshot(entity(1));
  EXPECT_EQ(rosa.PlayerSaid, (std::vector<std::string>{"I work at the bank downtown!", "My sister lives in Ohio.",
                                                       "Me and Lou grew up here."}));
  // Three statements are stored already, so twelve more would make 15. The list holds 12 and drops
  // the oldest three, which brings number 0 to the front.
  for (int i = 0; i < 12; ++i) notePlayerSaid(entity(1), "I like number " + std::to_string(i) + ".");
  rosa = npcs::npcSnapshot(entity(1));
  ASSERT_EQ(rosa.PlayerSaid.size(), 12u);
  EXPECT_EQ(rosa.PlayerSaid.front(), "I like number 0.");
}

TEST_F(KnowledgeTest, QuestionsAskedAreNotedAndTheLastSixReachThePrompt) {
  // Neither "You good?" nor the question mark between asterisks gives a note.
  noteAskedPlayer(entity(1), "You good? *wonders what? again* Where are you from?");
  EXPECT_EQ(npcs::npcSnapshot(entity(1)).AskedPlayer, std::vector<std::string>{"Where are you from?"});
  // With the one above this makes 8 stored questions. The prompt takes the last six, so the first
  // question and number 0 stay out of it.
  for (int i = 0; i < 7; ++i) noteAskedPlayer(entity(1), "Question number " + std::to_string(i) + "?");
  notePlayerSaid(entity(1), "I drive a cab.");
  auto rosa = npcs::npcSnapshot(entity(1));
  EXPECT_EQ(rosa.AskedPlayer.size(), 8u);
  auto text = playerKnownText(rosa);
  EXPECT_EQ(text,
            "What Vic has told you about themselves (you KNOW this; never ask about it again, refer to it instead): "
            "\"I drive a cab.\"\nQuestions you've already asked Vic (don't ask them again, in any wording): "
            "\"Question number 1?\" / \"Question number 2?\" / \"Question number 3?\" / \"Question number 4?\" / "
            "\"Question number 5?\" / \"Question number 6?\"");
  // For "player" the statements and the questions come as two separate notes; for another person's
  // id there are none.
  EXPECT_EQ(playerKnownNote("player", rosa).size(), 2u);
  EXPECT_TRUE(playerKnownNote(entity(2), rosa).empty());
}

TEST_F(KnowledgeTest, CompanionsKnowThePlayersMoney) {
  companion(true);
  inCar(2, false, {{"cash", 1234567}, {"bank", 0}});
  auto person = npcs::npcSnapshot(entity(1));
  auto note = playerMoneyNote(person);
  ASSERT_EQ(note.size(), 1u);
  EXPECT_TRUE(note[0].starts_with("Vic has $1,234,567 cash on them and $0 in the bank. You know roughly")) << note[0];
  // The total is the sent wtot, here 50 + 1000 + 20 = 1070. A bank of 0 was still mentioned above,
  // but a stash that was not sent is not. The earlier copy of the person serves again because the
  // amounts come from the snapshot.
  inCar(2, false, {{"cash", 50}, {"bank", 1000}, {"stash", 20}, {"wtot", 1070}});
  note = playerMoneyNote(person);
  EXPECT_TRUE(note[0].starts_with(
      "Vic has $50 cash on them, $1,000 in the bank and $20 stashed at the safehouse ($1,070 all told). "));
  companion(false);
  inCar(2, false, {{"cash", 50}});
  EXPECT_TRUE(playerMoneyNote(npcs::npcSnapshot(entity(1))).empty());
  EXPECT_EQ(joinAnd({"a", "b", "c"}), "a, b and c");
  EXPECT_EQ(joinAnd({"a"}), "a");
}

TEST_F(KnowledgeTest, TheCarNoteDependsOnWhereThePersonIsAndWhatTheyKnow) {
  // Whether the player took their car just now, as the vehicles would tell.
  struct TookCar final : VehiclesPort {
    bool playerTookCar() override { return took; }
    bool took = false;
  };
  auto vehicles = std::make_shared<TookCar>();
  // Refers to the field inside the installed port, so setting took changes what the code under
  // test is told; the local pointer keeps the port alive until the test ends.
  bool& took = vehicles->took;
  portOf<VehiclesPort>().replace(vehicles);
  struct Case {
    double distance;
    bool inPlayersCar, companionNow, tookNow;
    nlohmann::ordered_json extra;  // more fields of the player
    std::vector<std::string> note;
  };
  const std::string unknown =
      "You don't know whose car it is: don't assume it's theirs (their insurance, their payments).";
  const std::string stolenNow =
      "It's a stolen car: they took it off someone just now. Not theirs, no insurance or payments of theirs on it: don't "
      "talk about their insurance, their car payments or the car being theirs. If it comes up, it's a stolen car (the "
      "heat, the cops, ditching it).";
  // At 40 m a person outside the car gets no note, while one inside it does. Missing details are
  // left out of the first line. A stranger at 20 m learns of a car taken just now, but a car
  // marked as not stolen stays unknown to them; only the companion's row says that nothing points
  // to theft.
  const Case cases[] = {
      {40, false, false, false, nlohmann::ordered_json::object(), {}},
      {40,
       true,
       false,
       false,
       {{"vinfo", {{"cls", 6}, {"hp", 50}}}},
       {"Vic is in a vehicle: a sports car (fast, expensive), dented and scraped.", unknown}},
      {10, false, false, false, {{"vinfo", {{"hp", 50}}}}, {"Vic is in a vehicle: dented and scraped.", unknown}},
      {20, false, false, true, {{"drv", true}}, {"Vic is in a vehicle, driving it.", stolenNow}},
      {20, false, false, false, {{"drv", true}, {"vstl", false}}, {"Vic is in a vehicle, driving it.", unknown}},
      {20,
       false,
       true,
       false,
       {{"drv", true}, {"vstl", false}},
       {"Vic is in a vehicle, driving it.", "Nothing says it's stolen: as far as you can tell it's theirs."}},
  };
  for (const auto& c : cases) {
    // The port and the follower flag are set before the snapshot goes out, and the person is
    // copied last, so each note sees its own row's state.
    took = c.tookNow;
    companion(c.companionNow);
    inCar(c.distance, c.inPlayersCar, c.extra);
    EXPECT_EQ(playerCarNote(npcs::npcSnapshot(entity(1))), c.note) << c.distance << c.extra;
  }
  // The same stranger 35 m away from a car just taken does not know.
  took = true;
  companion(false);
  // At 24 m and outside the car, the second line of the note is the one about the stolen car.
  inCar(24, false, nlohmann::ordered_json::object());
  EXPECT_EQ(playerCarNote(npcs::npcSnapshot(entity(1)))[1], stolenNow);
}

}  // namespace
}  // namespace corvane::memory::test
