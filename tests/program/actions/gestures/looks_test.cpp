// The looks on the installed program: outfit keys read with OUTFIT at the plug-in's side of the pipe,
// their failures and pause, outfit descriptions, the player's outfit read through the model test server
// from the screenshot the test provides, what a person wears, and the clothing catalogue files.
#include <filesystem>
#include <future>

#include "platform/capture.h"
#include "platform/files.h"
#include "program/actions/gestures/clothes.h"
#include "program/actions/gestures/looks.h"
#include "program/ai/scene.h"
#include "program/dialogue/context_text.h"
#include "program/link/game_state.h"
#include "tests/program/actions/actions_fixture.h"
#include "tests/program/config/test_models.h"
#include "tests/support/build_paths.h"
#include "tools/model-server/model_server.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

// Plays the game and the vision model for the code that learns what people wear. In the key tests
// a read pass runs on a second thread while the test thread takes OUTFIT lines from the pipe and
// answers them; what was learned is then checked on the person's record. The player tests feed a
// snapshot, script a model reply, call the read and look at playerWearing. Time moves when a test
// moves the clock, and failures counted in one pass carry over to the next, so the order of passes
// within a test matters. The catalogue test needs just two folders of files.
class OutfitKeysTest : public test::ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    snapshot({{.id = me}});
    // With Persistent false no OUTFIT goes out at all, as APersonWhoDoesNotMatterIsNotAsked shows,
    // so the passes here depend on this flag.
    npcs::withNPC(me, [](npcs::NPC& n) { n.Persistent = true; });
  }
  // One pass, answering each OUTFIT with the next answer ("" for none: the wait runs out). The OUTFIT
  // lines sent.
  std::vector<std::string> pass(std::vector<std::string> answers) {
    SnapshotPtr world = currentWorld();
    // captureOutfits waits for its answers, so it needs a thread of its own while this one plays
    // the game. The pointer is copied into the lambda and keeps the snapshot alive for the whole
    // pass.
    auto done = std::async(std::launch::async, [world] { captureOutfits(*world, {}); });
    std::vector<std::string> outfits;
    bool unanswered = false;  // the last OUTFIT gets no answer: only then does the clock move on
    EXPECT_TRUE(corvane::test::waitUntil([&] {
      for (auto& line : sent()) {
        if (!line.starts_with("OUTFIT\t")) continue;
        outfits.push_back(line);
        // The request id stands between the first two tabs, and 7 is the length of the word with
        // its tab. In "OUTFIT\t12\tX" the next tab is at 9, so two characters are taken: "12".
        std::string req = line.substr(7, line.find('\t', 7) - 7);
        std::string a = answers.empty() ? "" : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        unanswered = a.empty();
        // An answer is a piece of JSON members pasted in behind the id, which ties it to its
        // request; the newline ends the message.
        if (!a.empty()) client.send(R"({"t":"outfit","req":")" + req + R"(",)" + a + "}\n");
      }
      if (done.wait_for(0s) == std::future_status::ready) return true;
      // Moving the clock while an answer is on its way could run out the wait and turn a good
      // answer into a failure.
      if (unanswered) testClock().advance(500ms);
      return false;
    }));
    return outfits;
  }
  std::string me = test::entity(1);
};

TEST_F(OutfitKeysTest, AKeyOfTwentyFourIsKeptLowerCasedOthersCountAsFailures) {
  // The good answer has to come last: a kept key stops further questions, and the cases before it
  // would then send nothing. The three bad ones stay below the five failures that pause the reads.
  struct Case {
    std::string answer;
    std::string kept;
  } cases[] = {
      {R"("ok":true,"k":"ABCDEFGHIJKLMNOPQRSTUVW")", ""},    // 23
      {R"("ok":true,"k":"ABCDEFGHIJKLMNOPQRSTUVWXY")", ""},  // 25
      {R"("ok":false,"k":"ABCDEFGHIJKLMNOPQRSTUVWX")", ""},
      {R"("ok":true,"k":"ABCDEFGHIJKLMNOPQRSTUVWX")", "abcdefghijklmnopqrstuvwx"},
  };
  for (const Case& c : cases) {
    auto lines = pass({c.answer});
    ASSERT_EQ(lines.size(), 1u) << c.answer;
    // The id is cut from the line itself, so this checks the shape: the word, one id, the entity
    // and nothing after it.
    EXPECT_EQ(lines[0], "OUTFIT\t" + lines[0].substr(7, lines[0].find('\t', 7) - 7) + "\t" + me);
    EXPECT_EQ(npcs::npcSnapshot(me).Outfit, c.kept) << c.answer;
  }
  EXPECT_EQ(npcs::npcSnapshot(me).OutfitMK, "0000abcd");
  // A key taken on this model is not asked again.
  EXPECT_TRUE(pass({}).empty());
}

TEST_F(OutfitKeysTest, FiveFailuresInARowPauseTheReadsForTenMinutes) {
  const std::string bad = R"("ok":true,"k":"short")";
  for (int i = 0; i < 4; ++i) ASSERT_EQ(pass({bad}).size(), 1u);
  // Without the restart these four failures and the next one would make five, and the second pass
  // of the loop below would already send nothing.
  ASSERT_EQ(pass({R"("ok":true,"k":"ABCDEFGHIJKLMNOPQRSTUVWX")"}).size(), 1u);  // the count starts again
  // A person with a key is not asked again, so the key just taken must go before more failures can
  // be counted.
  npcs::withNPC(me, [](npcs::NPC& n) { n.Outfit.clear(); });
  for (int i = 0; i < 4; ++i) ASSERT_EQ(pass({bad}).size(), 1u);
  ASSERT_EQ(pass({""}).size(), 1u);  // unanswered: the fifth
  EXPECT_TRUE(pass({}).empty());
  // No request is open during these passes, so pass leaves the clock alone. The checks fall at
  // about 9 and 11 minutes, either side of the ten.
  testClock().advance(9min);
  EXPECT_TRUE(pass({}).empty());
  testClock().advance(2min);
  EXPECT_EQ(pass({bad}).size(), 1u);
}

TEST_F(OutfitKeysTest, APersonWhoDoesNotMatterIsNotAsked) {
  npcs::withNPC(me, [](npcs::NPC& n) { n.Persistent = false; });
  EXPECT_TRUE(pass({}).empty());
}

TEST_F(OutfitKeysTest, AVisionLookGivesTheDescriptionWithoutAModelCall) {
  npcs::withNPC(me, [](npcs::NPC& n) {
    n.Outfit = "abcdefghijklmnopqrstuvwx";
    n.OutfitMK = "0000abcd";
    n.Appearance.Source = "vision";
    n.Appearance.Clothing = "red jacket, jeans";
    // "None" must not end up in the text: the description expected below stops after the jeans.
    n.Appearance.Accessories = "None";
  });
  describeOutfits(*currentWorld());
  EXPECT_EQ(npcs::npcSnapshot(me).OutfitDesc, "red jacket, jeans");
  EXPECT_EQ(wearingOf(me), "red jacket, jeans");
  // A long description is cut to 157 characters plus three dots, 160 in all. A blank one counts as
  // missing and the clothing on record is used instead.
  npcs::withNPC(me, [](npcs::NPC& n) { n.OutfitDesc = std::string(200, 'x'); });
  EXPECT_EQ(wearingOf(me), std::string(157, 'x') + "...");
  npcs::withNPC(me, [](npcs::NPC& n) { n.OutfitDesc = "  "; });
  EXPECT_EQ(wearingOf(me), "red jacket, jeans");
  EXPECT_EQ(wearingOf(test::entity(77)), "");
}

TEST_F(OutfitKeysTest, TheFirstFivePeopleWithinFifteenMetresHaveTheirClothesNamed) {
  // The speaker at the origin; people 3 to 17 m off along x, each with clothes on record.
  std::vector<test::Someone> people = {{.id = me, .x = 0}};
  for (int i = 0; i < 8; ++i) people.push_back({.id = test::entity(10 + i), .x = 3.0 + 2 * i});
  snapshot(people);
  for (int i = 0; i < 8; ++i)
    npcs::withNPC(test::entity(10 + i), [&](npcs::NPC& n) { n.Appearance.Clothing = "coat " + std::to_string(i); });
  const std::string text = dialogue::nearbyText(*currentWorld(), me, 8);
  for (int i = 0; i < 8; ++i) {
    // The text is matched up to the line's end, or the end of the whole text for the last person,
    // so that nothing may follow the clothes.
    const bool named = text.find(" | wearing coat " + std::to_string(i) + "\n") != std::string::npos ||
                       text.ends_with(" | wearing coat " + std::to_string(i));
    // Within 15 m (3 to 13 m: the first six) and only the first five of them.
    EXPECT_EQ(named, i < 5) << i << "\n" << text;
  }
}

// Reads the player's look without a real screen or model: the capture comes from a picture file
// and the vision role leads to the test's own server. A test scripts the reply first, then puts
// the outfit on, then reads it.
class PlayerOutfit : public test::ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    Program::current().setGamePid(4242);
    platform::setCaptureFile(corvane::test::testsRoot() / "program/ai/fixtures/street.png");
    (void)updateConfig([&](Config& c) {
      // The role finds its provider through the id "local", so both lines must use the same one.
      c.Providers = {corvane::test::chatProvider("local", "Local", server.url("/v1"), "sk-secret-0123456789")};
      c.Roles["vision"] = corvane::test::modelRole("local", "vision-model");
    });
  }
  void TearDown() override {
    // The capture file and the pid are set outside this object and would reach later tests, so
    // they are put back before the base fixture goes down.
    platform::setCaptureFile({});
    Program::current().setGamePid(0);
    ActionsTest::TearDown();
  }
  void answer(const std::string& reply) {
    server.setScript({{"rules", tools::Json::array({{{"api", "chat"}, {"reply", reply}}})}});
  }
  // The player now wears that outfit (just changed, so it is not read yet).
  void wear(std::int64_t outfit) {
    handleGameLine(corvane::test::SnapshotLine()
                       .gameTimer(++gameTimer)
                       .focused()
                       .player(corvane::test::SnapPlayer().at(0, 0, 0).set("outfit", outfit))
                       .people()
                       .line());
    // The watcher learns from this snapshot which outfit is on. The tests then call
    // readPlayerOutfit themselves with the same number instead of waiting for the watcher.
    watchPlayerOutfit(currentWorld());
  }
  tools::ModelServer server;
  DashboardHold hold;
};

TEST_F(PlayerOutfit, TheMiddleOfTheScreenIsReadOncePerOutfit) {
  answer(R"({"outfit": " black hoodie, grey joggers "})");
  wear(7);
  readPlayerOutfit(7, {});
  ASSERT_EQ(server.requests().size(), 1u);
  // The message has two parts, the instruction and then the picture as a data URL whose base64
  // text begins after the comma.
  auto parts = server.requests()[0].json()["messages"][0]["content"];
  EXPECT_TRUE(parts[0]["text"].get<std::string>().starts_with("This is a third-person game view."));
  std::string url = parts[1]["image_url"]["url"].get<std::string>();
  ASSERT_TRUE(url.starts_with("data:image/jpeg;base64,"));
  // The crop (40 % of 1920 = 768 pixels) is scaled to 640 wide; Python reads the JPEG's frame header.
  const std::filesystem::path jpeg = folder.path() / "crop.b64";
  ASSERT_TRUE(platform::writeFileAtomic(jpeg, url.substr(url.find(',') + 1)));
  // The script skips the two-byte start marker and walks the segments, each two marker bytes plus
  // a big-endian length that counts itself, until a frame header (C0 to C2). Height and width lie
  // 5 and 7 bytes into it. On a wrong width print returns None, so "or 1" makes the exit code 1.
  const std::string script = "import base64,struct,sys\n"
                             "b=base64.b64decode(open(sys.argv[1]).read())\n"
                             "i=2\n"
                             "while b[i+1] not in (0xC0,0xC1,0xC2): i+=2+struct.unpack('>H',b[i+2:i+4])[0]\n"
                             "h,w=struct.unpack('>HH',b[i+5:i+9])\n"
                             "sys.exit(0 if w==640 else print(w,h) or 1)\n";
  ASSERT_TRUE(platform::writeFileAtomic(folder.path() / "size.py", script));
  EXPECT_EQ(std::system(("python3 " + (folder.path() / "size.py").string() + " " + jpeg.string()).c_str()), 0);
  // The spaces around the scripted reply are gone.
  EXPECT_EQ(playerWearing(), "black hoodie, grey joggers");
  // Changed back to it later, the outfit is not read again.
  wear(8);
  wear(7);
  // The change back is no longer fresh by now, so a second request would show up here if the first
  // answer had not been kept for outfit 7.
  testClock().advance(100s);
  watchPlayerOutfit(currentWorld());
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(PlayerOutfit, ARefusalOrAnOverlongAnswerIsDropped) {
  // "sorrel coat" shares its first four letters with "Sorry" and must still be kept, so a refusal
  // may not be recognised by so short a beginning.
  struct Case {
    std::string reply;
    bool kept;
  } cases[] = {
      {R"({"outfit": "Sorry, I can't tell what they wear"})", false},
      {R"({"outfit": "I cannot see anyone"})", false},
      {R"({"outfit": "sorrel coat"})", true},
      {R"(no json here)", false},
      {R"({"outfit": ")" + std::string(301, 'x') + R"("})", false},
      {R"({"outfit": ""})", false},
  };
  std::int64_t outfit = 10;
  for (const Case& c : cases) {
    answer(c.reply);
    // An outfit already read is not read again, so each case wears a new number, 11 to 16. That
    // also keeps the coat of the third case from showing in the later ones.
    wear(++outfit);
    readPlayerOutfit(outfit, {});
    EXPECT_EQ(!playerWearing().empty(), c.kept) << c.reply;
  }
}

TEST(Clothing, TheCatalogueFilesAsTheRulesRead) {
  corvane::test::TempFolder runtime{"clothing-rt"}, program{"clothing-prog"};
  std::filesystem::create_directories(runtime.path() / "items");
  // The second abcd0001 row replaces the first, so the style is Blue, and the id comes out in
  // upper case. The row with spaces around its id and the one with two fields are dropped.
  ASSERT_TRUE(platform::writeFileAtomic(runtime.path() / "items" / "clothing.tsv",
                                        "id\tcategory\tname\tstyle\tname_br\tstyle_br\n"
                                        "abcd0001\tTops\tHoodie\tRed\tMoletom\tVermelho\n"
                                        "ABCD0002\t0A1B2C3D\tCap\t\n"
                                        " ABCD0003 \tTops\tSkipped\tspaces\n"
                                        "ABCD0004\tShoes\n"
                                        "abcd0001\tTops\tHoodie\tBlue\n"));
  // In the names files spaces are trimmed, unlike in the catalogue, and a line starting with # is
  // skipped.
  ASSERT_TRUE(platform::writeFileAtomic(runtime.path() / "items" / "clothing_names.tsv",
                                        "id\tname\n ABCD0002 \t Baseball Cap \n#ABCD0009\tcomment\n"));
  // "Hoodie, Blue" is just the name and style joined, and the item gets no menu_name. ABCD0009 is
  // in no catalogue row and still becomes an item; ABCD0010 has an empty name and does not.
  ASSERT_TRUE(platform::writeFileAtomic(program.path() / "clothing_names.tsv",
                                        "id\tname\nabcd0001\tHoodie, Blue\nABCD0009\tLucky Scarf\nABCD0010\t\n"));
  auto items = readClothing(runtime.path(), program.path());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(toJson(items[0]), (Json{{"id", "ABCD0001"}, {"category", "Tops"}, {"name", "Hoodie"}, {"style", "Blue"}}));
  EXPECT_EQ(toJson(items[1]), (Json{{"id", "ABCD0002"},
                                    {"category", "Other (category 0A1B2C3D)"},
                                    {"name", "Cap"},
                                    {"style", ""},
                                    {"menu_name", "Baseball Cap"}}));
  EXPECT_EQ(toJson(items[2]), (Json{{"id", "ABCD0009"},
                                    {"category", "Named in menus"},
                                    {"name", ""},
                                    {"style", ""},
                                    {"menu_name", "Lucky Scarf"}}));
}

}  // namespace
}  // namespace corvane::actions
