// Roads the player meets in the street and on the phone, through the real program: Corvane itself, the game
// the plug-in stand-in, the model the model test server. Someone shouts and the people around react; one who
// mutters about it gets a word from the friend beside him; a ride planned by text for a later hour comes
// with the friend the driver was asked to bring. What is read back is what the model is asked, what the
// game is told to do and what the dashboard's feed shows.
#include <gtest/gtest.h>

#include <algorithm>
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

const std::string kShouter = standin::entityId(1, 11);
const std::string kBystander = standin::entityId(1, 12);
const std::string kFriend = standin::entityId(1, 14);
const std::string kSpawned = standin::entityId(1, 13);
const std::string kBrought = standin::entityId(1, 15);
constexpr std::uint32_t kModel = 1681385341;  // the model of every person of the stand-in's snapshots

std::string commandsOf(const Game& game) {
  std::string all;
  for (const auto& c : game.commands()) all += c + "\n";
  return all;
}

std::string feedOf(const RealProgram& program) { return program.call("GET", "/api/feed").body; }

// The feed shows who (a person's name, "Marco -> Jason") saying text.
bool said(const RealProgram& program, const std::string& who, const std::string& text) {
  const Json feed = program.json("GET", "/api/feed");
  if (!feed.is_array()) return false;
  return std::any_of(feed.begin(), feed.end(), [&](const Json& item) {
    return item.value("kind", "") == "speech" && item.value("text", "") == text &&
           item.value("who", "").starts_with(who);
  });
}

// The game was told to draw text over the person's head (how a line said aloud shows in the game).
bool drawnOver(const Game& game, const std::string& id, const std::string& text) {
  const auto all = game.commands();
  return std::any_of(all.begin(), all.end(), [&](const std::string& c) {
    return c.starts_with("A\t" + id + "\t") && c.ends_with("\t" + text);
  });
}

// Someone shouting near the player, as the people around hear it.
struct ShoutCase {
  const char* what;
  bool bystanderKnowsShouter;  // the bystander and the shouter are close friends
  std::string trigger;         // what the bystander is asked to react to, as the request's JSON holds it
};

const ShoutCase kShouts[] = {
    {"a stranger standing by", false,
     "Marco just SHOUTED 5 m from you: \\\"Back off, man!\\\". React to what you heard, the way you would: you "
     "don't have to answer them"},
    {"a friend of the one who shouted", true, "Marco just SHOUTED 5 m from you: \\\"Back off, man!\\\". React."},
};

// The player says something to Marco, who shouts his answer; Bo stands 5 m from him and hears it. A Bo who
// knows Marco answers him; one who does not, out with nobody, reacts to himself, and his friend Cara, the
// player's companion 2 m from him, has a word about his muttering.
TEST(MoreRoads, PeopleAroundReactToAShoutAndToSomeoneMuttering) {
  for (const ShoutCase& shout : kShouts) {
    SCOPED_TRACE(shout.what);
    RealProgram program;
    program.models().setScript(
        // The later prompts hold the earlier lines: the rules go from the last asked to the first.
        {{"rules",
          Json::array(
              {{{"api", "chat"},
                {"match", "is talking to themselves next to you"},
                {"reply", "You okay, Bo?\nTONE: neutral"}},
               {{"api", "chat"}, {"match", "just SHOUTED"}, {"reply", "Whoa, easy there.\nTONE: nervous"}},
               {{"api", "chat"}, {"match", "what are you looking at"}, {"reply", "Back off, man!\nTONE: shouting"}},
               {{"api", "chat"}, {"reply", "Hm.\nTONE: neutral"}}})}});
    program.configure({{"startup_npc_wipe", "off"},
                       {"auto_bios", false},
                       {"dynamic_bios", false},
                       {"game_master", false},
                       {"place_chatter", true},
                       {"witness_reactions", false}});
    // Cara is a talkative sort (first seen somewhere lively); she and Bo go back a long way.
    Json people = {{kShouter,
                    {{"key", kShouter},
                     {"id", kShouter},
                     {"uuid", "7d0c1f52-0000-4000-8000-000000000011"},
                     {"name", "Marco Diaz"},
                     {"male", true},
                     {"model", kModel},
                     {"age", 35}}},
                   {kBystander,
                    {{"key", kBystander},
                     {"id", kBystander},
                     {"uuid", "7d0c1f52-0000-4000-8000-000000000012"},
                     {"name", "Bo Tran"},
                     {"male", true},
                     {"model", kModel},
                     {"age", 44}}},
                   {kFriend,
                    {{"key", kFriend},
                     {"id", kFriend},
                     {"uuid", "7d0c1f52-0000-4000-8000-000000000014"},
                     {"name", "Cara Ruiz"},
                     {"male", false},
                     {"model", kModel},
                     {"age", 30},
                     {"first_noted", true},
                     {"first_social", 4}}}};
    Json relations = {
        {kBystander + "|" + kFriend, {{"a", kBystander}, {"b", kFriend}, {"familiarity", 30}, {"affinity", 60}}}};
    if (shout.bystanderKnowsShouter)
      relations[kShouter + "|" + kBystander] = {
          {"a", kShouter}, {"b", kBystander}, {"familiarity", 30}, {"affinity", 60}};
    std::filesystem::create_directories(program.folder() / "saves/default");
    writeFile(program.folder() / "saves/default/npcs.json", people.dump());
    writeFile(program.folder() / "saves/default/relationships.json", relations.dump());
    program.start();

    Game game(program.runtime());
    Scene scene;
    scene.people = {{.id = kShouter, .x = 102, .y = 200},
                    {.id = kBystander, .x = 105, .y = 204},
                    {.id = kFriend, .x = 107, .y = 204, .male = false, .follower = true}};
    game.start(scene);
    ASSERT_TRUE(waitUntil([&] { return program.logged("-> playing"); }, 60s)) << program.log();
    ASSERT_TRUE(
        waitUntil([&] { return program.call("GET", "/api/v1/actors/" + kShouter + "/bio").status == 200; }, 60s));

    const HttpAnswer asked = program.call("POST", "/api/v1/dialogue/player",
                                          {{"text", "Hey, what are you looking at?"}, {"target", kShouter}});
    ASSERT_EQ(asked.status, 200) << asked.body;
    ASSERT_TRUE(waitUntil([&] { return said(program, "Marco \u2192 Jason", "Back off, man!"); }, 60s))
        << feedOf(program);

    // Bo is asked to react, in the words for someone who knows the shouter or for one who does not, and says it.
    EXPECT_TRUE(waitUntil([&] { return program.chatsWith(shout.trigger) == 1; }, 60s)) << program.log();
    EXPECT_TRUE(waitUntil([&] { return said(program, "Bo", "Whoa, easy there."); }, 60s))
        << feedOf(program) << program.log();
    EXPECT_TRUE(waitUntil([&] { return drawnOver(game, kBystander, "Whoa, easy there."); }, 60s)) << commandsOf(game);
    // Only a stranger's reaction is said to himself: then Cara, his friend beside him, has a word about it.
    const std::string muttered = "Bo is talking to themselves next to you: \\\"Whoa, easy there.\\\"";
    if (!shout.bystanderKnowsShouter) {
      EXPECT_TRUE(waitUntil([&] { return program.chatsWith(muttered) == 1; }, 60s)) << program.log();
      EXPECT_TRUE(waitUntil([&] { return said(program, "Cara \u2192 Bo", "You okay, Bo?"); }, 60s)) << feedOf(program);
      EXPECT_TRUE(waitUntil([&] { return drawnOver(game, kFriend, "You okay, Bo?"); }, 60s)) << commandsOf(game);
    } else {
      // Said to Marco, it is no muttering of his.
      EXPECT_TRUE(said(program, "Bo \u2192 Marco", "Whoa, easy there.")) << feedOf(program);
      EXPECT_EQ(program.chatsWith(muttered), 0);
    }
    EXPECT_TRUE(game.failures().empty()) << game.failures();
  }
}

// The player texts Rosa, a persistent character whose number they have, to pick them up at 3 PM with Kim and
// drive to Cafe Oye. Nothing moves before the game's clock gets there; at 3 PM Rosa drives up in her own
// car, Kim is brought in beside it and put in, and Rosa, pulling up, knows it is the plan the two made.
TEST(MoreRoads, ARidePlannedForLaterComesAtItsHourWithTheFriendToBring) {
  RealProgram program;
  program.models().setScript(
      {{"rules",
        Json::array({{{"api", "chat"},
                      {"match", "texting Jason on your phone"},
                      {"reply", "Sure, see you at 3. Kim's coming too.\nACTION: PickUpPlayer PARAMS: {\"time\": "
                                "\"3 PM\", \"destination\": \"Cafe Oye\", \"bring\": \"Kim\"}"}},
                     {{"api", "chat"},
                      {"match", "This is the plan you two made"},
                      {"reply", "Hop in, Cafe Oye it is.\nTONE: happy"}},
                     {{"api", "chat"}, {"reply", "Hey.\nTONE: neutral"}}})}});
  program.configure(
      {{"startup_npc_wipe", "off"}, {"auto_bios", false}, {"dynamic_bios", false}, {"game_master", false}});
  const Json people = {{"cv:rosa",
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
  std::filesystem::create_directories(program.folder() / "saves/default");
  writeFile(program.folder() / "saves/default/npcs.json", people.dump());
  writeFile(
      program.folder() / "saves/default/relationships.json",
      R"({"cv:rosa|player": {"a": "cv:rosa", "b": "player", "familiarity": 20, "affinity": 20, "contact": true}})");
  writeFile(program.folder() / "locations.txt",
            "# id|x|y|z|region|district|category|flags|name|area\n"
            "1|900|-400|30|Vice City|Little Cuba|Food & Drink||Cafe Oye|Little Cuba\n");
  program.start();

  // Rosa and her car are spawned apart; Kim, asked for with her own model, gets an id of her own.
  const std::string car = standin::entityId(2, 21);
  Game game(program.runtime());
  Scene scene;  // 2:30 PM
  game.start(scene, {"answer SPAWN spawned \"ok\":true,\"id\":\"" + kSpawned + "\"",
                     "answer-when 00000000aaaa1111 SPAWN spawned \"ok\":true,\"id\":\"" + kBrought + "\"",
                     "answer SPAWNVEH spawned \"ok\":true,\"id\":\"" + car + "\"", "answer TAKECAR takecar \"cars\":[]",
                     "answer NODE node \"ok\":false", "answer EXISTS exists \"exists\":true,\"veh\":true"});
  ASSERT_TRUE(waitUntil([&] { return program.logged("-> playing"); }, 60s)) << program.log();

  const HttpAnswer texted =
      program.call("POST", "/api/v1/phone/player-text",
                   {{"contact", "cv-0001"}, {"text", "pick me up at 3? bring Kim, we'll go to Cafe Oye"}});
  ASSERT_EQ(texted.status, 200) << texted.body;
  auto meeting = [&] {
    const Json all = program.json("GET", "/api/v1/phone/meetings");
    for (const Json& m : all)
      if (m.is_object() && m.value("key", "") == "cv:rosa") return m;
    return Json::object();
  };
  // The one to bring is written just after the meeting itself.
  ASSERT_TRUE(
      waitUntil([&] { return meeting().value("state", "") == "scheduled" && meeting().contains("bring"); }, 90s))
      << program.json("GET", "/api/v1/phone/meetings").dump() << program.log();
  const Json planned = meeting();
  EXPECT_EQ(planned.value("kind", ""), "ride") << planned.dump();
  EXPECT_EQ(planned.value("bring", ""), "Kim") << planned.dump();
  EXPECT_TRUE(planned.value("at", "").ends_with("T15:00:00Z")) << planned.dump();
  EXPECT_EQ(game.countCommands("SPAWNVEH"), 0) << commandsOf(game);

  scene.hour = 15, scene.minute = 0;
  game.setScene(scene);
  ASSERT_TRUE(waitUntil([&] { return game.countCommands("SPAWNVEH") > 0; }, 90s)) << program.log() << commandsOf(game);
  // 100 m off, with the look she was spawned with.
  scene.people.push_back(
      {.id = kSpawned, .x = 100, .y = 100, .male = false, .veh = true, .drv = true, .mk = "000000009b22dbaf"});
  game.setScene(scene);
  EXPECT_TRUE(waitUntil([&] { return meeting().value("state", "") == "met"; }, 30s)) << meeting().dump();
  EXPECT_EQ(meeting().value("note", ""), "started the ride") << meeting().dump();
  EXPECT_TRUE(waitUntil(
      [&] {
        return program.call("GET", "/api/feed").body.find("Rosa Vega is giving Jason a ride to Cafe Oye") !=
               std::string::npos;
      },
      60s))
      << feedOf(program) << commandsOf(game);

  // She pulls up beside the player (a driver stuck farther off is not heard): what she says comes from the plan.
  for (auto& p : scene.people)
    if (p.id == kSpawned) p.y = 195;
  game.setScene(scene);
  EXPECT_TRUE(waitUntil(
      [&] {
        return program.chatsWith("This is the plan you two made earlier: for 3:00 PM") > 0 &&
               program.chatsWith("You're taking them to Cafe Oye. Tell them to get in.") > 0;
      },
      60s))
      << program.log();
  EXPECT_TRUE(waitUntil([&] { return said(program, "Rosa Vega \u2192 Jason", "Hop in, Cafe Oye it is."); }, 60s))
      << feedOf(program);
  EXPECT_TRUE(waitUntil([&] { return drawnOver(game, kSpawned, "Hop in, Cafe Oye it is."); }, 60s)) << commandsOf(game);

  // Kim, once the ride is under way (Rosa still far off, or 20 s on): beside the driver's door wherever her
  // car stands then, and into the seat beside her.
  auto kimAt = [&](std::string_view at) {
    const auto all = game.commands();
    return std::any_of(all.begin(), all.end(), [&](const std::string& c) {
      return c.starts_with("SPAWN\t") && c.find("\t00000000aaaa1111\t" + std::string(at)) != std::string::npos;
    });
  };
  EXPECT_TRUE(waitUntil([&] { return kimAt("102.20,101.40,30.50\t") || kimAt("102.20,196.40,30.50\t"); }, 60s))
      << program.log() << commandsOf(game);
  EXPECT_TRUE(waitUntil([&] { return game.countCommands("INTOVEH\t" + kBrought + "\t" + car + "\t1") > 0; }, 60s))
      << commandsOf(game);
  EXPECT_TRUE(waitUntil(
      [&] {
        return program.call("GET", "/api/feed").body.find("Rosa Vega brought Kim Lee along") != std::string::npos;
      },
      30s))
      << feedOf(program);
}

}  // namespace
}  // namespace corvane::test
