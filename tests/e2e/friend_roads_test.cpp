// A person the player talks to brings a friend over, on each road the friend can come by, through the real
// program: Corvane itself, the game the plug-in stand-in (its snapshots moved as people walk), the person's
// choice of action the model test server's reply. What is read back is what the game is told to do and what
// the people are asked to say.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/e2e/real_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

const std::string kHost = standin::entityId(1, 11);
const std::string kFriend = standin::entityId(1, 12);
const std::string kSpawned = standin::entityId(1, 13);
const std::string kBrought = standin::entityId(1, 14);
// The model every person of the stand-in's snapshots has: a record of another model is someone else.
constexpr std::uint32_t kModel = 1681385341;

// A save in which the host, Marco, has the number of Rosa, a persistent character who is not around and
// whose number the player has too; Dana, whom nobody holds as a contact, is someone the program has met;
// Kim is a persistent character nobody is with (or, for a friend who cannot come, one who died).
enum class Kim { Alive, Dead };
void writeSave(const RealProgram& program, Kim kim = Kim::Alive) {
  Json people = {{kHost,
                  {{"key", kHost},
                   {"id", kHost},
                   {"uuid", "7d0c1f52-0000-4000-8000-000000000011"},
                   {"name", "Marco Diaz"},
                   {"male", true},
                   {"model", kModel},
                   {"age", 35},
                   {"numbers", Json::array({"cv:rosa"})}}},
                 {kFriend,
                  {{"key", kFriend},
                   {"id", kFriend},
                   {"uuid", "7d0c1f52-0000-4000-8000-000000000012"},
                   {"name", "Dana Price"},
                   {"male", false},
                   {"model", kModel},
                   {"age", 29}}},
                 {"cv:rosa",
                  {{"key", "cv:rosa"},
                   {"uuid", "7d0c1f52-0000-4000-8000-000000000013"},
                   {"name", "Rosa Vega"},
                   {"persistent", true},
                   {"cv_id", "cv-0001"},
                   {"male", false},
                   {"age", 31},
                   {"model", kModel},
                   {"model_key", "000000009b22dbaf"}}},
                 {"cv:kim",
                  {{"key", "cv:kim"},
                   {"uuid", "7d0c1f52-0000-4000-8000-000000000014"},
                   {"name", "Kim Lee"},
                   {"persistent", true},
                   {"cv_id", "cv-0002"},
                   {"male", false},
                   {"age", 27},
                   {"model_key", "00000000aaaa1111"}}}};
  if (kim == Kim::Dead) people["cv:kim"]["deceased"] = true;
  std::filesystem::create_directories(program.folder() / "saves/default");
  writeFile(program.folder() / "saves/default/npcs.json", people.dump());
  writeFile(
      program.folder() / "saves/default/relationships.json",
      R"({"cv:rosa|player": {"a": "cv:rosa", "b": "player", "familiarity": 20, "affinity": 20, "contact": true}})");
}

// The start of a command line that holds these fields, tab-separated.
std::string commandStart(const std::vector<std::string>& fields) {
  std::string prefix;
  for (const auto& f : fields) prefix += (prefix.empty() ? "" : "\t") + f;
  return prefix;
}

// The commands the game received that are these tab-separated fields at their start.
bool received(const Game& game, const std::vector<std::string>& fields) {
  return game.countCommands(commandStart(fields)) > 0;
}

// The dashboard's feed holds text.
bool fed(const RealProgram& program, std::string_view text) {
  return program.call("GET", "/api/feed").body.find(text) != std::string::npos;
}

std::string commandsOf(const Game& game) {
  std::string all;
  for (const auto& c : game.commands()) all += c + "\n";
  return all;
}

struct Street {
  RealProgram program;
  Game game{program.runtime()};
  Scene scene;

  // The player talks to Marco, who stands beside them; asked to bring someone, his model picks BringFriend
  // with that name. The lines that follow have answers of their own: their prompts hold the player's ask
  // too, and the same answer again would be a repeat, which is asked once more and counted twice.
  explicit Street(const std::string& name) {
    program.models().setScript(
        {{"rules",
          Json::array(
              {{{"api", "chat"}, {"match", "(You walked over to"}, {"reply", "Come meet Jason.\nTONE: friendly"}},
               {{"api", "chat"}, {"match", "just walked up"}, {"reply", "There you are. This is Jason.\nTONE: happy"}},
               {{"api", "chat"},
                {"match", "bring " + name + " over"},
                {"reply",
                 fmt::format("Sure, hang on.\nACTION: BringFriend PARAMS: {{\"name\": \"{}\", \"who\": \"\"}}", name)}},
               {{"api", "chat"}, {"reply", "Hey.\nTONE: neutral"}}})}});
    program.configure(
        {{"startup_npc_wipe", "off"}, {"auto_bios", false}, {"dynamic_bios", false}, {"game_master", false}});
    writeSave(program);
    program.start();
    scene.people.push_back({.id = kHost, .x = 102, .y = 200});
  }

  void play(std::vector<std::string> answers = {}) {
    game.start(scene, std::move(answers));
    ASSERT_TRUE(waitUntil([&] { return program.logged("-> playing"); }, 60s)) << program.log();
  }
  void move(const std::string& id, double x, double y) {
    for (auto& p : scene.people)
      if (p.id == id) p.x = x, p.y = y;
    game.setScene(scene);
  }
  // The player says line to Marco.
  void ask(const std::string& line) {
    const HttpAnswer said = program.call("POST", "/api/v1/dialogue/player", {{"text", line}, {"target", kHost}});
    ASSERT_EQ(said.status, 200) << said.body;
  }
  // The game was told to show text (the notice of what the action set going is drawn on its screen).
  bool shown(std::string_view text) const {
    for (const auto& c : game.commands())
      if (c.find(text) != std::string::npos) return true;
    return false;
  }
};

// A friend standing 18 m off is fetched on foot: Marco walks to her, asks her along once they meet, walks
// back with her tailing him, and greets her in front of the player when they arrive.
TEST(FriendRoads, AFriendStandingNearbyIsFetchedOnFoot) {
  Street street("Dana");
  // 18 m off: too far to be "already here", near enough that the player hears Marco ask her along.
  street.scene.people.push_back({.id = kFriend, .x = 100, .y = 218, .male = false});
  street.play();
  ASSERT_TRUE(
      waitUntil([&] { return street.program.call("GET", "/api/v1/actors/" + kFriend + "/bio").status == 200; }, 60s));

  street.ask("Could you bring Dana over?");
  EXPECT_TRUE(waitUntil([&] { return street.shown("Marco goes to get Dana"); }, 60s)) << commandsOf(street.game);
  ASSERT_TRUE(waitUntil(
      [&] {
        return received(street.game, {"ACT", "approach", kHost, kFriend});
      },
      60s))
      << commandsOf(street.game);

  street.move(kHost, 101, 217);  // he has walked over to her
  EXPECT_TRUE(waitUntil([&] { return street.program.chatsWith("(You walked over to Dana.") == 1; }, 60s))
      << street.program.log();
  EXPECT_TRUE(waitUntil(
      [&] {
        return received(street.game, {"ACT", "tail", kFriend, kHost});
      },
      60s))
      << commandsOf(street.game);
  EXPECT_TRUE(received(street.game, {"ACT", "approach", kHost, std::string(32, '0')})) << commandsOf(street.game);

  street.move(kHost, 102, 200);  // and back with her
  street.move(kFriend, 103, 201);
  EXPECT_TRUE(
      waitUntil([&] { return street.program.chatsWith("the friend you asked to come, just walked up") == 1; }, 60s))
      << street.program.log();
}

// A persistent friend whose number the host has is called over: a visit brings her (the game is asked to
// spawn her out of sight), and once she stands beside Marco she is greeted and sticks with him.
TEST(FriendRoads, AFriendWhoseNumberTheHostHasIsCalledOverAsAVisit) {
  Street street("Rosa");
  street.play({"answer SPAWN spawned \"ok\":true,\"id\":\"" + kSpawned + "\"", "answer NODE node \"ok\":false",
               "answer EXISTS exists \"exists\":false"});
  ASSERT_TRUE(
      waitUntil([&] { return street.program.call("GET", "/api/v1/actors/" + kHost + "/bio").status == 200; }, 60s));

  street.ask("Could you bring Rosa over?");
  EXPECT_TRUE(waitUntil([&] { return street.shown("Rosa Vega is on the way ("); }, 60s)) << commandsOf(street.game);
  ASSERT_TRUE(waitUntil([&] { return received(street.game, {"SPAWN"}); }, 60s)) << commandsOf(street.game);

  street.scene.people.push_back({.id = kSpawned, .x = 103, .y = 201, .male = false});  // she has come
  street.game.setScene(street.scene);
  EXPECT_TRUE(
      waitUntil([&] { return street.program.chatsWith("the friend you asked to come, just walked up") == 1; }, 90s))
      << street.program.log() << commandsOf(street.game);
  EXPECT_TRUE(waitUntil(
      [&] {
        return received(street.game, {"PKG", kSpawned, "follow", kHost});
      },
      60s))
      << commandsOf(street.game);
}

// A friend the visitor names is brought along inside the visit: the player texts Rosa to come over with
// Kim, a persistent character; once Rosa is on her way in the game, Kim is spawned near her and set to follow
// her, not the player.
TEST(FriendRoads, AKnownFriendNamedForAVisitComesAlongWithTheVisitor) {
  RealProgram program;
  program.models().setScript(
      {{"rules",
        Json::array({{{"api", "chat"},
                      {"match", "texting Jason on your phone"},
                      {"reply", "Sure, I'll bring Kim.\nACTION: VisitPlayer PARAMS: {\"time\": \"now\", \"bring\": "
                                "\"Kim\", \"by\": \"foot\"}"}},
                     {{"api", "chat"}, {"reply", "Hey.\nTONE: neutral"}}})}});
  program.configure(
      {{"startup_npc_wipe", "off"}, {"auto_bios", false}, {"dynamic_bios", false}, {"game_master", false}});
  writeSave(program);
  program.start();
  Game game(program.runtime());
  Scene scene;
  // Kim is the one asked for with her own model; anyone else spawned is Rosa.
  game.start(scene, {"answer SPAWN spawned \"ok\":true,\"id\":\"" + kSpawned + "\"",
                     "answer-when 00000000aaaa1111 SPAWN spawned \"ok\":true,\"id\":\"" + kBrought + "\"",
                     "answer NODE node \"ok\":false", "answer EXISTS exists \"exists\":false"});
  ASSERT_TRUE(waitUntil([&] { return program.logged("-> playing"); }, 60s)) << program.log();

  const HttpAnswer texted =
      program.call("POST", "/api/v1/phone/player-text", {{"contact", "cv-0001"}, {"text", "come over, bring Kim"}});
  ASSERT_EQ(texted.status, 200) << texted.body;
  // The car she would come in is not answered: she is spawned to walk, and shown once she is.
  ASSERT_TRUE(
      waitUntil([&] { return fed(program, "Rosa Vega is coming to see Jason (spawned out of view, on foot)"); }, 90s))
      << program.log() << commandsOf(game);
  scene.people.push_back({.id = kSpawned, .x = 100, .y = 50, .male = false});  // 150 m off, on her way
  game.setScene(scene);

  auto kimAskedFor = [&] {
    const auto all = game.commands();
    return std::any_of(all.begin(), all.end(), [](const std::string& c) {
      return c.starts_with("SPAWN\t") && c.find("\t00000000aaaa1111\t") != std::string::npos;
    });
  };
  EXPECT_TRUE(waitUntil(kimAskedFor, 60s)) << program.log() << commandsOf(game);
  EXPECT_TRUE(waitUntil(
      [&] {
        return received(game, {"PKG", kBrought, "follow", kSpawned});
      },
      60s))
      << program.call("GET", "/api/feed").body << commandsOf(game);
  EXPECT_TRUE(waitUntil([&] { return fed(program, "Rosa Vega brought Kim Lee along"); }, 30s))
      << program.call("GET", "/api/feed").body;
}

// The player texts Rosa to come pick them up with Kim: Rosa drives up in her own car and is shown at its
// wheel 100 m off, on her way. Rosa and her car are spawned apart; Kim, asked for with her own model, gets an
// id of her own. The game says the spawned driver exists and sits in a car when asked; no traffic car is
// offered to take over.
struct PickUp {
  RealProgram program;
  Game game{program.runtime()};
  Scene scene;
  const std::string car = standin::entityId(2, 21);

  explicit PickUp(Kim kim) {
    program.models().setScript(
        {{"rules", Json::array({{{"api", "chat"},
                                 {"match", "texting Jason on your phone"},
                                 {"reply", "Coming, Kim's with me.\nACTION: PickUpPlayer PARAMS: {\"time\": \"now\", "
                                           "\"bring\": \"Kim\"}"}},
                                {{"api", "chat"}, {"reply", "Hey.\nTONE: neutral"}}})}});
    program.configure(
        {{"startup_npc_wipe", "off"}, {"auto_bios", false}, {"dynamic_bios", false}, {"game_master", false}});
    writeSave(program, kim);
    program.start();
  }
  void comeAndGetMe() {
    game.start(scene,
               {"answer SPAWN spawned \"ok\":true,\"id\":\"" + kSpawned + "\"",
                "answer-when 00000000aaaa1111 SPAWN spawned \"ok\":true,\"id\":\"" + kBrought + "\"",
                "answer SPAWNVEH spawned \"ok\":true,\"id\":\"" + car + "\"", "answer TAKECAR takecar \"cars\":[]",
                "answer NODE node \"ok\":false", "answer EXISTS exists \"exists\":true,\"veh\":true"});
    ASSERT_TRUE(waitUntil([&] { return program.logged("-> playing"); }, 60s)) << program.log();
    const HttpAnswer texted =
        program.call("POST", "/api/v1/phone/player-text", {{"contact", "cv-0001"}, {"text", "pick me up, bring Kim"}});
    ASSERT_EQ(texted.status, 200) << texted.body;
    ASSERT_TRUE(waitUntil([&] { return received(game, {"SPAWNVEH"}); }, 90s)) << program.log() << commandsOf(game);
    scene.people.push_back({.id = kSpawned, .x = 100, .y = 100, .male = false, .veh = true, .drv = true});
    game.setScene(scene);
    ASSERT_TRUE(waitUntil([&] { return fed(program, "Rosa Vega is giving Jason a ride"); }, 60s))
        << program.call("GET", "/api/feed").body << commandsOf(game);
  }
  // Kim was asked of the game with her own model (anywhere, or at the text's point).
  bool kimSpawned(std::string_view at = "") const {
    for (const auto& c : game.commands())
      if (c.starts_with("SPAWN\t") && c.find("\t00000000aaaa1111\t" + std::string(at)) != std::string::npos)
        return true;
    return false;
  }
};

// A friend the driver names is brought along inside the ride: once Rosa is under way Kim is brought into the
// game beside her car, told into its front passenger seat and only then set to follow Rosa.
TEST(FriendRoads, AKnownFriendNamedForARideIsPutIntoTheDriversCar) {
  PickUp ride(Kim::Alive);
  ASSERT_NO_FATAL_FAILURE(ride.comeAndGetMe());
  Game& game = ride.game;
  // Beside the driver's door, half a metre up.
  EXPECT_TRUE(waitUntil([&] { return ride.kimSpawned("102.20,101.40,30.50\t"); }, 60s))
      << ride.program.log() << commandsOf(game);
  EXPECT_TRUE(waitUntil([&] { return fed(ride.program, "Rosa Vega brought Kim Lee along"); }, 30s))
      << ride.program.call("GET", "/api/feed").body;
  // Into the car first (seat 1, beside the driver), the follow after: she rides, she does not walk after it.
  const std::vector<std::string> intoCar = {"INTOVEH", kBrought, ride.car, "1"},
                                 follow = {"PKG", kBrought, "follow", kSpawned};
  EXPECT_TRUE(waitUntil([&] { return received(game, intoCar); }, 60s)) << commandsOf(game);
  EXPECT_TRUE(waitUntil([&] { return received(game, follow); }, 60s)) << commandsOf(game);
  const auto all = game.commands();
  auto firstOf = [&](const std::vector<std::string>& fields) {
    return std::find_if(all.begin(), all.end(),
                        [&](const std::string& c) { return c.starts_with(commandStart(fields)); });
  };
  EXPECT_LT(firstOf(intoCar), firstOf(follow)) << commandsOf(game);
}

// A friend who cannot come is said so on the feed, nobody is spawned for her, and the ride goes on.
TEST(FriendRoads, AFriendWhoCannotComeOnARideIsToldAndTheRideGoesOn) {
  PickUp ride(Kim::Dead);
  ASSERT_NO_FATAL_FAILURE(ride.comeAndGetMe());
  EXPECT_TRUE(waitUntil([&] { return fed(ride.program, "bring a friend: Kim Lee is dead"); }, 60s))
      << ride.program.call("GET", "/api/feed").body;
  EXPECT_FALSE(ride.kimSpawned()) << commandsOf(ride.game);
  EXPECT_FALSE(fed(ride.program, "brought Kim Lee along")) << ride.program.call("GET", "/api/feed").body;
  const Json rides = ride.program.json("GET", "/api/v1/rides");
  ASSERT_EQ(rides.size(), 1u) << rides.dump();
  EXPECT_NE(rides[0].value("state", ""), "failed") << rides.dump();
}

}  // namespace
}  // namespace corvane::test
