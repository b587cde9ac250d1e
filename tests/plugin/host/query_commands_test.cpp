// The queries Corvane.exe waits for, end to end: the program's own request and awaitReply, the real pipe,
// the plug-in loaded in the simulated game and the game's answers. Each query answers, also when the game
// cannot (a switched-off native gives the fallback answer), so the program never waits out its time-out.
#include <gtest/gtest.h>

#include <cstdio>

#include "program/base/jsonfields.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/plugin/support/program_side.h"

namespace corvane::test {
namespace {

std::string idText(const link::EntityId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                static_cast<unsigned long long>(id.second));
  return text;
}

// The program and the game, linked.
class Queries : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(program.waitForGame(*host)); }
  simhost::World& world() { return host->world(); }

  // The reply line to the command build makes; fails the test when none came.
  std::string ask(const std::function<Command(std::string_view)>& build, Duration timeout = kReplyTimeout) {
    auto line = program.ask(*host, build, timeout);
    EXPECT_TRUE(line) << (line ? "" : line.error().message);
    return line ? *line : std::string();
  }
  template <class Reply>
  Reply askFor(const std::function<Command(std::string_view)>& build, Duration timeout = kReplyTimeout) {
    std::string line = ask(build, timeout);
    auto reply = parseReply<Reply>(line);
    EXPECT_TRUE(reply) << line;
    return reply ? *reply : Reply{};
  }
  // Switches a native off through the program, as its native guard does.
  void switchOff(std::uint64_t hash) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash));
    sendCmd(cmd::natOff(text));
  }
  // The reply as the program reads it (keys in the order written), without its request id.
  static std::string withoutRequest(const std::string& line) {
    Json j = Json::parse(line);
    j.erase("req");
    return j.dump();
  }

  PrivateRuntimeFolder runtime;
  GameFolder folder;
  ProgramSide program;
  std::unique_ptr<simhost::SimHost> host = startPlugin(folder);
};

TEST_F(Queries, ExistsTellsPeopleFromThingsAndDriversFromParkedCars) {
  world().people[2].dead = true;
  const auto& people = world().people;
  const auto& cars = world().vehicles;
  struct Case {
    std::string id;
    std::string reply;  // without the request id
  };
  const Case cases[] = {
      {idText(people[0].id),
       R"({"t":"exists","exists":true,"x":105.0,"y":202.0,"z":30.0,"mk":"0000000014d7b4e0","veh":false})"},
      {idText(people[2].id), R"({"t":"exists","exists":false})"},  // dead: nothing more
      {idText(cars[0].id), R"({"t":"exists","exists":true,"x":110.0,"y":205.0,"z":30.0,"mk":"00000000b779a091"})"},
      {idText(cars[1].id),
       R"({"t":"exists","exists":true,"x":60.0,"y":180.0,"z":30.0,"mk":"000000002b26f456","drv":")" +
           idText(people[1].id) + R"("})"},
      {idText(people[0].id).substr(0, 31), R"({"t":"exists","exists":false})"},
      {std::string(32, '0'), R"({"t":"exists","exists":false})"},
  };
  for (const Case& c : cases) {
    std::string line = ask([&](std::string_view req) { return cmd::exists(req, c.id); });
    EXPECT_EQ(withoutRequest(line), c.reply) << c.id;
  }
}

TEST_F(Queries, NodeFindsTheNearestRoadNodeAndAnswersFalseWithoutOne) {
  world().roadNodes = {{{10.0f, 20.0f, 5.5f}, 90.0f}, {{0.0f, 0.0f, 3.0f}, 45.0f}};
  auto found = askFor<NodeReply>([](std::string_view req) { return cmd::node(req, {11, 19, 5}); });
  EXPECT_TRUE(found.OK);
  EXPECT_EQ(found.X, 10.0);
  EXPECT_EQ(found.Y, 20.0);
  EXPECT_EQ(found.Z, 5.5);
  EXPECT_EQ(found.H, 90.0);
  // A node at exactly 0, 0 counts as none, though the game found it.
  auto origin = askFor<NodeReply>([](std::string_view req) { return cmd::node(req, {1, 1, 0}); });
  EXPECT_FALSE(origin.OK);
  EXPECT_EQ(origin.Z, 3.0);

  switchOff(0x34dbccabdc3002b3ull);
  std::string line = ask([](std::string_view req) { return cmd::node(req, {11, 19, 5}); });
  EXPECT_NE(line.find(R"("ok":false,"x":0.00,"y":0.00,"z":0.00,"h":0.00})"), std::string::npos) << line;
}

TEST_F(Queries, InteriorPassesTheGamesIdOnAndMinusOneWhenSwitchedOff) {
  world().interiors = {{{100, 200, 30}, 5, 1234}, {{300, 300, 0}, 5, -77}};
  struct Case {
    Position at;
    std::int64_t id;
  };
  for (Case c : {Case{{101, 200, 30}, 1234}, Case{{300, 302, 0}, -77}, Case{{0, 0, 0}, 0}}) {
    auto reply = askFor<InteriorReply>([&](std::string_view req) { return cmd::interior(req, c.at); });
    EXPECT_EQ(reply.ID, c.id) << c.at.X;
  }
  switchOff(0xa3b96f8f322c9361ull);
  auto off = askFor<InteriorReply>([](std::string_view req) { return cmd::interior(req, {101, 200, 30}); });
  EXPECT_EQ(off.ID, -1);
}

TEST_F(Queries, HasWeaponListsWhatALivingPersonCarries) {
  constexpr std::uint32_t kPistol = 0x1b06d571u, kKnife = 0x99b507eau, kBat = 0x958a4a8fu;
  world().people[0].weapons = {kPistol, kBat};
  world().people[1].weapons = {kPistol};
  world().people[1].dead = true;
  std::string alive = idText(world().people[0].id);
  auto have = askFor<HasWpnReply>(
      [&](std::string_view req) {
        return cmd::hasWpn(req, alive, {kPistol, kKnife, kBat});
      },
      kHasWpnTimeout);
  EXPECT_TRUE(have.OK);
  EXPECT_EQ(have.Have, (std::vector<std::uint64_t>{kBat, kPistol}));  // the list's order, which the program sorts

  std::string dead = idText(world().people[1].id);
  std::string line = ask([&](std::string_view req) { return cmd::hasWpn(req, dead, {kPistol}); }, kHasWpnTimeout);
  EXPECT_EQ(withoutRequest(line), R"({"t":"haswpn","ok":false,"have":[]})");

  switchOff(0x770bd74372134fd0ull);
  line = ask([&](std::string_view req) { return cmd::hasWpn(req, alive, {kPistol}); }, kHasWpnTimeout);
  EXPECT_EQ(withoutRequest(line), R"({"t":"haswpn","ok":false,"have":[]})");
}

TEST_F(Queries, WaypointGetAnswersTheMapsWaypoint) {
  auto none = askFor<WpGetReply>([](std::string_view req) { return cmd::wpGet(req); });
  EXPECT_FALSE(none.Active);
  EXPECT_EQ(none.X, 0.0);
  world().waypoint = {true, {500.0f, -250.5f, 12.0f}};
  auto set = askFor<WpGetReply>([](std::string_view req) { return cmd::wpGet(req); });
  EXPECT_TRUE(set.Active);
  EXPECT_EQ(set.X, 500.0);
  EXPECT_EQ(set.Y, -250.5);
  EXPECT_EQ(set.Z, 12.0);
  switchOff(0x3954a11bdfd4e440ull);
  auto off = askFor<WpGetReply>([](std::string_view req) { return cmd::wpGet(req); });
  EXPECT_FALSE(off.Active);
  EXPECT_EQ(off.X, 0.0);
}

// Spawning and paired animations answer later when the game takes them, and at once when the command
// itself is refused.
TEST_F(Queries, SpawnAndPairAreRefusedAtOnceWithTheirReasons) {
  Position at{105, 205, 30};
  auto noKey = askFor<SpawnedReply>([&](std::string_view req) { return cmd::spawn(req, "0", at, 90); }, kSpawnTimeout);
  EXPECT_FALSE(noKey.OK);
  EXPECT_EQ(noKey.ID, "");
  EXPECT_EQ(noKey.Why, "no model key");
  // The spawn jobs take the others: the simulated game's DOVU makes them appear at once.
  auto person =
      askFor<SpawnedReply>([&](std::string_view req) { return cmd::spawn(req, "643ab47d", at, 90); }, kSpawnTimeout);
  EXPECT_TRUE(person.OK) << person.Why;
  EXPECT_EQ(person.ID.size(), 32u);
  std::string vehicle =
      ask([&](std::string_view req) { return cmd::spawnVeh(req, "b779a091", at, 90); }, kSpawnTimeout);
  EXPECT_NE(withoutRequest(vehicle).find(R"("ok":true)"), std::string::npos) << vehicle;

  cmd::PairMove move;
  move.Anchor = idText(world().people[0].id);
  move.Mover = move.Anchor;
  move.AnchorDict = 11;
  move.AnchorClip = 12;
  auto same = askFor<PairedReply>([&](std::string_view req) { return cmd::pair(req, move); }, kPairTimeout);
  EXPECT_EQ(same.Why, "bad partners or animation");
  move.Mover = "player";
  auto carried = askFor<PairedReply>([&](std::string_view req) { return cmd::pair(req, move); }, kPairTimeout);
  EXPECT_TRUE(carried.OK) << "the paired-animation work takes it: the dictionary loads at once here";
  EXPECT_EQ(carried.Why, "");
  switchOff(0xcde06b4b579d5d52ull);
  auto off = askFor<PairedReply>([&](std::string_view req) { return cmd::pair(req, move); }, kPairTimeout);
  EXPECT_FALSE(off.OK);
  EXPECT_EQ(off.Why, "this game build has no scripted-animation command");
}

}  // namespace
}  // namespace corvane::test
