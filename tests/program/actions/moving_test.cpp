// The moving, sitting and activity actions through runAction on the installed program: the ACT lines at
// the plug-in's side of the pipe, the notice, and what reaches the visits and the errands.
#include "program/actions/moving.h"
#include "tests/program/actions/family_fixture.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

class Moving : public test::FamilyTest {};

TEST_F(Moving, EachActionSendsItsVerbAndTellsWhatItStarted) {
  struct Case {
    std::string action;
    Params params;
    std::vector<test::Someone> people;  // the actor first
    test::PlayerState player;
    std::vector<std::string> acts;
    std::vector<std::string> notes;  // visits, errands and the notice, in order
  };
  const std::string me = entity(1);
  const test::Someone ana{.id = me, .x = 10};
  const std::vector<Case> cases = {
      {"Wait", {}, {ana}, {}, {act("wait", me)}, {}},
      {"WalkAway", {}, {ana}, {}, {act("walk_away", me)}, {}},
      {"ApproachPlayer", {{"pace", "RUN "}}, {ana}, {}, {act("approach", me, test::kPlayer, "run")}, {}},
      // The player shooting makes it urgent, whatever the pace asked.
      {"ApproachPlayer",
       {{"pace", "walk"}},
       {ana},
       {.shooting = true},
       {act("approach", me, test::kPlayer, "run")},
       {}},
      {"ApproachPlayer", {{"pace", "walk"}}, {ana}, {}, {act("approach", me, test::kPlayer, "walk")}, {}},
      {"ApproachPlayer", {}, {ana}, {}, {act("approach", me, test::kPlayer, "walk")}, {}},
      {"StopEmote", {}, {{.id = me, .scen = true}}, {}, {act("stop_emote", me)}, {}},
      {"SitDown", {}, {ana}, {}, {act("sit", me)}, {}},
      {"FindSeat", {}, {ana}, {}, {act("seat_near", me)}, {}},
      // Facing the player, whoever the person talked to.
      {"StandUp", {}, {ana, {.id = entity(2)}}, {}, {act("stand_face", me)}, {}},
      {"PerformActivity", {{"activity", "   "}, {"seconds", "10"}}, {ana}, {}, {}, {}},
      // The first living human of the snapshot whose name holds the letters: the actor, the dead and a
      // dog are passed over; a visit that fails goes on to the next.
      {"GoSeePerson",
       {{"name", " ANA"}},
       {ana,
        {.id = entity(2), .dead = true},
        {.id = entity(3), .human = false},
        {.id = entity(4)},
        {.id = entity(5)},
        {.id = entity(6)}},
       {},
       {},
       {"visit #4 by Ana Lopez (decided to)", "visit #5 by Ana Lopez (decided to)",
        "notice: Ana Lopez is on her way to Mariana"}},
      {"GoSeePerson", {{"name", ""}}, {ana, {.id = entity(5)}}, {}, {}, {}},
      {"GoSeePerson", {{"name", "zed"}}, {ana, {.id = entity(5)}}, {}, {}, {}},
  };
  std::string previous;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    if (c.action == previous) play(46s);  // past the guard against the same action twice
    previous = c.action;
    snapshot(c.people, c.player);
    name(1, "Ana Lopez");
    name(2, "Anabel Cruz");
    name(3, "Anatole");
    name(4, "Diana Reyes");
    name(5, "Mariana Soto");
    name(6, "Ana Vega");
    {
      std::lock_guard lock(mutex);
      visits = {{entity(5), "Ana Lopez is on her way to Mariana"}};
    }
    (void)sent();
    (void)takeNotes();
    run(c.action, c.params);
    EXPECT_EQ(acts(), c.acts);
    EXPECT_EQ(takeNotes(), c.notes);
  }
}

TEST_F(Moving, AnActivityAsksItsSecondsAndPlaysSixToTwentyOfThem) {
  struct Case {
    std::optional<std::string> seconds;
    int asked;
    std::string played;  // ms of the scenario command
  };
  const Case cases[] = {{"3", 15, "15000"},          {"5", 5, "6000"},     {"90", 60, "20000"}, {"abc", 15, "15000"},
                        {std::nullopt, 15, "15000"}, {" 12 ", 12, "12000"}};
  const std::string me = entity(1);
  snapshot({{.id = me, .male = false}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds.value_or("missing"));
    EXPECT_EQ(activitySeconds(c.seconds.value_or("")), c.asked);
    Params params{{"activity", " phone "}};
    if (c.seconds) params["seconds"] = *c.seconds;
    (void)sent();
    run("PerformActivity", params);
    std::vector<std::string> got;
    ASSERT_TRUE(corvane::test::waitUntil([&] {
      for (auto& line : acts())
        if (line.starts_with("ACT\tscenario")) got.push_back(line);
      return !got.empty();
    }));
    EXPECT_EQ(got, std::vector<std::string>{act("scenario", me, test::kPlayer, "0xA98783F1:" + c.played)});
    play(46s);
  }
}

TEST_F(Moving, OnlyACompanionGoesOffUntilTheEndTime) {
  const std::string me = entity(1);
  snapshot({{.id = me}, {.id = entity(2), .follower = true}});
  name(1, "Ana Lopez");
  name(2, "Bo Diaz");
  npcs::setFollowing(entity(2), true);
  const Params params{{"id", "L1"}, {"what", "a coffee"}, {"endTime", " 20 minutes "}};
  run("LocalInteraction", params, 1);
  run("LocalInteraction", params, 2);
  auto got = takeNotes();
  std::erase_if(got, [](const std::string& s) { return s.starts_with("notice: "); });
  EXPECT_EQ(got, std::vector<std::string>{"away until 20 minutes: Bo Diaz"});
}

}  // namespace
}  // namespace corvane::actions
