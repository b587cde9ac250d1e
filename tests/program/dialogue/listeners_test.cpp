// Who rides with the player, who is named, whose own line comes back, picks, company and work.
#include "tests/program/dialogue/dialogue_fixture.h"

#include "common/joaat.h"
#include "program/companions/install.h"
#include "program/companions/together.h"
#include "program/dialogue/listeners.h"
#include "program/dialogue/points.h"
#include "program/npcs/npc.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"

namespace corvane::dialogue::test {
namespace {

// Gives the listener rules people with known names and places. The helpers read the current
// snapshot, so publish must come before either of them.
class Listeners : public DialogueTest {
 protected:
  // A person of the current snapshot with a record of this name.
  void named(const std::string& id, const std::string& name, bool police = false) {
    // Fetching the person first makes sure there is a record for withNPC to change.
    ASSERT_TRUE(npcs::getNPC(id));
    npcs::withNPC(id, [&](npcs::NPC& n) {
      n.Name = name;
      n.Police = police;
    });
  }
  // Keeps the order of the given IDs, which lets a test show that the order does not decide the
  // result. Each ID must be in the current snapshot, because the lookup is dereferenced unchecked.
  std::vector<Ped> pedsOf(std::initializer_list<std::string> ids) {
    std::vector<Ped> out;
    for (const auto& id : ids) out.push_back(*currentWorld()->ped(id));
    return out;
  }
};

TEST_F(Listeners, TheLastPassengerStaysTheRideMateForTwoMinutesNearby) {
  std::string mate = entity(1), other = entity(2);
  // Only the mate sits in the player's car, so only the mate is marked by noteCarMates. The other
  // person is listed first below, so returning the first of the list would fail.
  publish({{.id = mate, .x = 1, .veh = true, .inpv = true}, {.id = other, .y = 5}}, 0, 0, 0, false, /*playerVeh=*/true);
  noteCarMates(currentWorld());
  EXPECT_EQ(rideMate(currentWorld(), pedsOf({other, mate})), mate);
  // Both got out.
  testClock().advance(100s);
  // Now nobody is in the car and the answer rests on the mark alone. It is 100 s old here and 120
  // s old after the next step, which still counts; at 121 s it has lapsed.
  publish({{.id = mate, .x = 10}, {.id = other, .y = 5}});
  EXPECT_EQ(rideMate(currentWorld(), pedsOf({other, mate})), mate);
  testClock().advance(20s);
  EXPECT_EQ(rideMate(currentWorld(), pedsOf({other, mate})), mate);
  testClock().advance(1s);
  EXPECT_EQ(rideMate(currentWorld(), pedsOf({other, mate})), "");
  // Out of 15 m the former passenger is not the ride mate either.
  publish({{.id = mate, .x = 1, .veh = true, .inpv = true}}, 0, 0, 0, false, true);
  noteCarMates(currentWorld());
  publish({{.id = mate, .x = 15.5}});
  EXPECT_EQ(rideMate(currentWorld(), pedsOf({mate})), "");
}

TEST_F(Listeners, OfTwoFormerPassengersTheOneSeenInTheCarLastRides) {
  std::string first = entity(3), second = entity(4);
  publish({{.id = first, .x = 1, .veh = true, .inpv = true}, {.id = second, .x = 2}}, 0, 0, 0, false, true);
  noteCarMates(currentWorld());
  testClock().advance(5s);
  // The two change places: second is now in the car and first is not, so first keeps the mark made
  // 5 s earlier.
  publish({{.id = first, .x = 1}, {.id = second, .x = 2, .veh = true, .inpv = true}}, 0, 0, 0, false, true);
  noteCarMates(currentWorld());
  testClock().advance(5s);
  // Both marks are well under two minutes old, and first is both nearer and listed first. Only the
  // later mark speaks for second.
  publish({{.id = first, .x = 3}, {.id = second, .x = 4}});
  EXPECT_EQ(rideMate(currentWorld(), pedsOf({first, second})), second);
}

TEST_F(Listeners, TheLineNamesSomeoneElseByFirstNameOrPolice) {
  std::string ana = entity(5), al = entity(6), cop = entity(7), mate = entity(8);
  publish({{.id = ana, .y = 2}, {.id = al, .y = 3}, {.id = cop, .y = 4}, {.id = mate, .y = 1}});
  named(ana, "Ana Ruiz");
  named(al, "Al Vega");
  named(cop, "Dwayne Holt", /*police=*/true);
  named(mate, "Marisol Vega");
  auto everyone = pedsOf({ana, al, cop, mate});
  // The second argument is the person the line is taken to be for, and that person's own name
  // never counts as someone else. The same line therefore gives true for the mate and false for
  // Ana herself. Case is ignored.
  EXPECT_TRUE(namesSomeoneElse(everyone, mate, "hey ana, come here"));
  EXPECT_FALSE(namesSomeoneElse(everyone, ana, "hey ana, come here"));
  EXPECT_FALSE(namesSomeoneElse(everyone, mate, "al, you there?"));  // two letters never count
  // The word "officer" stands for anyone whose record is marked as police, so no name is needed.
  EXPECT_TRUE(namesSomeoneElse(everyone, mate, "ask the officer"));
  EXPECT_FALSE(namesSomeoneElse(everyone, cop, "ask the officer"));
  EXPECT_FALSE(namesSomeoneElse(everyone, mate, "marisol, drive"));
}

TEST_F(Listeners, ASpeakerDoesNotAnswerItsOwnLine) {
  std::string id = entity(9);
  publish({{.id = id, .y = 2}});
  named(id, "Ana Ruiz");
  updateConfig([](Config& c) { c.PlayerName = "Jason"; });
  npcs::addHistory(id, "Ana Ruiz", "Nobody moves until I say so.");
  npcs::addHistory(id, "Bo", "Relax.");
  npcs::addHistory(id, "Ana Ruiz", "Okay.");
  // The quoted words are compared without regard to case. Bo's line lies between Ana's two, so the
  // match also shows that only her own lines are counted when looking at the newest two.
  EXPECT_TRUE(answersOwnLine(id, "Ana Ruiz just said: \"NOBODY moves until I say so.\""));
  // The same words from the player are no echo, since the line names another speaker.
  EXPECT_FALSE(answersOwnLine(id, "Jason: nobody moves until I say so."));
  EXPECT_FALSE(answersOwnLine(id, "Bo just said: \"Okay.\""));  // under 12 characters
  // With these two her first line is the fourth newest of her own, and repeating it no longer
  // counts.
  npcs::addHistory(id, "Ana Ruiz", "One more line of mine.");
  npcs::addHistory(id, "Ana Ruiz", "And another one of mine.");
  EXPECT_FALSE(answersOwnLine(id, "nobody moves until i say so."));  // not among the newest two
}

TEST_F(Listeners, ATalkMenuPickLastsTwentySeconds) {
  std::string id = entity(10);
  notePicked(id);
  // The checks fall at 19 s and 21 s, one on each side of the limit. Someone who was never picked
  // gives false as well.
  testClock().advance(19s);
  EXPECT_TRUE(pickedRecently(id));
  testClock().advance(2s);
  EXPECT_FALSE(pickedRecently(id));
  EXPECT_FALSE(pickedRecently(entity(11)));
}

// The marks are the companions' own, read through the port their install sets.
TEST_F(Listeners, StrongTogetherMarksLastTwoMinutes) {
  companions::install(program);
  std::string a = entity(12), b = entity(13), c = entity(14);
  // The time given is when the mark ends, and the pair still counts as together for two minutes
  // after it. An end 100 s ago is therefore good and one 130 s ago is not, while an end in the
  // future holds in any case.
  companions::reportTogetherUntil(b, a, clock().now() - 100s);
  companions::reportTogetherUntil(a, c, clock().now() - 130s);
  companions::reportTogetherUntil(c, b, clock().now() + std::chrono::minutes(30));
  EXPECT_TRUE(strongTogether(b, a));
  EXPECT_FALSE(strongTogether(a, c));
  EXPECT_TRUE(strongTogether(c, b));
  EXPECT_FALSE(strongTogether(a, entity(15)));
}

TEST_F(Listeners, AtWorkByGroupSpotAndSchedule) {
  std::string server = entity(16), clerk = entity(17), stranger = entity(18);
  std::uint32_t service = joaat("REL_SERVICE");
  // The server is 900 m out and has neither work spot nor schedule, so the service group alone
  // must be enough.
  publish({{.id = server, .x = 900, .grp = service}, {.id = clerk, .x = 70}, {.id = stranger, .x = 5}});
  EXPECT_TRUE(atWorkNow(currentWorld(), *currentWorld()->ped(server)));
  EXPECT_FALSE(atWorkNow(currentWorld(), *currentWorld()->ped(stranger)));  // no record
  ASSERT_TRUE(npcs::getNPC(clerk));
  // The clerk's usual day: at work all day, at a place x metres east.
  auto workAt = [&](double x) {
    npcs::withNPC(clerk, [x](npcs::NPC& n) {
      // Put in place anew on each call, so the schedule holds exactly one entry. It also has to
      // exist before the next line reaches through it.
      n.Quick = npcs::QuickBio{};
      n.Quick->Schedule = Json::array({Json{{"startTime", 0},
                                            {"category", "Work"},
                                            {"locationName", "Diner"},
                                            {"locationCoords", {x, 0, 0}},
                                            {"days", "daily"}}});
    });
  };
  // The clerk stands at x 70 and the work spot is at 140, so the spot is 70 m away and does not
  // settle the matter alone.
  npcs::withNPC(clerk, [](npcs::NPC& n) { n.WorkSpot = {140, 0}; });
  // The scheduled place at x 100 is 30 m from the clerk and within the 80 m.
  workAt(100);
  // 70 m from the work spot, the schedule says work: at work only when the scheduled place is within 80 m.
  EXPECT_TRUE(atWorkNow(currentWorld(), *currentWorld()->ped(clerk)));
  // Now the scheduled place is 130 m from the clerk. The work spot has not moved, so only the
  // schedule turns the answer to no.
  workAt(200);
  EXPECT_FALSE(atWorkNow(currentWorld(), *currentWorld()->ped(clerk)));
  // Near the work spot without a usual day: at work.
  npcs::withNPC(clerk, [](npcs::NPC& n) {
    // The new spot is about 14 m from the clerk.
    n.WorkSpot = {60, 10};
    // The schedule from the last step must go, since it names a place too far away and would still
    // have its say.
    n.Quick.reset();
  });
  EXPECT_TRUE(atWorkNow(currentWorld(), *currentWorld()->ped(clerk)));
}

}  // namespace
}  // namespace corvane::dialogue::test
