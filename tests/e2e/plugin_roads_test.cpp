// Roads of the built-in plug-ins through the real program: Corvane itself, the game the plug-in stand-in
// (its snapshots moved as people walk), the model the model test server. The Intel Director's grudge and
// visit stories are started as the dashboard's "director_now" starts them; the Agency's ask as its
// "ask_now" does. What is read back is what the game is told to do, what the people are asked to say and
// what the dashboard shows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/real_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

const std::string kHost = standin::entityId(1, 11);
const std::string kSpawned = standin::entityId(1, 13);
const std::string kDriver = standin::entityId(1, 15);
constexpr std::uint32_t kModel = 1681385341;  // the model of every person of the stand-in's snapshots

// Marco stands near the player; Rosa, a persistent character, knows him and is the player's friend; Vic, a
// persistent character, is the player's enemy. Nobody but Marco is around.
void writeSave(const RealProgram& program) {
  Json people = {{kHost,
                  {{"key", kHost},
                   {"id", kHost},
                   {"uuid", "7d0c1f52-0000-4000-8000-000000000011"},
                   {"name", "Marco Diaz"},
                   {"male", true},
                   {"model", kModel},
                   {"age", 35}}},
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
                 {"cv:vic",
                  {{"key", "cv:vic"},
                   {"uuid", "7d0c1f52-0000-4000-8000-000000000015"},
                   {"name", "Vic Stone"},
                   {"persistent", true},
                   {"cv_id", "cv-0003"},
                   {"male", true},
                   {"age", 40},
                   {"model", kModel},
                   {"model_key", "00000000aaaa2222"}}}};
  std::filesystem::create_directories(program.folder() / "saves/default");
  writeFile(program.folder() / "saves/default/npcs.json", people.dump());
  const Json relations = {
      {"cv:rosa|player", {{"a", "cv:rosa"}, {"b", "player"}, {"familiarity", 20}, {"affinity", 20}}},
      {"cv:vic|player", {{"a", "cv:vic"}, {"b", "player"}, {"familiarity", 10}, {"affinity", -60}}},
      {"cv:rosa|" + kHost, {{"a", "cv:rosa"}, {"b", kHost}, {"familiarity", 5}, {"affinity", 10}}}};
  writeFile(program.folder() / "saves/default/relationships.json", relations.dump());
}

// The Intel plug-in with the Director on and only this story kind switched on.
Json intelWith(const std::string& story) {
  Json settings = {{"director", true}, {"director_chance", 0}};
  for (const char* s : {"seek", "gossip", "npc", "ambush", "argument", "phone", "visit", "cameo", "errand", "routine",
                        "carjack", "grudge"})
    settings["story_" + std::string(s)] = "story_" + std::string(s) == story;
  return {{"intel", {{"enabled", true}, {"settings", settings}}}};
}

std::string commandStart(const std::vector<std::string>& fields) {
  std::string prefix;
  for (const auto& f : fields) prefix += (prefix.empty() ? "" : "\t") + f;
  return prefix;
}

bool received(const Game& game, const std::vector<std::string>& fields) {
  return game.countCommands(commandStart(fields)) > 0;
}

std::string commandsOf(const Game& game) {
  std::string all;
  for (const auto& c : game.commands()) all += c + "\n";
  return all;
}

// The game was asked to spawn someone with this look (ped model key).
bool spawnedWithLook(const Game& game, std::string_view modelKey) {
  for (const auto& c : game.commands())
    if (c.starts_with("SPAWN\t") && c.find("\t" + std::string(modelKey) + "\t") != std::string::npos) return true;
  return false;
}

bool fed(const RealProgram& program, std::string_view text) {
  return program.call("GET", "/api/feed").body.find(text) != std::string::npos;
}

// The plug-in's status as the dashboard shows it.
std::string statusOf(const RealProgram& program, const std::string& plugin) {
  const Json all = program.json("GET", "/api/fw/plugins");
  for (const Json& p : all)
    if (p.value("id", "") == plugin) return p.value("status", Json()).dump();
  return {};
}

// The Director's log, as the plug-in's status shows it, has this line.
bool directorSaid(const RealProgram& program, const std::string& line) {
  return statusOf(program, "intel").find("Director: " + line) != std::string::npos;
}

bool run(const RealProgram& program, const std::string& plugin, const std::string& command) {
  return program.call("POST", "/api/fw/plugins/" + plugin + "/run", {{"cmd", command}}).status == 200;
}

struct Street {
  RealProgram program;
  Game game{program.runtime()};
  Scene scene;

  // places: the game's place list (locations.txt), or none.
  explicit Street(const Json& plugins, const std::string& places = "") {
    program.models().setScript({{"rules", Json::array({{{"api", "chat"}, {"reply", "Hey.\nTONE: neutral"}}})}});
    program.configure({{"startup_npc_wipe", "off"},
                       {"auto_bios", false},
                       {"dynamic_bios", false},
                       {"game_master", false},
                       {"plugins", plugins}});
    writeSave(program);
    if (!places.empty()) writeFile(program.folder() / "locations.txt", places);
    program.start();
  }
  void play(std::vector<std::string> answers) {
    game.start(scene, std::move(answers));
    ASSERT_TRUE(waitUntil([&] { return program.logged("-> playing"); }, 60s)) << program.log();
  }
  void place(const std::string& id, double x, double y) {
    bool found = false;
    for (auto& p : scene.people)
      if (p.id == id) p.x = x, p.y = y, found = true;
    if (!found) scene.people.push_back({.id = id, .x = x, .y = y});
    game.setScene(scene);
  }
};

// Vic, who hates the player, comes after them: the game is asked to bring him in, the feed and the
// Director's log say he is coming, and once he is within reach he is set on the player and asked for a
// menacing line.
TEST(PluginRoads, AnEnemyWithAGrudgeComesAfterThePlayerAndAttacks) {
  Street street(intelWith("story_grudge"));
  ASSERT_NO_FATAL_FAILURE(
      street.play({"answer SPAWN spawned \"ok\":true,\"id\":\"" + kSpawned + "\"", "answer NODE node \"ok\":false",
                   "answer EXISTS exists \"exists\":false", "answer TAKECAR takecar \"cars\":[]"}));
  ASSERT_TRUE(run(street.program, "intel", "director_now"));
  EXPECT_TRUE(waitUntil([&] { return fed(street.program, "Vic Stone is coming to see Jason ("); }, 90s))
      << street.program.call("GET", "/api/feed").body << commandsOf(street.game);
  EXPECT_TRUE(waitUntil([&] { return directorSaid(street.program, "Vic Stone is coming after you"); }, 30s))
      << statusOf(street.program, "intel");
  ASSERT_TRUE(waitUntil([&] { return spawnedWithLook(street.game, "00000000aaaa2222"); }, 30s))
      << commandsOf(street.game);

  street.place(kSpawned, 110, 205);  // he has walked up, 11 m off
  EXPECT_TRUE(waitUntil(
      [&] {
        return received(street.game, {"ACT", "attack", kSpawned});
      },
      60s))
      << commandsOf(street.game) << street.program.log();
  // He does not know the player's name: the line he is asked for names "the stranger".
  const std::string menacing = "and you've found them. One short, menacing line as you go for them";
  EXPECT_TRUE(waitUntil([&] { return street.program.chatsWith(menacing) > 0; }, 60s)) << street.program.log();
}

// Rosa comes by to see Marco, whom she knows: indoors she is brought in on foot beyond him, walked up to
// him, and once she stands beside him the two are given the visit as their talk.
TEST(PluginRoads, SomeoneComesByToSeeSomeoneTheyKnowAndTheyTalk) {
  Street street(intelWith("story_visit"));
  street.scene.interior = 7;
  street.scene.people.push_back({.id = kHost, .x = 105, .y = 200});
  // The one the game will give her, already in its snapshots farther off.
  street.scene.people.push_back({.id = kSpawned, .x = 160, .y = 200, .male = false});
  ASSERT_NO_FATAL_FAILURE(street.play(
      {"answer SPAWN spawned \"ok\":true,\"id\":\"" + kSpawned + "\"", "answer EXISTS exists \"exists\":true"}));
  ASSERT_TRUE(
      waitUntil([&] { return street.program.call("GET", "/api/v1/actors/" + kHost + "/bio").status == 200; }, 60s));
  ASSERT_TRUE(run(street.program, "intel", "director_now"));
  EXPECT_TRUE(waitUntil([&] { return directorSaid(street.program, "Rosa Vega comes by to see Marco"); }, 60s))
      << statusOf(street.program, "intel") << commandsOf(street.game);
  EXPECT_TRUE(waitUntil([&] { return spawnedWithLook(street.game, "000000009b22dbaf"); }, 30s))
      << commandsOf(street.game);
  EXPECT_TRUE(waitUntil(
      [&] {
        return received(street.game, {"ACT", "approach", kSpawned, kHost});
      },
      60s))
      << commandsOf(street.game);

  street.place(kSpawned, 104, 202);  // beside him
  const std::string topic = "Rosa Vega came by to see Marco; they talk about something from their own lives";
  EXPECT_TRUE(waitUntil([&] { return street.program.chatsWith(topic) > 0; }, 60s)) << street.program.log();
}

// Where the trip goes, as the Agency's question is to read it: a spot marked on the map (where the game gives
// no place names, or near a named one), or a place the driver was asked to drive to.
struct RideTo {
  const char* what;
  bool placeNames;          // the game's place list is installed
  std::string waypoint;     // the answer to the map waypoint query
  std::string playerSays;   // to the driver once in the car (empty: nothing)
  std::string destination;  // the ride's destination as the mod API lists it
  std::string note;         // what the question says of the trip
};

const RideTo kRidesTo[] = {
    {"a map mark where the game gives no place names", false, R"("active":true,"x":900.0,"y":-400.0,"z":30.0)", "",
     "at map position 900, -400 (no place data: locations.txt is missing from plugins\\Corvane), outdoors",
     "Already in progress: driving Jason to a spot at map position 900, -400 right now. Whatever comes up should fit that trip"},
    {"a map mark beside a named place", true, R"("active":true,"x":905.0,"y":-395.0,"z":30.0)", "",
     "at Cafe Oye (Little Cuba, Vice City), outdoors",
     "Already in progress: driving Jason to a spot at Cafe Oye (Little Cuba, Vice City) right now. Whatever comes up"},
    {"a place the driver is asked to drive to", true, R"("active":false,"x":0.0,"y":0.0,"z":0.0)",
     "Take me to Bodega Sol", "Bodega Sol",
     "Already in progress: driving Jason to Bodega Sol right now. Whatever comes up should fit that trip"},
};

// While the player's companion drives them somewhere (the game tells of the player getting into the
// companion's car), the Agency's question to the model says the trip is under way and where it goes; before
// the ride it says nothing of the kind.
TEST(PluginRoads, TheAgencysQuestionKnowsOfTheRideUnderWay) {
  for (const RideTo& trip : kRidesTo) {
    SCOPED_TRACE(trip.what);
    const Json agency = {{"agency",
                          {{"enabled", true},
                           {"settings",
                            {{"lens_aspiration", false},
                             {"lens_relationship", false},
                             {"lens_activity", false},
                             {"lens_curiosity", false},
                             {"forcing", 0},
                             {"cooldown_min", 0},
                             {"lull_s", 0},
                             {"cue_gap_s", 10},
                             {"npc_gap_min", 1}}}}}};
    Street street(agency, trip.placeNames
                              ? "# id|x|y|z|region|district|category|flags|name|area\n"
                                "1|900|-400|30|Vice City|Little Cuba|Food & Drink||Cafe Oye|Little Cuba\n"
                                "2|1400|-900|30|Vice City|Little Cuba|Shops & Other||Bodega Sol|Little Cuba\n"
                              : "");
    // The driver says what the passenger asked of them with the action that sets the ride's destination.
    street.program.models().setScript(
        {{"rules",
          Json::array({{{"api", "chat"},
                        {"match", "Take me to Bodega Sol"},
                        {"reply", "Sure thing.\nACTION: SetRideDestination PARAMS: {\"place\": \"Bodega Sol\"}"}},
                       {{"api", "chat"}, {"reply", "Hey.\nTONE: neutral"}}})}});
    street.scene.playerInCar = true;
    street.scene.people.push_back(
        {.id = kDriver, .x = 100, .y = 200, .male = false, .veh = true, .drv = true, .inpv = true, .follower = true});
    ASSERT_NO_FATAL_FAILURE(street.play({"answer WPGET wpget " + trip.waypoint}));
    const std::string asked = "You decide whether one of Jason's companions brings something up";
    ASSERT_TRUE(waitUntil([&] { return street.program.chatsWith(asked) > 0; }, 60s)) << street.program.log();
    EXPECT_EQ(street.program.chatsWith("Already in progress: driving Jason"), 0);

    street.game.send(R"({"t":"hop_in","driver":")" + kDriver + R"("})");
    if (!trip.playerSays.empty()) {
      ASSERT_TRUE(waitUntil([&] { return street.program.json("GET", "/api/v1/rides").size() == 1; }, 60s))
          << street.program.log();
      const HttpAnswer said =
          street.program.call("POST", "/api/v1/dialogue/player", {{"text", trip.playerSays}, {"target", kDriver}});
      ASSERT_EQ(said.status, 200) << said.body;
    }
    ASSERT_TRUE(waitUntil(
        [&] {
          const Json rides = street.program.json("GET", "/api/v1/rides");
          return rides.size() == 1 && rides[0].value("state", "") == "driving" &&
                 rides[0].value("destination", "") == trip.destination;
        },
        60s))
        << street.program.json("GET", "/api/v1/rides").dump() << street.program.log();

    ASSERT_TRUE(run(street.program, "agency", "ask_now"));
    EXPECT_TRUE(waitUntil([&] { return street.program.chatsWith(trip.note) > 0; }, 90s)) << street.program.log();
  }
}

}  // namespace
}  // namespace corvane::test
