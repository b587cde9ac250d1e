// The commands that hand people to game control (ACT, PROMPT, PROMPT2, PKG, COMPNAME), PAIR's checks and
// refusals, INTOVEH and the game's HUD texts of NHUD.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plugin/game/game.h"
#include "plugin/game/game_control.h"
#include "plugin/world/world.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

using link::EntityId;

// Writes an id the way command lines carry it, 32 zero-padded hex digits, so the same text serves
// for building a line and for checking what came out.
std::string idText(const EntityId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                static_cast<unsigned long long>(id.second));
  return text;
}

std::vector<std::string> calls;  // what the routines of game control were handed, one text per call

void record(std::string text) { calls.push_back(std::move(text)); }

// Fills the routines of game control with recorders that turn each call into one line of text. A
// whole call, with its routine, people and words, can then be compared as a single string.
plugin::game::GameControl recordingControl() {
  plugin::game::GameControl c;
  // The argument is added after a space even when it is empty, which is why the expected text for
  // sit_down ends in a space.
  c.runActCommand = [](const char* verb, const EntityId& person, const EntityId& target, const char* argument) {
    record(std::string("act ") + verb + " " + idText(person) + " " + idText(target) + " " + argument);
  };
  c.showPrompt = [](const EntityId& person, const char* text) { record("prompt " + idText(person) + " " + text); };
  c.showPrompt2 = [](const EntityId& person, const char* text) { record("prompt2 " + idText(person) + " " + text); };
  c.startBehaviourPackage = [](const EntityId& person, const char* kind, const EntityId& target, bool run) {
    record("package " + idText(person) + " " + kind + " " + idText(target) + (run ? " run" : " walk"));
  };
  c.clearBehaviourPackage = [](const EntityId& person) { record("package clear " + idText(person)); };
  c.setCompanionName = [](const EntityId& person, const char* name) { record("name " + idText(person) + " " + name); };
  c.endPairedAnimation = [] { record("end pair"); };
  c.pairedAnimationWork = true;
  return c;
}

class PeopleCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is shared by every test of the file, so it is emptied before the recorders are put
    // in place.
    calls.clear();
    plugin::game::setGameControl(recordingControl());
  }
  // Puts back an empty control, so that no recorder is left installed once the test is over.
  void TearDown() override { plugin::game::setGameControl({}); }
  std::string id(int person) { return idText(plugin.world().people[person].id); }
  StaticPlugin plugin;
};

TEST_F(PeopleCommands, WordsReachGameControlInTheirOrder) {
  const std::string a = id(0), b = id(1), zero(32, '0');
  struct Case {
    std::string line;
    std::string call;
  };
  // ACT ignores words past its argument; a missing target arrives as the zero id and a missing
  // argument as an empty text. PROMPT and COMPNAME keep the tabs inside their last word. For PKG,
  // "running" counts as run, and clearall goes to the clear routine with the person alone.
  const Case cases[] = {
      {"ACT\tfollow\t" + a + "\t" + b + "\tfast\textra", "act follow " + a + " " + b + " fast"},
      {"ACT\tsit_down\t" + a, "act sit_down " + a + " " + zero + " "},
      {"PROMPT\t" + a + "\tTalk to\tAna", "prompt " + a + " Talk to\tAna"},  // the rest of the line
      {"PROMPT2\t" + a + "\tGive", "prompt2 " + a + " Give"},
      {"PKG\t" + a + "\tfollow\t" + b + "\trunning", "package " + a + " follow " + b + " run"},
      {"PKG\t" + a + "\ttalk\t" + b + "\twalk", "package " + a + " talk " + b + " walk"},
      {"PKG\t" + a + "\tclearall\t" + zero, "package clear " + a},
      {"COMPNAME\t" + a + "\tAna\tMaria", "name " + a + " Ana\tMaria"},
  };
  for (const Case& c : cases) {
    calls.clear();
    plugin.command(c.line);
    EXPECT_EQ(calls, std::vector<std::string>{c.call}) << c.line;
  }
}

TEST_F(PeopleCommands, PairChecksItsPartnersAndLeavesTheAnimationPending) {
  const std::string a = id(0), b = id(1);
  // Varies just the request, the partners and the first dictionary. The remaining words are the
  // same each time, so a refusal can be traced to what the case changed.
  auto pair = [&](const std::string& request, const std::string& first, const std::string& second,
                  const std::string& dictionary) {
    plugin.command("PAIR\t" + request + "\t" + first + "\t" + second + "\t" + dictionary +
                   "\t22\t33\t44\t150\t-25\t180\t1\t2500");
    return plugin.lastLine();
  };
  // An accepted pair sends nothing at once, so the last line must still be the one from before the
  // command.
  std::string replyBefore = plugin.lastLine();
  pair("r1", a, "player", "11");
  EXPECT_EQ(plugin.lastLine(), replyBefore) << "an accepted pair answers later";
  const auto& state = plugin::game::pairedAnimation();
  EXPECT_TRUE(state.pending);
  // The word "player" is accepted in place of an id and is stored as the player's own id.
  EXPECT_EQ(state.personB, plugin.world().player.id);
  EXPECT_EQ(state.dictionaryA, 11u);
  EXPECT_EQ(state.clipB, 44u);
  // The offsets are sent as whole hundredths: 150 becomes 1.5 and -25 becomes -0.25. The heading
  // is taken as sent.
  EXPECT_FLOAT_EQ(state.forward, 1.5f);
  EXPECT_FLOAT_EQ(state.side, -0.25f);
  EXPECT_FLOAT_EQ(state.heading, 180.0f);
  EXPECT_TRUE(state.loop);
  EXPECT_EQ(state.duration, 2500);
  // The start is given three seconds from the command, apart from the 2500 ms the animation itself
  // is to last.
  EXPECT_EQ(state.startDeadline, simhost::SimHost::now() + 3000);

  struct Case {
    std::string first, second, dictionary;
  };
  plugin.world().people[2].storyCharacter = 7;
  const Case refused[] = {
      {a, a, "11"},                     // the same person twice
      {a, b, "0"},                      // no animation
      {a, std::string(32, '0'), "11"},  // nobody
      {a, std::string(32, 'c'), "11"},  // somebody gone
      {a, id(2), "11"},                 // protected
  };
  for (const Case& c : refused) {
    // The request id has 34 characters and the reply repeats its first 23, ending in "id-lo". A
    // program matching replies to requests has to keep its ids within that length.
    std::string reply = pair("r2-with-a-request-id-longer-than-23", c.first, c.second, c.dictionary);
    EXPECT_EQ(reply, R"({"t":"paired","req":"r2-with-a-request-id-lo","ok":false,"why":"bad partners or animation"})");
  }
  plugin.world().player.storyCharacter = 9;  // the player's person is never tested for protection
  pair("r3", "player", a, "11");
  EXPECT_TRUE(state.pending);

  calls.clear();
  // Stopping takes no request id or partners. It makes one call to game control and drops the
  // pending pair.
  plugin.command("PAIR\tstop");
  EXPECT_EQ(calls, std::vector<std::string>{"end pair"});
  EXPECT_FALSE(state.pending);
  // With this native switched off, a and b would pass the partner checks, yet the pair is refused
  // with a reason of its own. That keeps "cannot be done here" apart from "bad partners".
  plugin.command("NATOFF\tff64bf35d8009017");
  EXPECT_EQ(pair("r4", a, b, "11"),
            R"({"t":"paired","req":"r4","ok":false,"why":"this game build has no scripted-animation command"})");
}

TEST_F(PeopleCommands, IntoVehicleSeatsThePersonAndNotesTheMove) {
  auto& world = plugin.world();
  const std::string car = idText(world.vehicles[0].id);
  // A refused move must leave no trace: the person has no vehicle and the time of the last move
  // stays 0, which stands for "not moved".
  plugin.command("INTOVEH\t" + id(0) + "\t" + std::string(32, '9') + "\t0");  // a car that is gone
  EXPECT_EQ(plugin::game::lastMovedMs(world.people[0].id), 0u);
  EXPECT_TRUE(world.people[0].vehicle.isZero());
  // Seat -1 is the driver's, as the check of the vehicle's driver below confirms.
  plugin.command("INTOVEH\t" + id(0) + "\t" + car + "\t-1");
  EXPECT_EQ(world.people[0].vehicle, world.vehicles[0].id);
  EXPECT_EQ(world.vehicles[0].driver, world.people[0].id);
  EXPECT_EQ(plugin::game::lastMovedMs(world.people[0].id), simhost::SimHost::now());
  // The world sampler reads the same table.
  ASSERT_TRUE(plugin::world::worldHooks().lastMovedMs);
  EXPECT_EQ(plugin::world::worldHooks().lastMovedMs(world.people[0].id), simhost::SimHost::now());
}

// The moved-person table keeps 16 people, replacing the one moved longest ago.
TEST_F(PeopleCommands, TheMovedPersonTableReplacesTheOldestMove) {
  auto& world = plugin.world();
  std::vector<EntityId> people;
  // The clock moves 10 ms after each entry, so no two share a time and person 0 is clearly the
  // oldest. The seventeenth entry finds 16 places taken and replaces that one.
  for (int i = 0; i < 17; ++i) {
    people.push_back(world.addPerson({100.0f + i, 230.0f, 30.0f}));
    plugin::game::noteMovedPerson(people.back());
    simhost::SimHost::advance(10);
  }
  EXPECT_EQ(plugin::game::lastMovedMs(people[0]), 0u);
  EXPECT_NE(plugin::game::lastMovedMs(people[1]), 0u);
  std::uint64_t before = plugin::game::lastMovedMs(people[1]);
  // Person 1 is now the oldest. Noting the same person again must renew that entry's time; taking
  // a new place would push out an older entry, and person 2 is checked to be still there.
  plugin::game::noteMovedPerson(people[1]);  // the same person keeps its entry
  EXPECT_GT(plugin::game::lastMovedMs(people[1]), before);
  EXPECT_NE(plugin::game::lastMovedMs(people[2]), 0u);
}

// Kept apart from the calls list, since these texts come from the game's functions and not from
// game control.
std::vector<std::string> hud;
void recordHud(std::string text) { hud.push_back(std::move(text)); }

TEST_F(PeopleCommands, HudWordsCallTheGamesHudWithTheirDefaults) {
  plugin::world::GameFunctions functions;
  // The two texts show which flag was passed: the check made ahead of each NHUD word passes false,
  // and the word "check" adds a second call with true.
  functions.checkHudSignatures = [](bool rearm) { recordHud(rearm ? "check again" : "check"); };
  functions.clearText = [] { recordHud("clear"); };
  functions.showText = [](const char* text, float seconds) {
    recordHud("text " + std::string(text) + " " + std::to_string(seconds));
  };
  functions.addSubtitle = [](const char* text, std::uint32_t ms) {
    recordHud("sub " + std::string(text) + " " + std::to_string(ms));
  };
  functions.removeSubtitle = [](std::uint32_t n) { recordHud("subrm " + std::to_string(n)); };
  functions.showTitled = [](const char* title, const char* body, float seconds) {
    recordHud("titled " + std::string(title) + " " + body + " " + std::to_string(seconds));
  };
  plugin::world::setGameFunctions(functions);
  struct Case {
    const char* line;
    std::vector<std::string> calls;
  };
  // A time of 0 picks a default: 5 s for help, 4 s for a titled text and 3000 ms for a subtitle. A
  // time of 12.5 is cut to 12 whole seconds. An unknown word still causes the check but nothing
  // after it.
  const Case cases[] = {
      {"NHUD\thelp\t0\thello", {"check", "text hello 5.000000"}},
      {"NHUD\thelp\t12.5\thello", {"check", "text hello 12.000000"}},
      {"NHUD\ttitle\t0\tT\tB", {"check", "titled T B 4.000000"}},
      {"NHUD\tsub\t0\thi", {"check", "sub hi 3000"}},
      {"NHUD\tsubtitle\t2500\thi", {"check", "sub hi 2500"}},
      {"NHUD\tsubrm\t7", {"check", "subrm 7"}},
      {"NHUD\tclear", {"check", "clear"}},
      {"NHUD\tcheck", {"check", "check again"}},
      {"NHUD\txyz\tz", {"check"}},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that every list begins with that command's own check.
    hud.clear();
    plugin.command(c.line);
    EXPECT_EQ(hud, c.calls) << c.line;
  }
  plugin::world::setGameFunctions({});
  plugin.command("NHUD\thelp\t1\tnobody to show it");  // without the game's functions: nothing, no fault
}

}  // namespace
}  // namespace corvane::test
