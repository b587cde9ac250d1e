#include "program/persona/bios.h"

#include "program/config/config.h"
#include "program/gamedata/runtimedata.h"
#include "program/persona/pedtype.h"
#include "program/persona/points.h"
#include "tests/program/persona/model_fixture.h"

namespace corvane::persona {
namespace {

using namespace std::chrono_literals;
using test::ModelTest;
using test::PersonaTest;

TEST_F(PersonaTest, TheBudgetAllowsTenStartsInFiveMinutes) {
  updateConfig([](Config& c) { c.BioBudget = 0; });
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(bioAllowed(test::entity(i), "k" + std::to_string(i))) << i;
  EXPECT_FALSE(bioAllowed(test::entity(10), "k10"));
  test::testClock().advance(299s);
  EXPECT_FALSE(bioAllowed(test::entity(10), "k10"));
  test::testClock().advance(1s);  // exactly 300 s old: no longer counted
  EXPECT_TRUE(bioAllowed(test::entity(10), "k10"));
}

TEST_F(PersonaTest, ThePersonThePlayerTalksToAlwaysPassesForTwoMinutes) {
  updateConfig([](Config& c) { c.BioBudget = 1; });
  see(test::facts(test::entity(1)));
  const std::string key = npcs::npcSnapshot(test::entity(1)).Key;
  EXPECT_TRUE(bioAllowed("other", "other"));
  EXPECT_FALSE(bioAllowed(test::entity(1), key));
  markPlayerTalk("player");
  markPlayerTalk(std::string(32, '0'));
  markPlayerTalk("");
  EXPECT_FALSE(bioAllowed("player", ""));
  markPlayerTalk(test::entity(1));
  test::testClock().advance(119s);
  EXPECT_TRUE(bioAllowed("someone-new", key));  // known by its key as well
  EXPECT_TRUE(bioAllowed(test::entity(1), ""));
  test::testClock().advance(1s);
  EXPECT_FALSE(bioAllowed(test::entity(1), key));
}

constexpr const char* kProfile =
    R"(Here you go:
```json
{"summary":"Rosa runs the till.","personality":"Blunt.","occupation":"surgeon","speech_style":"Fast.",
 "date_of_birth":"1990-04-02","full_name":"Rosa Diaz","source":"made up"}
```
Enjoy!)";

class Bios : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    resolveModelKeys(folder.path());
  }
  // A person of the store named name, aged 37, with a model that fixes the job "dancer at a bar".
  std::string person(int n, std::string name) {
    see(test::facts(test::entity(n), false, modelKeyOf("cs_bar_dancer")));
    npcs::withNPC(test::entity(n), [&](npcs::NPC& live) {
      live.Name = name;
      live.Age = 37;
    });
    return test::entity(n);
  }
};

TEST_F(Bios, AFullBiographyIsReadFromTheRepliesBracesAndStored) {
  std::string id = person(1, "Rosa");
  answer("Rosa", kProfile);
  auto bio = generateBioOpts(id, "she just won the lottery", false);
  ASSERT_TRUE(bio) << bio.error().message;
  npcs::NPC n = npcs::npcSnapshot(id);
  ASSERT_TRUE(n.Bio);
  EXPECT_EQ(n.Bio->Summary, "Rosa runs the till.");
  EXPECT_EQ(n.Bio->FullName, "Rosa Diaz");
  EXPECT_EQ(n.Bio->Occupation, "dancer at a bar");  // the model's fixed job wins
  EXPECT_EQ(n.Occupation, "dancer at a bar");
  EXPECT_EQ(n.Bio->Source, "ai");
  EXPECT_EQ(n.Bio->DateOfBirth, "1990-04-02");
  EXPECT_EQ(n.DOB, "1990-04-02");
  EXPECT_FALSE(n.Bio->Generated.isZero());
  EXPECT_EQ(n.Bio->PedType, n.PedType);
  std::string prompt = promptOf(0);
  EXPECT_NE(prompt.find("she just won the lottery"), std::string::npos);
  EXPECT_NE(prompt.find("dancer at a bar"), std::string::npos);  // the model truth reaches the prompt
}

// The reply's date of birth is kept only when it reads as a date and fits the person's age and model;
// otherwise the stored date stays, and without one a date is seeded from the person's age.
TEST_F(Bios, TheKeptDateOfBirthFitsThePersonsAgeAndModel) {
  const int year = static_cast<int>(
      std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(test::testClock().now())).year());
  auto born = [&](int age, std::string_view rest = "-04-02") { return std::to_string(year - age) + std::string(rest); };
  struct Case {
    std::string name, model, stored, date;
    std::int64_t age;
    std::string want;  // a whole date, or the year of a seeded one ("1990-")
  } cases[] = {
      {"fits", "", "", born(37), 37, born(37)},
      {"blanks around it", "", "", " " + born(37) + " ", 37, born(37)},
      {"no such day", "", "", born(37, "-02-31"), 37, born(37, "-")},
      {"no date", "", "", "", 37, born(37, "-")},
      {"too far from their age", "", "", born(76), 37, born(37, "-")},
      {"too far, the stored one", "", "1985-06-07", born(76), 37, "1985-06-07"},
      {"a year past the model's age band", "a_f_y_beach_01", "", born(30), 27, born(27, "-")},
      {"inside the model's age band", "a_f_y_beach_01", "", born(29), 27, born(29)},
  };
  int n = 40;
  for (const auto& c : cases) {
    ++n;
    std::string id = person(n, "Dot" + std::to_string(n));
    npcs::withNPC(id, [&](npcs::NPC& live) {
      if (!c.model.empty()) live.ModelName = c.model;
      live.Age = c.age;
      live.DOB = c.stored;
    });
    answer("Dot" + std::to_string(n), Json{{"summary", "S"}, {"date_of_birth", c.date}}.dump());
    auto bio = generateBioOpts(id, "", false);
    ASSERT_TRUE(bio) << c.name << ": " << bio.error().message;
    const std::string kept = npcs::npcSnapshot(id).Bio->DateOfBirth;
    if (c.want.ends_with("-")) {
      EXPECT_TRUE(kept.starts_with(c.want)) << c.name << ": " << kept;
      EXPECT_EQ(kept.size(), 10u) << c.name << ": " << kept;
    } else {
      EXPECT_EQ(kept, c.want) << c.name;
    }
  }
}

TEST_F(Bios, ARepliesListsBecomeLinesAndOnlyTheTenKeysAreKept) {
  std::string id = person(2, "Lola");
  answer("Lola", R"({"summary":"S","personality":["loud","proud","late"],"skills":3,"full_name":"Lola X"})");
  ASSERT_TRUE(generateBioOpts(id, "", false));
  npcs::NPC n = npcs::npcSnapshot(id);
  EXPECT_EQ(n.Bio->Personality, "- loud\n- proud\n- late");
  EXPECT_EQ(n.Bio->Skills, "");
  EXPECT_EQ(n.Bio->FullName, "");
  EXPECT_EQ(n.Bio->Summary, "S");
}

TEST_F(Bios, ARepliesWithoutJSONChangeNothing) {
  std::string id = person(3, "Mia");
  answer("Mia", "Sorry, I can't do that.");
  auto bio = generateBioOpts(id, "", false);
  ASSERT_FALSE(bio);
  EXPECT_EQ(bio.error().message, "the profile reply wasn't JSON");
  EXPECT_FALSE(npcs::npcSnapshot(id).Bio);
  server.addRule({{"api", "chat"}, {"status", 500}});
  EXPECT_FALSE(generateBioOpts(id, "", false));
  EXPECT_FALSE(npcs::npcSnapshot(id).Bio);
}

TEST_F(Bios, ARewriteKeepsTheOldHomeUnlessAskedForANewOne) {
  std::string id = person(4, "Zoe");
  npcs::withNPC(id, [](npcs::NPC& n) {
    n.Bio = npcs::Bio{};
    n.Bio->Address = Json{{"address", "12 Old Road"}};
  });
  Json seenKeep;
  personaPoints().placesPick.replace([&](const PlacesOffer&, const std::string&, const npcs::NPC&, const Json& keep) {
    seenKeep = keep;
    PlacesPick pick;
    pick.Address = Json{{"address", "1 New Street"}};
    return pick;
  });
  answer("Zoe", R"({"summary":"Z"})");
  ASSERT_TRUE(generateBioOpts(id, "", false));
  EXPECT_EQ(npcs::npcSnapshot(id).Bio->Address["address"], "12 Old Road");
  EXPECT_EQ(seenKeep["address"], "12 Old Road");  // the schedule is resolved against the old home
  ASSERT_TRUE(generateBioOpts(id, "", true));
  EXPECT_EQ(npcs::npcSnapshot(id).Bio->Address["address"], "1 New Street");
}

TEST_F(Bios, BackgroundBiographiesTakeOneOfTwoSlotsAndNeverRepeat) {
  std::vector<std::string> ids = {person(5, "Ann"), person(6, "Bea"), person(7, "Cat")};
  for (const auto& id : ids) markPlayerTalk(id);
  answer("", R"({"summary":"ok"})", 1500);
  for (const auto& id : ids) ensureBio(id);
  for (const auto& id : ids) ensureBio(id);  // already in flight: nothing more
  ASSERT_TRUE(corvane::test::waitUntil([&] { return server.requestCount() >= 2; }));
  EXPECT_EQ(server.requestCount(), 2u);  // the third waits for a slot
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    for (const auto& id : ids)
      if (!npcs::npcSnapshot(id).Bio) return false;
    return true;
  }));
  EXPECT_EQ(server.requestCount(), 3u);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !bioInFlight(npcs::npcSnapshot(ids[2]).Key); }));
  ensureBio(ids[0]);  // has one now
  EXPECT_EQ(server.requestCount(), 3u);
}

TEST_F(Bios, ABackgroundBiographyWaitsWhileAReplyIsWritten) {
  std::string id = person(8, "Dee");
  markPlayerTalk(id);
  std::atomic<bool> busy = true;
  personaPoints().dialogueBusy.replace([&] { return busy.load(); });
  answer("Dee", R"({"summary":"ok"})");
  int before = test::testClock().sleepers();
  ensureBio(id);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return test::testClock().sleepers() > before; }));
  test::testClock().advance(500ms);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return test::testClock().sleepers() > before; }));
  EXPECT_EQ(server.requestCount(), 0u);
  busy = false;
  test::testClock().advance(500ms);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return npcs::npcSnapshot(id).Bio.has_value(); }));
}

TEST_F(Bios, NothingStartsWithoutTheSwitchOrForSomeoneWithABiography) {
  std::string id = person(9, "Eve");
  markPlayerTalk(id);
  updateConfig([](Config& c) { c.AutoBios = false; });
  ensureBio(id);
  updateConfig([](Config& c) { c.AutoBios = true; });
  npcs::withNPC(id, [](npcs::NPC& n) { n.Bio = npcs::Bio{}; });
  ensureBio(id);
  EXPECT_FALSE(bioInFlight(npcs::npcSnapshot(id).Key));
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace corvane::persona
