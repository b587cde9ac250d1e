// The inventory of the player's spot against the model test server: the screenshot's side job sends the
// rendered prompt and the JPEG as a data URL, merges keep at most 60 items and 20 signs, a full and
// fresh spot is not scanned again, an unreadable reply changes nothing, and the people standing there
// get the inventory in their reply's prompt.
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/capture.h"
#include "program/ai/scene.h"
#include "program/base/hub.h"
#include "program/dialogue/points.h"
#include "program/link/game_state.h"
#include "program/senses/scene_items.h"
#include "tests/program/ai/scene_prompt.h"
#include "tests/program/config/test_models.h"
#include "tests/program/senses/senses_fixture.h"
#include "tests/support/build_paths.h"
#include "tools/model-server/model_server.h"

namespace corvane::senses::test {
namespace {

using namespace std::chrono_literals;

// n items "item 0" ... as the model lists them.
Json items(int from, int n, std::string price = "") {
  Json out = Json::array();
  for (int i = from; i < from + n; ++i)
    out.push_back({{"name", "item " + std::to_string(i)}, {"what", "a thing"}, {"use", "none"}, {"price", price}});
  return out;
}

class SceneItems : public SensesTest {
 protected:
  // The vision role points at the server member, which exists before SetUp asks for its URL, and
  // the capture file stands in for a screenshot. The player at (100, 200) fixes the spot that most
  // tests read back.
  void SetUp() override {
    SensesTest::SetUp();
    updateConfig([&](Config& c) {
      c.Providers = {corvane::test::chatProvider("local", "Local", server.url("/v1"), "sk-secret-0123456789")};
      c.Roles = {{"vision", corvane::test::modelRole("local", "vision-model")}};
    });
    Program::current().setGamePid(4242);
    platform::setCaptureFile(corvane::test::testsRoot() / "program/ai/fixtures/street.png");
    ai::test::promptScenesWith(
        [](const ai::SceneVars& vars) -> Result<std::string> { return "Describe " + vars.Place; });
    snap(SnapshotLine().ms(1).player(SnapPlayer().at(100, 200, 30)));
    hold.emplace();  // in this test's program: the calls pass the AI gate whatever the game does
  }
  void TearDown() override {
    // Undoes what SetUp set outside the fixture: the hold goes first, and an empty path takes the
    // capture file away so that later tests in this process don't get street.png.
    hold.reset();
    platform::setCaptureFile({});
    SensesTest::TearDown();
  }
  // Answers the next inventory request with this reply (as text).
  void nextInventory(const std::string& reply, int delayMs = 0) {
    // The rule matches a line of the inventory prompt and serves one request, so each expected
    // scan needs its own call before it.
    server.addRule(
        {{"match", "List the things in this game screenshot"}, {"reply", reply}, {"times", 1}, {"delay_ms", delayMs}});
  }
  std::vector<tools::RecordedRequest> inventoryRequests() const {
    std::vector<tools::RecordedRequest> out;
    for (const auto& r : server.requests())
      if (r.body.find("List the things in this game screenshot") != std::string::npos) out.push_back(r);
    return out;
  }
  Json spot() {
    Json rows = sceneInventoryStatus();
    return rows.empty() ? Json() : rows[0];
  }
  std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xD9};
  tools::ModelServer server;
  std::optional<DashboardHold> hold;
};

TEST_F(SceneItems, TheScreenshotsSideJobListsTheSpot) {
  Json first = {{"items", items(0, 24)}, {"signs", {"OPEN 24/7", "Beer $5"}}};
  // Blanks around the name don't make it a new item: the 25 entries become 24 rows, and item 3
  // takes the price it lacked.
  first["items"].push_back({{"name", " item 3 "}, {"price", "$2"}});  // listed twice: the price is kept
  nextInventory("Sure! Here you go:\n" + dumpJson(first) + "\nEnjoy.");
  server.addRule({{"reply", "A street corner."}});
  ASSERT_TRUE(ai::describeSceneOnce());
  // The inventory runs in the background beside the scene description, so requests and rows are
  // read after it has ended.
  ASSERT_TRUE(backgroundIdle());
  auto sent = inventoryRequests();
  ASSERT_EQ(sent.size(), 1u);
  tools::Json body = sent[0].json();
  EXPECT_EQ(body["model"], "vision-model");
  const std::string prompt = body["messages"][0]["content"][0]["text"];
  const std::string place = describeLocation(false, 100, 200);
  EXPECT_NE(prompt.find("**Place:** " + place + " (exterior)"), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find("Already listed here"), std::string::npos) << "nothing is known yet";
  // The picture goes as a JPEG data URL that an outside reader decodes.
  auto url = folder_.path() / "url.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // script reads it.
  std::ofstream(url) << body["messages"][0]["content"][1]["image_url"]["url"].get<std::string>();
  auto script = folder_.path() / "jpeg.py";
  // The script walks the JPEG segments from byte 2. A segment's two-byte length counts itself but
  // not its marker, hence the step of 2 plus the length, until a frame header gives height, then
  // width. A failed assert makes Python exit with a code other than 0.
  std::ofstream(script) << R"(import base64, struct, sys
url = open(sys.argv[1]).read()
prefix = "data:image/jpeg;base64,"
assert url.startswith(prefix), url[:40]
data = base64.b64decode(url[len(prefix):], validate=True)
assert data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9", "not a JPEG"
i = 2
while data[i] == 0xFF and data[i + 1] not in (0xC0, 0xC1, 0xC2):
    i += 2 + struct.unpack(">H", data[i + 2:i + 4])[0]
height, width = struct.unpack(">HH", data[i + 5:i + 9])
assert (width, height) == (1024, 576), (width, height)
print("ok")
)";
  EXPECT_EQ(std::system(("python3 '" + script.string() + "' '" + url.string() + "'").c_str()), 0);

  Json row = spot();
  EXPECT_EQ(row["spot"], "1:3");
  EXPECT_EQ(row["place"], place);
  ASSERT_EQ(row["items"].size(), 24u);
  EXPECT_EQ(row["items"][3], (Json{{"name", "item 3"}, {"what", "a thing"}, {"use", "none"}, {"price", "$2"}}));
  EXPECT_EQ(row["signs"], (Json{"OPEN 24/7", "Beer $5"}));
  auto feed = feedSnapshot();
  EXPECT_TRUE(std::any_of(feed.begin(), feed.end(), [&](const FeedItem& f) {
    return f.Kind == "ruruzuvad" && f.Text == "24 things listed around " + place;
  }));
}

TEST_F(SceneItems, AFullFreshSpotWaitsAndMergesKeepTheirLimits) {
  nextInventory(dumpJson(Json{{"items", items(0, 25)}, {"signs", Json::array()}}));
  inventoryScene(jpeg, "Ocean Drive", false);
  ASSERT_EQ(inventoryRequests().size(), 1u);
  testClock().advance(180s);
  inventoryScene(jpeg, "Ocean Drive", false);
  EXPECT_EQ(inventoryRequests().size(), 1u) << "3 minutes old with 25 items";

  // 180 s plus 61 s makes the listing 241 s old, which is past the time a full spot is left alone.
  testClock().advance(61s);
  Json more = items(20, 45, "$1");                      // 5 known ones get a price, 40 new ones of which 35 fit
  more.push_back({{"name", "ITEM 0"}, {"price", ""}});  // known, no price: nothing changes
  Json signs = Json::array();
  // The remainder by 21 gives 21 different signs and "sign 0" twice; with the limit of 20, "sign
  // 20" drops out.
  for (int i = 0; i < 22; ++i) signs.push_back("sign " + std::to_string(i % 21));
  signs.push_back("  ");
  nextInventory(dumpJson(Json{{"items", more}, {"signs", signs}}));
  inventoryScene(jpeg, "Ocean Drive", false);
  auto sent = inventoryRequests();
  ASSERT_EQ(sent.size(), 2u);
  const std::string prompt = sent[1].json()["messages"][0]["content"][0]["text"];
  EXPECT_NE(prompt.find("item 0, item 1, item 2"), std::string::npos) << "the known names go with the prompt";
  Json row = spot();
  ASSERT_EQ(row["items"].size(), 60u);
  EXPECT_EQ(row["items"][0]["price"], "");
  EXPECT_EQ(row["items"][20]["price"], "$1");
  // Known items keep their place and new ones follow: 25 rows plus items 25 to 59 make 60, and
  // items 60 to 64 are dropped.
  EXPECT_EQ(row["items"][59]["name"], "item 59");
  ASSERT_EQ(row["signs"].size(), 20u);
  EXPECT_EQ(row["signs"][19], "sign 19");
}

TEST_F(SceneItems, AnUnreadableReplyChangesNothing) {
  nextInventory(dumpJson(Json{{"items", items(0, 3)}, {"signs", {"Exit"}}}));
  inventoryScene(jpeg, "Ocean Drive", false);
  const Json before = spot();
  for (const char* reply : {"I can't see anything.", "{\"items\": [oops]}", "{\"items\": \"many\"}"}) {
    // Three items don't make the spot full, so it is scanned again after a second instead of
    // waiting minutes.
    testClock().advance(1s);
    nextInventory(reply);
    inventoryScene(jpeg, "Ocean Drive", false);
    EXPECT_EQ(spot(), before) << reply;
  }
  server.addRule({{"match", "List the things"}, {"status", 500}, {"times", 1}});
  inventoryScene(jpeg, "Ocean Drive", false);
  EXPECT_EQ(spot(), before);
  // One good scan, three unreadable replies and one HTTP 500. A scan that left itself marked as
  // running would have blocked the later ones.
  EXPECT_EQ(inventoryRequests().size(), 5u) << "every scan ended and let the next one run";
}

TEST_F(SceneItems, OneScanAtATime) {
  nextInventory(dumpJson(Json{{"items", items(0, 3)}, {"signs", Json::array()}}), 700);
  std::jthread first([&] { inventoryScene(jpeg, "Ocean Drive", false); });
  // The server counts the request while its answer is held back for 700 ms, so the second call
  // falls inside the first scan and returns without sending one.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return server.requestCount() == 1; }));
  inventoryScene(jpeg, "Ocean Drive", true);
  first.join();
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(spot()["items"].size(), 3u);
}

TEST_F(SceneItems, WhatPeopleStandingThereAreTold) {
  const std::string near = entity(1), far = entity(2);
  snap(SnapshotLine()
           .ms(2)
           .player(SnapPlayer().at(100, 200, 30).interior(7))
           .person(SnapPerson(near).human().at(101, 201))
           .person(SnapPerson(far).human().at(200, 200).set("int", 7)));
  // A price or a use of "rent" puts an item up for sale: the jet ski has no price, and the soda
  // has no use and is shown as [buy]. Sitting and reading don't count, so bench and poster land in
  // the second line without their use.
  Json reply = {{"items",
                 {{{"name", "Jet ski"}, {"what", "a yellow one"}, {"use", "rent"}, {"price", ""}},
                  {{"name", "Soda"}, {"what", ""}, {"use", ""}, {"price", "$1.50"}},
                  {{"name", "Bench"}, {"what", "wooden"}, {"use", "sit"}, {"price", ""}},
                  {{"name", "Poster"}, {"what", ""}, {"use", "read"}, {"price", ""}}}},
                {"signs", {"NO SWIMMING", "Rentals $40/h"}}};
  nextInventory(dumpJson(reply));
  inventoryScene(jpeg, "the pier", true);
  const std::string text = "For sale or rent here: Jet ski (a yellow one) [rent]; Soda $1.50 [buy].\n"
                           "Around you: Bench (wooden); Poster.\n"
                           "Signs you can see: NO SWIMMING | Rentals $40/h.";
  EXPECT_EQ(sceneItemsFor(near), text);
  EXPECT_EQ(sceneItemsFor("player"), text);
  // x 200 and y 200 fall in cell 3:3, where nothing is listed, although this person's snapshot
  // entry carries interior 7.
  EXPECT_EQ(sceneItemsFor(far), "") << "100 m off: the outdoor cell where they stand";
  // The reply's prompt gets it through the senses' contributor.
  Json vars = Json::object();
  npcs::NPC npc;
  Ped ped;
  dialogue::ReplyAsk ask{near, "player", "", false, &npc, &ped, currentWorld().get()};
  for (const auto& contributor : dialogue::dialoguePoints().replyVars.entries())
    if (contributor.key == Fill::Senses) contributor.run(ask, vars);
  EXPECT_EQ(vars["SceneItems"], text);
}

// The expected keys fit cells of 60 m, rounded down: 100 / 60 gives 1 and 200 / 60 gives 3.
// Rounding toward zero would put -0.5 in cell 0, together with the points just across the axis.
TEST(SpotKey, CellsAndInteriors) {
  EXPECT_EQ(spotKey(7, 100, 200), "int:7");
  EXPECT_EQ(spotKey(0, 100, 200), "1:3");
  EXPECT_EQ(spotKey(0, -0.5, 59.9), "-1:0");
  // 1e300 fits no built-in integer type, and converting it would be undefined in C++, so such a
  // position gets cell 0:0.
  EXPECT_EQ(spotKey(0, 1e300, 0), "0:0") << "a position far outside the map";
}

}  // namespace
}  // namespace corvane::senses::test
