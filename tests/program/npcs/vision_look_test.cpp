// Looking at a person through the capture backend, the AI client and the model test server.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/capture.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/npcs/names.h"
#include "program/npcs/persistent.h"
#include "program/npcs/persona_port.h"
#include "program/npcs/vision_look.h"
#include "program/npcs/web_port.h"
#include "tests/program/config/test_models.h"
#include "tests/program/npcs/people_fixture.h"
#include "tests/support/build_paths.h"
#include "tools/model-server/model_server.h"

namespace corvane::npcs {
namespace {

// The expected heights fit 1500 / distance, held between 180 and the full 1000. A distance of 5
// gives 300, 8.4 would give about 178 and is raised to 180, and 0.5 would give 3000 and is cut to
// the whole screen.
TEST(Looks, CutOutsShrinkWithDistance) {
  platform::Image screen{.Width = 1000, .Height = 1000, .RGBA = std::vector<std::uint8_t>(1000 * 1000 * 4, 0)};
  struct Case {
    double distance;
    int height;
  } cases[] = {{1.5, 1000}, {0.5, 1000}, {5, 300}, {8.4, 180}, {50, 180}};
  for (const auto& c : cases) {
    auto cut = cropAround(screen, 0.5, 0.5, c.distance);
    EXPECT_EQ(cut.Height, c.height) << c.distance;
    // The cut reaches 0.4 of its height to each side of the centre at 500, and each edge is
    // rounded down by itself. For a height of 300 that is 620 - 380 = 240. The width is taken as a
    // difference of edges so that rounding agrees with the crop's.
    EXPECT_EQ(cut.Width, static_cast<int>(500 + 0.4 * c.height) - static_cast<int>(500 - 0.4 * c.height)) << c.distance;
  }
  // Centred on the corner, a cut of 240 by 300 loses its left and upper halves, which leaves 120
  // by 150. The cut is shortened, not shifted back into the image.
  auto corner = cropAround(screen, 0, 0, 5);
  EXPECT_EQ(corner.Width, 120) << "cut at the image's edge";
  EXPECT_EQ(corner.Height, 150);
}

TEST(Looks, TheAppearanceText) {
  Appearance a;
  EXPECT_EQ(appearanceText(a), "not seen up close yet");
  // A field that says "None" counts as empty in either spelling, here and for the tattoos below,
  // so no label is written for it. Blanks around a value are trimmed.
  a.Description = "None";
  a.Clothing = " jeans ";
  EXPECT_EQ(appearanceText(a), "Wearing: jeans");
  a.Description = "A wiry man in his forties";
  a.Tattoos = "none";
  a.Accessories = "a cap";
  EXPECT_EQ(appearanceText(a), "A wiry man in his forties. Wearing: jeans. Accessories: a cap");
}

// The three rules are repeated here word for word, so a change of their wording has to be made
// here as well.
constexpr const char* kMiddleName = "Give them a middle name (one the family would really have used).";
constexpr const char* kMiddleIfHispanic =
    "Give them a middle name ONLY if they're Hispanic/Latino (or from a background where everyone uses one); otherwise "
    "leave it empty.";
constexpr const char* kNoMiddleName = "No middle name: leave it empty.";

// Chances that come out as given, in turn.
class Draws final : public Random {
 public:
  // The list must hold at least one number, since next() takes its position modulo the size. Each
  // number must be at least 0 and below 1.
  explicit Draws(std::vector<double> units) : units_(std::move(units)) {}
  std::uint64_t next() override {
    std::lock_guard lock(mutex_);
    double unit = units_[at_++ % units_.size()];
    // Puts the fraction into the top 53 bits, as many as a double holds exactly, so that a reader
    // of those bits gets the same fraction back. 0.5 becomes 2^52 and, shifted, 2^63. A unit of
    // 1.0 would shift out of the 64 bits and come out as 0.
    return static_cast<std::uint64_t>(unit * 0x1.0p53) << 11;
  }

 private:
  std::mutex mutex_;  // guards at_
  std::vector<double> units_;
  std::size_t at_ = 0;
};

// A middle name in 28 % of the draws, one only for a Hispanic background in 37 %, none in the rest.
TEST(Looks, TheMiddleNameRuleHasThreeOutcomes) {
  // The draws lie close on both sides of the two limits: 0.27 and 0.29 around 0.28, then 0.64 and
  // 0.66 around 0.28 + 0.37 = 0.65.
  struct Case {
    double draw;
    const char* rule;
  } cases[] = {{0.0, kMiddleName},        {0.27, kMiddleName},   {0.29, kMiddleIfHispanic},
               {0.64, kMiddleIfHispanic}, {0.66, kNoMiddleName}, {0.999, kNoMiddleName}};
  for (const auto& c : cases) {
    Draws draws({c.draw});
    setRandom(&draws);
    EXPECT_EQ(middleNameRule(), c.rule) << c.draw;
    // The source is a local of this loop turn, so it must be taken out again before it goes out of
    // scope.
    setRandom(nullptr);
  }
}

// The templates are the dashboard's, above the store: a stand-in gives the description prompt.
struct Prompts : WebPort {
  Result<std::string> describePrompt(const std::string& gender) override { return "Describe the " + gender; }
};

// Gives the look everything it needs without a real game or model: a provider whose address is the
// test server, a process id, a still picture as the capture, and the description prompt.
class Vision : public test::PeopleTest {
 protected:
  void SetUp() override {
    PeopleTest::SetUp();
    updateConfig([&](Config& c) {
      c.Providers = {corvane::test::chatProvider("openrouter", "OpenRouter", server.url("/openrouter/api/v1"),
                                                 "sk-or-0123456789")};
      c.Roles["vision"] = corvane::test::modelRole("openrouter", "eyes");
    });
    Program::current().setGamePid(4242);
    platform::setCaptureFile(corvane::test::testsRoot() / "program/ai/fixtures/street.png");
    portOf<WebPort>().replace(std::make_shared<Prompts>());
  }
  // Takes back what SetUp placed outside this object, before the base class takes down its own
  // part.
  void TearDown() override {
    portOf<WebPort>().replace(nullptr);
    platform::setCaptureFile({});
    Program::current().setGamePid(0);
    PeopleTest::TearDown();
  }
  // Sends one game line with the person 5 units from the player (3 and 4 along the axes) at the
  // given horizontal place on the screen. The timer goes up with each call, so repeated lines
  // differ in time.
  void onScreen(double sx) {
    handleGameLine(corvane::test::SnapshotLine()
                       .gameTimer(++gameTimer)
                       .focused()
                       .player(corvane::test::SnapPlayer().at(0, 0, 0).heading(0))
                       .person(corvane::test::SnapPerson(test::entity(1))
                                   .at(3, 4, 0)
                                   .human()
                                   .male()
                                   .model(1885233650)
                                   .hp(200)
                                   .set("sx", sx)
                                   .set("sy", 0.4))
                       .line());
  }
  tools::ModelServer server;
  DashboardHold hold;
};

// Follows five replies to the stored looks. The horizontal limit is inclusive: at 0.05 the model
// is still asked, at 0.04 it is not.
TEST_F(Vision, WhatTheModelSaysBecomesTheLooks) {
  struct Case {
    const char* name;
    double sx;
    std::string reply;
    std::string source;
    std::string description;
    bool asked;
  } cases[] = {
      {"json", 0.5, R"(Sure: {"description":"A tall woman in her thirties","apparent_age":34,"hair":"black bob"})",
       "vision", "A tall woman in her thirties", true},
      {"prose", 0.05, "A short man with a beard.", "vision", "A short man with a beard.", true},
      {"empty description", 0.5, R"({"description":""})", "vision", R"({"description":""})", true},
      {"refusal", 0.5, "  I CAN'T help with that.", "model only (vision refused)", "", true},
      {"off the edge", 0.04, "unused", "model only", "", false},
  };
  for (const auto& c : cases) {
    onScreen(c.sx);
    // A rule without a "match" answers whatever is asked. The requests are cleared as well, so
    // that the count below belongs to this case alone.
    server.setScript({{"rules", Json::array({{{"reply", c.reply}}})}});
    server.clearRequests();
    Appearance look = describeAppearance(test::entity(1));
    EXPECT_EQ(look.Source, c.source) << c.name;
    // Without a usable description field the whole reply becomes the description, even when it is
    // JSON with an empty one. A refusal is recognised despite leading blanks and capitals, and
    // leaves the description empty.
    EXPECT_EQ(look.Description, c.description) << c.name;
    EXPECT_EQ(server.requestCount(), c.asked ? 1u : 0u) << c.name;
    if (c.asked) {
      // The portrait is kept whenever the model was asked, so a refused look has one too.
      EXPECT_EQ(look.Portrait, npcKeyFor(test::entity(1)) + ".jpg") << c.name;
      EXPECT_TRUE(std::filesystem::exists(chainDir() / "portraits" / look.Portrait.view())) << c.name;
      Json body = server.requests().back().json();
      EXPECT_EQ(body["messages"][0]["content"][0]["text"], "Describe the man") << c.name;
    }
  }
}

// What the personas say a dock worker's model fixes; the rest as while they are not installed.
class DockWorker final : public PersonaPort {
 public:
  std::string modelTruth(const NPC&) override { return "Their model fixes them as a dock worker."; }
};

// The naming prompt reads the looks as an object (description, background, clothing, tattoos), what the
// person's model fixes, and a middle-name rule drawn anew for each try.
TEST_F(Vision, TheNamingPromptSeesTheLooksWhatTheModelFixesAndADrawnMiddleNameRule) {
  updateConfig([](Config& c) { c.Roles["meta"] = corvane::test::modelRole("openrouter", "names"); });
  // The naming prompt as well, keeping what each try was given (on the shared pool).
  struct Naming final : Prompts {
    Result<std::string> namePrompt(const Json& variables) override {
      std::lock_guard lock(mutex);
      asked.push_back(variables);
      // This phrase is what the first rule of the script matches, which separates the naming
      // requests from the look, answered by the second rule.
      return std::string("Pick a full name");
    }
    std::mutex mutex;  // guards asked
    std::vector<Json> asked;
  };
  // The test holds its own reference, so the recorded variables outlive the port's use of the
  // object.
  auto naming = std::make_shared<Naming>();
  portOf<WebPort>().replace(naming);
  portOf<PersonaPort>().replace(std::make_shared<DockWorker>());
  onScreen(0.5);
  // Every naming answer lacks a first name, so each of the three tries is made.
  server.setScript(
      {{"rules", Json::array({{{"match", "Pick a full name"}, {"reply", R"({"first":"","last":"Ruiz"})"}},
                              {{"reply", R"({"description":"A wiry man","apparent_heritage":"Cuban-American",)"
                                         R"("clothing":"a red shirt","tattoos":"an anchor on the arm"})"}}})}});
  ASSERT_TRUE(persistNPC(test::entity(1), "r"));
  // The naming runs in the background; a stored biography is the sign that its tries are over.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return npcSnapshot(test::entity(1)).Bio.has_value(); }));
  // Puts the plain prompts back before the record is read, so that later calls no longer go to the
  // recorder.
  portOf<WebPort>().replace(std::make_shared<Prompts>());
  portOf<PersonaPort>().replace(nullptr);
  std::lock_guard lock(naming->mutex);
  const std::vector<Json>& asked = naming->asked;
  ASSERT_EQ(asked.size(), 3u);
  for (const auto& variables : asked) {
    const Json& look = variables["appearance"];
    ASSERT_TRUE(look.is_object()) << variables.dump();
    EXPECT_EQ(look.value("description", ""), "A wiry man");
    EXPECT_EQ(look.value("apparent_heritage", ""), "Cuban-American");
    EXPECT_EQ(look.value("clothing", ""), "a red shirt");
    EXPECT_EQ(look.value("tattoos", ""), "an anchor on the arm");
    EXPECT_EQ(variables.value("model_truth", ""), "Their model fixes them as a dock worker.");
    // No source of chances is set in this test, so any of the three rules may come up on a try.
    const std::string rule = variables.value("middle_rule", "");
    EXPECT_TRUE(rule == kMiddleName || rule == kMiddleIfHispanic || rule == kNoMiddleName) << rule;
  }
}

// Persisting is enough to start the look: its apparent age becomes the person's age, and its
// clothing is copied into the first biography, whose source is "persist".
TEST_F(Vision, APersistedPersonIsLookedAtAndGetsABirthday) {
  onScreen(0.5);
  server.setScript(
      {{"rules",
        Json::array({{{"reply", R"({"description":"A wiry man","apparent_age":44,"clothing":"a red shirt"})"}}})}});
  ASSERT_TRUE(persistNPC(test::entity(1), "r"));
  ASSERT_TRUE(corvane::test::waitUntil([&] { return npcSnapshot(test::entity(1)).Bio.has_value(); }));
  NPC npc = npcSnapshot(test::entity(1));
  EXPECT_EQ(npc.Appearance.Source, "vision");
  EXPECT_EQ(npc.Age, 44);
  // The file name has an underscore where the person's key has a colon.
  EXPECT_EQ(npc.Appearance.Portrait, "cv_cv-0001.jpg");
  EXPECT_EQ(npc.Bio->Source, "persist") << "no biography writer yet";
  EXPECT_EQ(npc.Bio->Clothing, "a red shirt");
  // The reply gives an age but no date, so just the length of a date written as YYYY-MM-DD is
  // checked.
  EXPECT_EQ(npc.DOB.size(), 10u);
}

}  // namespace
}  // namespace corvane::npcs
