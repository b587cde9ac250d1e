// WAYPOINT, MHASH, OUTFIT and VLOOK end to end: the program's own request and awaitReply over the real
// pipe, the plug-in loaded in the simulated game with the game's memory laid out, and every reply read
// back by Python's json module as a reader outside the program sees it.
#include <gtest/gtest.h>

#include <cstdio>

#include "program/base/jsonfields.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/plugin/support/linked_game.h"
#include "tests/plugin/support/program_side.h"
#include "tests/plugin/support/python_json.h"
#include "tools/simhost/game_process.h"

namespace corvane::test {
namespace {

constexpr std::uint64_t kWaypointSet = 0x3954a11bdfd4e440ull, kClearWaypoint = 0xfdf2cbc60573be17ull,
                        kSetWaypoint = 0x43d5f41aed047ff0ull, kPartValue = 0x5f92584040affa8bull;

class LookQueries : public ::testing::Test {
 protected:
  LookQueries() { host->setEnvironmentBlock(game.environmentBlock()); }
  void SetUp() override { ASSERT_TRUE(program.waitForGame(*host)); }
  simhost::World& world() { return host->world(); }
  simhost::GameImage& image() { return game.image(); }

  std::string ask(const std::function<Command(std::string_view)>& build) {
    auto line = program.ask(*host, build);
    EXPECT_TRUE(line) << (line ? "" : line.error().message);
    return line ? *line : std::string();
  }
  template <class Reply>
  Reply askFor(const std::function<Command(std::string_view)>& build) {
    std::string line = ask(build);
    auto reply = parseReply<Reply>(line);
    EXPECT_TRUE(reply) << line;
    return reply ? *reply : Reply{};
  }
  // The reply as Python reads it, with its request id checked and taken out.
  std::string byPython(const std::string& line) {
    Json j = Json::parse(line);
    EXPECT_TRUE(j.contains("req")) << line;
    std::string out = readByPython({line})[0];
    std::size_t req = out.find("\"req\": ");
    if (req == std::string::npos) return out;
    std::size_t end = out.find(", ", req);
    return out.erase(req, end - req + 2);
  }
  void switchOff(std::uint64_t hash) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(hash));
    sendCmd(cmd::natOff(text));
  }

  PrivateRuntimeFolder runtime;
  GameFolder folder;
  simhost::GameProcess game;
  ProgramSide program;
  std::unique_ptr<simhost::SimHost> host = startPlugin(folder);
};

// The game's own waypoint function does not match in this build: the natives set the waypoint.
class LookQueriesByNatives : public LookQueries {
 protected:
  LookQueriesByNatives() {
    image().writeBytes(plugin::world::build::kWaypointGetter.offset + 3, {0x59});  // the getter's displacement
  }
};

TEST_F(LookQueriesByNatives, AWaypointAtHeightZeroGoesAtThePlayersHeightAndOffClearsIt) {
  struct Case {
    Position at;
    double z;  // as WPGET reads it back
  };
  for (Case c : {Case{{100, 200, 0}, 30.0}, Case{{100, 200, 5}, 5.0}}) {
    std::string line = ask([&](std::string_view req) { return cmd::waypoint(req, c.at); });
    EXPECT_EQ(byPython(line), R"({"t": "waypoint", "ok": true, "active": true})");
    auto back = askFor<WpGetReply>([](std::string_view req) { return cmd::wpGet(req); });
    EXPECT_TRUE(back.Active);
    EXPECT_EQ(back.X, 100.0);
    EXPECT_EQ(back.Z, c.z);
  }
  EXPECT_EQ(image().calls(simhost::Fake::WaypointSet), 0);
  auto off = askFor<WaypointReply>([](std::string_view req) { return cmd::waypointOff(req); });
  EXPECT_TRUE(off.OK);
  EXPECT_FALSE(off.Active);

  // Without the clear native, "off" fails, and "active" still tells the map's state.
  ask([](std::string_view req) { return cmd::waypoint(req, {7, 8, 9}); });
  switchOff(kClearWaypoint);
  std::string line = ask([](std::string_view req) { return cmd::waypointOff(req); });
  EXPECT_EQ(byPython(line), R"({"t": "waypoint", "ok": false, "active": true})");
  switchOff(kSetWaypoint);
  auto refused = askFor<WaypointReply>([](std::string_view req) { return cmd::waypoint(req, {1, 2, 3}); });
  EXPECT_FALSE(refused.OK);
  switchOff(kWaypointSet);
  EXPECT_FALSE(askFor<WaypointReply>([](std::string_view req) { return cmd::waypointOff(req); }).Active);
}

TEST_F(LookQueries, AWaypointGoesThroughTheGamesOwnFunctionWhenItMatches) {
  image().onWaypoint = [&](float x, float y, float z) { world().waypoint = {true, {x, y, z}}; };
  std::size_t before = host->callCount(kSetWaypoint);
  auto set = askFor<WaypointReply>([](std::string_view req) { return cmd::waypoint(req, {-40, 60, 0}); });
  EXPECT_TRUE(set.OK);
  EXPECT_TRUE(set.Active);
  ASSERT_EQ(image().waypoints.size(), 1u);
  EXPECT_EQ(image().waypoints[0].z, 30.0f);
  EXPECT_EQ(host->callCount(kSetWaypoint), before) << "the native is left alone";
}

// The key native is refused by the plug-in's guard in this build, though the game would answer: each
// key comes back as sixteen zeros, which the program reads as unknown.
TEST_F(LookQueries, ModelKeysAnswerOneUnknownKeyPerNameInOrder) {
  std::string none = ask([](std::string_view req) { return cmd::mhash(req, {}); });
  EXPECT_EQ(byPython(none), R"({"t": "mhash", "k": []})");
  std::string two = ask([](std::string_view req) { return cmd::mhash(req, {"adder", "taxi"}); });
  EXPECT_EQ(byPython(two), R"({"t": "mhash", "k": ["0000000000000000", "0000000000000000"]})");
  auto reply = parseReply<MHashReply>(two);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->keys(), (std::vector<std::optional<std::uint64_t>>{std::nullopt, std::nullopt}));
  MHashReply known;
  known.K = {"00000000000000ab", "0000000000000000", "xyz"};
  EXPECT_EQ(known.keys(), (std::vector<std::optional<std::uint64_t>>{0xabu, std::nullopt, std::nullopt}));
}

TEST_F(LookQueries, OutfitKeysAreReadForAPersonOnlyAndInRecordOrder) {
  const auto& anna = world().people[0];
  image().addEntity(
      {.id = anna.id, .slot = 1, .matchKey = 0x11223344, .layout = 6, .keyA = 0xAAAA0001, .keyC = 0xCCCC0001});
  std::string line = ask([&](std::string_view req) { return cmd::outfit(req, idText(anna.id)); });
  EXPECT_EQ(byPython(line), R"({"t": "outfit", "ok": true, "k": "0100aaaa443322110100cccc"})");
  for (const std::string& other :
       {idText(world().vehicles[0].id), std::string(32, '0'), idText(world().people[1].id)}) {
    std::string refused = ask([&](std::string_view req) { return cmd::outfit(req, other); });
    EXPECT_EQ(byPython(refused), R"({"t": "outfit", "ok": false, "k": ""})") << other;
  }
}

TEST_F(LookQueries, AVehicleLookCarriesItsPartsColoursAndTintAndAGoneCarOnlyOkFalse) {
  namespace build = plugin::world::build;
  auto& car = world().vehicles[0];
  image().addEntity({.id = car.id,
                     .person = false,
                     .slot = 4,
                     .shader = true,
                     .tint = {1.0f, 0.0f, 0.5f},
                     .appearance = true,
                     .rgb = {10, 20, 30},
                     .variation = 5});
  const auto& keys = build::kPartKeys.keys;
  car.parts = {{keys[0], 0x11u}, {keys[10], 0xFFFFFFFFu}, {keys[503], 0xabcdef01u}, {0x12345678u, 0x99u}};
  std::string line = ask([&](std::string_view req) { return cmd::vlook(req, idText(car.id)); });
  EXPECT_EQ(byPython(line), R"({"t": "vlook", "ok": true, "mk": "00000000b779a091", )"
                            R"("parts": "00137dc6:00000011,ff4fb4a6:abcdef01", "rgb": [10, 20, 30], "var": 5, )"
                            R"("tint": [255, 0, 128]})");

  // More parts than a look holds: the first 160 in table order.
  car.parts.clear();
  for (std::uint32_t key : keys) car.parts[key] = 7;
  auto full = askFor<VLookReply>([&](std::string_view req) { return cmd::vlook(req, idText(car.id)); });
  EXPECT_EQ(full.Parts.size(), 160u * 18 - 1);
  EXPECT_EQ(full.Parts.substr(full.Parts.size() - 17, 8), [&] {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", keys[159]);
    return std::string(text);
  }());

  // Without the part native, without a record or a tint: the keys that can be read and no others.
  auto& other = world().vehicles[1];
  switchOff(kPartValue);
  std::string bare = ask([&](std::string_view req) { return cmd::vlook(req, idText(other.id)); });
  EXPECT_EQ(byPython(bare), R"({"t": "vlook", "ok": true, "mk": "000000002b26f456", "parts": ""})");
  other.lookReadable = false;
  std::string unreadable = ask([&](std::string_view req) { return cmd::vlook(req, idText(other.id)); });
  EXPECT_EQ(byPython(unreadable), R"({"t": "vlook", "ok": false})");

  link::EntityId gone = car.id;
  world().vehicles.erase(world().vehicles.begin());
  std::string goneLine = ask([&](std::string_view req) { return cmd::vlook(req, idText(gone)); });
  std::string req = Json::parse(goneLine)["req"].get<std::string>();
  EXPECT_EQ(goneLine, R"({"t":"vlook","req":")" + req + R"(","ok":false})") << "exactly this and nothing more";
}

}  // namespace
}  // namespace corvane::test
