// ACT lines sent with the program's own sendCmd over the real pipe to the real plug-in in the simulated
// game: for each verb of stance, movement and fights the natives it gives in order with their words, the
// four person tests that stop every verb, the other party defaulting to the player, and that every
// family's verbs are carried out.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "plugin/game/act.h"
#include "plugin/game/records.h"
#include "plugin/game/tasks.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/plugin/support/program_side.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

using link::EntityId;
using simhost::SimHost;
using Words = std::vector<std::uint64_t>;

struct Call {
  std::uint64_t hash;
  Words words;
  friend bool operator==(const Call&, const Call&) = default;
};

std::ostream& operator<<(std::ostream& out, const Call& c) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx(", static_cast<unsigned long long>(c.hash));
  out << text;
  for (std::size_t i = 0; i < c.words.size(); ++i) out << (i ? "," : "") << std::hex << c.words[i] << std::dec;
  return out << ")";
}

std::string idText(const EntityId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                static_cast<unsigned long long>(id.second));
  return text;
}

std::uint64_t f(float x) { return std::bit_cast<std::uint32_t>(x); }
Words w(const EntityId& id) { return {id.first, id.second}; }
Words v(float x, float y, float z) { return {f(x) | f(y) << 32, f(z)}; }
Words cat(std::initializer_list<Words> parts) {
  Words all;
  for (const Words& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
constexpr std::uint64_t kMinusOne = 0xFFFFFFFFull;

// The natives by which a verb acts; the tests a verb asks (exists, distance, vehicle) are left out.
namespace hash {
constexpr std::uint64_t stop = 0xE9500D321E10C3EDull, standStill = 0x126CE6A66E641EC1ull, roam = 0xD8B095E444631F88ull,
                        block = 0x9268240B607556B2ull, knock = 0xC99EA0B790287E95ull, face = 0xEEACAC53A52DC2BFull,
                        look = 0x5e7a1c0f00000004ull, lookFallback = 0x903113263CD8863Eull,
                        lookFirst = 0xD3AACF233EE3E7F6ull, near = 0x14F2E77D95F8EDBAull, far = 0x42DF04CF8F2D2B40ull,
                        walkTo = 0xE2890029CD45BC3Aull, anyMeans = 0x8705C177A43BB734ull, keep = 0xF043FD1068E2C789ull,
                        hold = 0xF7D1A79123E63D77ull, follow = 0xCA847381CFB51BD1ull, seat = 0x9991D4F1CDD40215ull,
                        activity = 0xEDD6EAB0ADB4ABC9ull, attribute = 0xF86A1FE660886B8Cull,
                        fight = 0xF8453B7B0E991B7Bull, weapon = 0xAB6883F352096D4Dull,
                        fightAround = 0x5D642A687E7D4A9Eull, flee = 0x9202831602BAE8A5ull,
                        cower = 0x716F71EAC14E0161ull, handsUp = 0x865806EF0D154CE6ull;
constexpr std::uint64_t all[] = {stop,         standStill, roam,  block,    knock,     face,     look,
                                 lookFallback, lookFirst,  near,  far,      walkTo,    anyMeans, keep,
                                 hold,         follow,     seat,  activity, attribute, fight,    weapon,
                                 fightAround,  flee,       cower, handsUp};
}  // namespace hash

bool actsOnPeople(std::uint64_t h) {
  for (std::uint64_t a : hash::all)
    if (a == h) return true;
  return false;
}

class ActVerbs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program.waitForGame(*host));
    ASSERT_TRUE(runFramesUntil(*host, [] { return gameState() == kPlaying; }));
  }
  simhost::World& world() { return host->world(); }
  // Puts the person back at a place with no task left from an earlier verb.
  void still(simhost::Person& p, simhost::Position at) {
    p.position = at;
    p.task = simhost::Person::Task::None;
    p.speed = 0;
    p.scenario = 0;
    p.inCombat = false;
  }

  // Sends the commands between two marks and answers the natives they gave that act on people.
  std::vector<Call> between(const std::vector<Command>& commands) {
    std::string first = "mark " + std::to_string(++marks);
    std::string last = "mark " + std::to_string(++marks);
    sendCmd({"LOG", first});
    for (const Command& c : commands) sendCmd(c);
    sendCmd({"LOG", last});
    // Frames run on simulated time: a late pipe task must not let the 400 ms follow pass, which carries
    // on an earlier approach, fall between the marks.
    EXPECT_TRUE(program.waitForCommandsWritten());
    EXPECT_TRUE(runFramesUntil(*host, [&] { return host->logCount(last) == 1; }));
    std::vector<Call> out;
    for (const auto& r : host->calls(host->callsAtLog(first), host->callsAtLog(last)))
      if (actsOnPeople(r.hash)) out.push_back(Call{r.hash, r.arguments});
    return out;
  }
  std::vector<Call> act(const std::string& verb, const EntityId& person, const std::string& target = "",
                        const std::string& argument = "") {
    return between({cmd::actWord(verb, idText(person), target, argument)});
  }

  PrivateRuntimeFolder runtime;
  GameFolder folder;
  ProgramSide program;
  std::unique_ptr<SimHost> host = startPlugin(folder);
  int marks = 0;
};

struct VerbCase {
  std::string verb;
  std::string argument;
  std::string target;  // empty: none (the player); "ben": the second person
  std::vector<Call> calls;
};

TEST_F(ActVerbs, EachVerbGivesItsNativesInOrderAndNothingForTheFourPersonTests) {
  // A story character beyond the people list: the plug-in's own protected test on the spot stops it.
  EntityId story = world().addPerson({100.0f, 300.0f, 30.0f});
  world().findPerson(story)->storyCharacter = 0x5a5a5a5a;
  EntityId dead = world().addPerson({103.0f, 203.0f, 30.0f});
  world().findPerson(dead)->dead = true;
  const auto& ana = world().people[0];  // after the additions, which may move the list
  const auto& ben = world().people[1];
  const EntityId player = world().player.id;

  const Words a = w(ana.id), b = w(ben.id), p = w(player);
  const Words anaAt = v(105.0f, 202.0f, 30.0f);
  const Call stop{hash::stop, cat({a, {0, 0}})};
  const Call keep{hash::keep, cat({a, {1}})};
  const Call faceP3000{hash::face, cat({a, p, {3000}})};
  const Call lookP{hash::look, cat({a, p, {3500, 0, 2}})};
  const Words unarmed = {0xA2719263ull, 1, 0, 0, 0, 0};
  const std::vector<VerbCase> cases = {
      {"clear", "", "", {stop}},
      {"stop_emote", "", "", {stop}},
      {"stand", "", "", {stop}},
      {"wait", "", "", {{hash::standStill, cat({a, {15000}})}}},
      {"stand_still", "", "", {{hash::standStill, cat({a, {15000}})}}},
      {"walk_away", "", "", {{hash::roam, cat({a, {f(10.0f), 10}})}}},
      {"wander", "", "", {{hash::roam, cat({a, {f(10.0f), 10}})}}},
      {"unblock", "", "", {{hash::block, cat({a, {0}})}}},
      {"knock_off_prop", "", "", {{hash::knock, cat({a, {0, 0, 0, 0}})}}},
      {"stand_face", "", "", {stop, faceP3000}},
      {"face", "", "", {lookP, faceP3000}},
      {"face", "", "ben", {{hash::look, cat({a, b, {3500, 0, 2}})}, {hash::face, cat({a, b, {3000}})}}},
      {"calm_down", "", "", {stop, {hash::block, cat({a, {1}})}, {hash::face, cat({a, p, {4000}})}}},
      {"approach", "", "", {{hash::near, cat({a, p, {kMinusOne, f(2.0f), f(1.0f)}})}}},  // 5.4 m
      {"approach", "running", "", {{hash::near, cat({a, p, {kMinusOne, f(2.0f), f(2.0f)}})}}},
      {"approach", "", "ben", {{hash::far, cat({a, b, {f(1.0f), 0}})}}},  // 18 m
      {"goto", "110,200,30", "", {{hash::walkTo, cat({a, v(110, 200, 30), {f(1.2f)}})}, keep}},
      {"goto", "110,200,30 run", "", {{hash::walkTo, cat({a, v(110, 200, 30), {f(2.0f)}})}, keep}},
      {"tail",
       "",
       "",
       {{hash::hold, cat({a, {1, 1}})},
        stop,
        {hash::follow, cat({a, p, v(1.1f, -0.8f, 0.0f), {f(1.6f), kMinusOne, f(0.75f), 1, 0, 0, 0, 0}})},
        keep}},
      {"sit", "", "", {{hash::seat, cat({a, anaAt, {f(8.0f), kMinusOne, 0, 1, 0, 0}})}}},
      {"seat_near", "", "", {{hash::seat, cat({a, anaAt, {f(30.0f), kMinusOne, 0, 1, 0, 0}})}, keep}},
      {"use_near",
       "110,200,30,5000",
       "",
       {{hash::seat, cat({a, v(110, 200, 30), {f(6.0f), kMinusOne, 0, 1, 0, 0}})}, keep}},
      {"scenario", "0xA98783F1:1000", "", {{hash::activity, cat({a, {0xA98783F1ull, 1000, 1, 0, f(-1.0f), 0}})}}},
      {"scenario", "123", "", {{hash::activity, cat({a, {123, 10000, 1, 0, f(-1.0f), 0}})}}},
      {"scenario", "0", "", {}},
      {"attack",
       "",
       "",
       {{hash::block, cat({a, {1}})},
        {hash::attribute, cat({a, {23, 1}})},
        {hash::attribute, cat({a, {7, 1}})},
        {hash::stop, cat({a, {1, 0}})},
        {hash::fight, cat({a, p, {0, 0, 0, 0}})},
        keep}},
      {"attack",
       "",
       "ben",
       {{hash::block, cat({a, {1}})},
        {hash::attribute, cat({a, {23, 1}})},
        {hash::attribute, cat({a, {7, 1}})},
        {hash::stop, cat({a, {1, 0}})},
        {hash::fight, cat({a, b, {0, 0, 0, 0}})},
        keep,
        {hash::attribute, cat({b, {23, 1}})},
        {hash::fight, cat({b, a, {0, 0, 0, 0}})}}},
      {"brawl",
       "",
       "ben",
       {{hash::stop, cat({a, {1, 0}})},
        {hash::weapon, cat({a, unarmed})},
        {hash::attribute, cat({a, {23, 1}})},
        {hash::block, cat({a, {1}})},
        {hash::fight, cat({a, b, {0, 0, 0, 0}})},
        keep,
        {hash::weapon, cat({b, unarmed})},
        {hash::fight, cat({b, a, {0, 0, 0, 0}})}}},
      {"fight_alongside", "", "", {{hash::fightAround, cat({a, v(100, 200, 30), {f(60.0f), 0, 0, 0, 0, 0}})}}},
      {"fight_alongside", "", "ben", {{hash::fight, cat({a, b, {0, 0, 0, 0}})}}},
      {"fight_alongside", "", "player", {}},
      {"combat_style",
       "aggressive",
       "",
       {{hash::attribute, cat({a, {7, 1}})},
        {hash::attribute, cat({a, {43, 1}})},
        {hash::attribute, cat({a, {8, 0}})}}},
      {"combat_style",
       "cautious",
       "",
       {{hash::attribute, cat({a, {7, 0}})},
        {hash::attribute, cat({a, {43, 0}})},
        {hash::attribute, cat({a, {8, 1}})}}},
      {"combat_style",
       "",
       "",
       {{hash::attribute, cat({a, {7, 0}})},
        {hash::attribute, cat({a, {43, 0}})},
        {hash::attribute, cat({a, {8, 0}})}}},
      {"flee", "", "", {{hash::flee, cat({a, p, {0, 0}})}}},
      {"cower", "", "", {{hash::cower, cat({a, {10000}, p, {0}})}}},
      {"hands_up", "", "", {{hash::handsUp, cat({a, {10000}, p, {kMinusOne, 0}})}}},
      {"surrender", "", "", {{hash::handsUp, cat({a, {10000}, p, {kMinusOne, 0}})}}},
  };
  auto targetWord = [&](const std::string& t) {
    if (t == "ben") return idText(ben.id);
    if (t == "player") return idText(player);
    return t;
  };
  for (const VerbCase& c : cases) {
    SCOPED_TRACE(c.verb + " " + c.argument + " toward " + (c.target.empty() ? "nobody" : c.target));
    still(world().people[0], {105.0f, 202.0f, 30.0f});
    still(world().people[1], {120.0f, 190.0f, 30.5f});
    EXPECT_EQ(act(c.verb, ana.id, targetWord(c.target), c.argument), c.calls);
    // Nobody, somebody gone, somebody dead, a story character: nothing at all.
    std::vector<Command> refused;
    for (const std::string& who : {std::string(32, '0'), std::string(32, 'c'), idText(dead), idText(story)})
      refused.push_back(cmd::actWord(c.verb, who, targetWord(c.target), c.argument));
    EXPECT_EQ(between(refused), std::vector<Call>{});
  }
}

// The other party is the target, or the player when the target is empty or 32 zeros.
TEST_F(ActVerbs, AnEmptyOrZeroTargetMeansThePlayer) {
  const auto& ana = world().people[0];
  const Words expected = cat({w(ana.id), w(world().player.id), {0, 0}});
  EXPECT_EQ(act("flee", ana.id), (std::vector<Call>{{hash::flee, expected}}));
  EXPECT_EQ(act("flee", ana.id, std::string(32, '0')), (std::vector<Call>{{hash::flee, expected}}));
}

TEST_F(ActVerbs, ApproachTakesTheNearNativeUpToSixMetresAndFallsBackWhenTheFarOneIsOff) {
  auto& world = this->world();
  EntityId cara = world.addPerson({111.0f, 202.0f, 30.0f});  // 6 m from Ana
  const auto& ana = world.people[0];
  auto approach = [&] {
    still(world.people[0], {105.0f, 202.0f, 30.0f});
    auto calls = act("approach", ana.id, idText(cara));
    return calls.size() == 1 ? calls[0].hash : 0;
  };
  EXPECT_EQ(approach(), hash::near);
  world.findPerson(cara)->position.x = 111.01f;
  EXPECT_EQ(approach(), hash::far);
  sendCmd(cmd::natOff("0x42df04cf8f2d2b40"));
  EXPECT_EQ(approach(), hash::near);
}

// In the simulated game the tasks act: a walk carries the person toward its goal at the task's speed on
// the clock, a stop holds it, a face turns it, a fight makes it fight.
TEST_F(ActVerbs, TheTasksChangeWhatTheGameAnswers) {
  auto& ana = world().people[0];
  act("goto", ana.id, "", "105,222,30");
  std::uint64_t started = SimHost::now();
  ASSERT_TRUE(runFramesUntil(*host, [&] { return ana.position.y > 212.0f; }));
  EXPECT_GE(SimHost::now() - started, 8000u) << "10 m at 1.2 m/s take over 8 s";
  act("clear", ana.id);
  float stopped = ana.position.y;
  host->runFrames(30);
  EXPECT_FLOAT_EQ(ana.position.y, stopped);
  EXPECT_FLOAT_EQ(ana.speed, 0.0f);
  act("face", ana.id);  // the player stands south-west of Ana
  EXPECT_GT(ana.heading, 90.0f);
  EXPECT_LT(ana.heading, 180.0f);
  act("attack", ana.id);
  EXPECT_TRUE(ana.inCombat);
  EXPECT_TRUE(ana.attributes[23] && ana.attributes[7]);
  act("stand", ana.id);
  EXPECT_FALSE(ana.inCombat);
}

TEST_F(ActVerbs, FaceOnAStrangerBusyInAnActivityOnlyLooks) {
  auto& ana = world().people[0];
  ana.scenario = 0x1234;
  const Words a = w(ana.id), p = w(world().player.id);
  EXPECT_EQ(act("face", ana.id), (std::vector<Call>{{hash::look, cat({a, p, {3500, 0, 2}})}}));
  // Standing still at the player's word, it turns all the same.
  act("stand_face", ana.id);
  ana.scenario = 0x1234;
  EXPECT_EQ(act("face", ana.id).size(), 2u);
}

TEST_F(ActVerbs, EveryFamilyIsCarriedOutAndUnknownVerbsDoNothing) {
  const auto& ana = world().people[0];
  for (const char* verb : {"dance", "clearx", "Clear", ""}) EXPECT_EQ(act(verb, ana.id), std::vector<Call>{}) << verb;
  for (const char* verb : {"park", "clear_wanted", "drive_to", "givewpn", "dance"}) act(verb, ana.id);
  EXPECT_EQ(host->logCount("isn't available in this build"), 0u);
  EXPECT_EQ(host->logCount("ACT dance"), 0u);
}

// The clearing step frees a companion's reactions again; "clear_wanted" begins with "clear" but is a
// verb of its own and runs neither the clearing step nor "clear". The static plug-in holds a companion.
TEST(ActCommand, OnlyTheClearingVerbsRunTheClearingStep) {
  StaticPlugin plugin;
  plugin.samplePeople();
  namespace game = plugin::game;
  const EntityId ana = plugin.world().people[0].id;
  ASSERT_TRUE(game::claimCompanionSlot(ana, false));
  auto blockCalls = [&](const char* verb) {
    plugin.host.clearCalls();
    game::runActCommand(verb, ana, EntityId{}, "");
    return plugin.host.callCount(0x9268240B607556B2ull);
  };
  EXPECT_EQ(blockCalls("clear"), 1u);
  EXPECT_EQ(blockCalls("clear_wanted"), 0u);
  EXPECT_EQ(plugin.host.callCount(0xE9500D321E10C3EDull), 0u);
  EXPECT_EQ(blockCalls("unbusy"), 1u);  // a clearing verb of the companions: the step runs before the verb
  EXPECT_EQ(blockCalls("stand"), 0u);
  game::companionSlotById(ana)->guard = 1;  // a bodyguard keeps its blocked reactions
  EXPECT_EQ(blockCalls("clear"), 0u);
  game::resetGameRecords();
}

// The program's senders name their verbs from the link's table, so the table is every verb the program
// can send. Each one, as the program's builder writes it, is read back by the plug-in as that verb and has
// a handler once the plug-in's parts are installed; a verb without one would only log that it waits.
TEST(ActCommand, EveryVerbTheProgramCanSendHasAHandlerInThePlugin) {
  StaticPlugin plugin;
  const std::string person = idText(EntityId{1, 2});
  for (int i = 0; i < link::kActVerbCount; ++i) {
    const auto verb = static_cast<ActVerb>(i);
    const Command line = cmd::act(verb, person);
    ASSERT_EQ(line.size(), 5u);
    EXPECT_EQ(line[0], "ACT");
    EXPECT_EQ(link::actVerbForWord(line[1].c_str()), verb) << line[1];
    EXPECT_TRUE(plugin::game::actVerbHandled(verb)) << line[1] << " has no handler in the plug-in";
  }
  EXPECT_FALSE(plugin::game::actVerbHandled(ActVerb::Count));
}

}  // namespace
}  // namespace corvane::test
