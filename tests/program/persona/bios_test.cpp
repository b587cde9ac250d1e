/*
 * Exercises the writing of biographies: when one may start, what its prompt holds, and how the
 * reply is merged into the person's stored record. A test puts a person in the store, scripts the
 * model's answer to a phrase of the prompt, and then calls either generateBioOpts, whose result is
 * ready on return, or ensureBio, which works in the background and has to be waited for. Limits of
 * time are tested by advancing the test clock, not by sleeping. The two budget tests need no model
 * and use the plainer fixture.
 */
#include "program/persona/bios.h"

#include <set>

#include "platform/capture.h"
#include "program/ai/scene.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/gamedata/runtimedata.h"
#include "program/memory/knowledge_entries.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/persistent.h"
#include "program/npcs/replying.h"
#include "program/persona/pedtype.h"
#include "program/web/install.h"
#include "tests/program/config/test_models.h"
#include "tests/program/persona/model_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/build_paths.h"

namespace corvane::persona {
namespace {

using namespace std::chrono_literals;
using test::ModelTest;
using test::PersonaTest;

TEST_F(PersonaTest, TheBudgetAllowsTenStartsInFiveMinutes) {
  // A budget of 0 does not mean "none": it gives the ten starts of the test's name.
  updateConfig([](Config& c) { c.BioBudget = 0; });
  // An allowed call is itself counted as a start. The clock stands still during the loop, so the
  // ten starts share one time and lapse together at 300 seconds.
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
  // Uses up the single start of the budget. The clock moves 120 seconds in this test, less than
  // the five minutes a start counts, so whatever passes later does so because of the talk mark.
  EXPECT_TRUE(bioAllowed("other", "other"));
  EXPECT_FALSE(bioAllowed(test::entity(1), key));
  markPlayerTalk("player");
  markPlayerTalk(std::string(32, '0'));
  markPlayerTalk("");
  // Marking the player or an empty id must not open the way for callers that pass those same
  // values.
  EXPECT_FALSE(bioAllowed("player", ""));
  markPlayerTalk(test::entity(1));
  test::testClock().advance(119s);
  // The mark was set with the entity alone, yet the key is enough here, and the entity without a
  // key is enough on the next line. The 120th second is already too late.
  EXPECT_TRUE(bioAllowed("someone-new", key));  // known by its key as well
  EXPECT_TRUE(bioAllowed(test::entity(1), ""));
  test::testClock().advance(1s);
  EXPECT_FALSE(bioAllowed(test::entity(1), key));
}

// The braces have to be found between chatter and a code fence. The occupation and the source are
// there to be overruled: the model's fixed job and "ai" are expected in their place.
constexpr const char* kProfile =
    R"(Here you go:
```json
{"summary":"Rosa runs the till.","personality":"Blunt.","occupation":"surgeon","speech_style":"Fast.",
 "date_of_birth":"1990-04-02","full_name":"Rosa Diaz","source":"made up"}
```
Enjoy!)";

// A reply that picks the first home, a usual day of offered places and a public profile.
constexpr const char* kPlacedProfile =
    R"({"summary":"S","address_option":"A1","schedule":[)"
    R"({"startTime":0,"category":"home","option":"A1","days":"daily"},)"
    R"({"startTime":9,"category":"work","option":"W1","days":"weekdays"},)"
    R"({"startTime":18,"category":"relax","option":"R1","days":"daily"},)"
    R"({"startTime":23,"category":"home","option":"A1","days":"daily"}],)"
    R"("public":{"face_mood":"tired","likes":"boats","tone":"dry","age":"late 30s","speech_style":"clipped",)"
    R"("description":"a tall woman in a visor"}})";

// People here stand near one home, one shop and one restaurant, which become the options A1, W1
// and R1 that kPlacedProfile picks from.
class Bios : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    resolveModelKeys(folder.path());
    loadChain();
    addPlaces({test::place("Palm Court", "Homes & Apartments", 100, 0, "Vice Beach"),
               test::place("Quik Mart", "Shops", 50, 0), test::place("Sunset Grill", "Food & Drink", 80, 0)});
  }
  // A person of the store named name, aged 37, with a model that fixes the job "dancer at a bar".
  std::string person(int n, std::string name) {
    // The person has to be seen first, so that there is a record for withNPC to change.
    see(test::facts(test::entity(n), false, modelKeyOf("cs_bar_dancer")));
    npcs::withNPC(test::entity(n), [&](npcs::NPC& live) {
      live.Name = name;
      live.Age = 37;
    });
    return test::entity(n);
  }
  // A person of the store whose job no model fixes.
  std::string local(int n, std::string name, std::string occupation = "cashier") {
    see(test::facts(test::entity(n), false));
    npcs::withNPC(test::entity(n), [&](npcs::NPC& live) {
      live.Name = name;
      live.Age = 37;
      live.Occupation = occupation;
    });
    return test::entity(n);
  }
};

TEST_F(Bios, AFullBiographyIsReadFromTheRepliesBracesAndStored) {
  std::string id = person(1, "Rosa");
  // The name is the phrase that ties this answer to the prompt. Tests with several people
  // therefore give each a name of their own or reset the script between them.
  answer("Rosa", kProfile);
  auto bio = generateBioOpts(id, "she just won the lottery", false);
  ASSERT_TRUE(bio) << bio.error().message;
  npcs::NPC n = npcs::npcSnapshot(id);
  ASSERT_TRUE(n.Bio);
  EXPECT_EQ(n.Bio->Summary, "Rosa runs the till.");
  EXPECT_EQ(n.Bio->FullName, "Rosa Diaz");
  EXPECT_EQ(n.Bio->Occupation, "dancer at a bar");  // the model's fixed job wins
  EXPECT_EQ(n.Occupation, "dancer at a bar");
  // The source is set by the program; the "made up" of the reply must not get through.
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
  // The year comes from the test clock, so the cases are written as ages and do not depend on the
  // day the test is run.
  const int year = static_cast<int>(
      std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(test::testClock().now())).year());
  // born(37) is a whole date in the year 37 years back. With "-" as the rest it is just the
  // beginning of a date, for the cases where the day is seeded and cannot be foretold.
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
  // Each case gets its own entity and name, Dot41 to Dot48. The answers of earlier cases stay in
  // the script, so a shared name could bring back an earlier reply.
  int n = 40;
  for (const auto& c : cases) {
    ++n;
    std::string id = person(n, "Dot" + std::to_string(n));
    npcs::withNPC(id, [&](npcs::NPC& live) {
      // Replaces the model name where the case gives one. With it, and a stated age of 27,
      // born(29) is kept while born(30) is dropped for a date seeded from the age.
      if (!c.model.empty()) live.ModelName = c.model;
      live.Age = c.age;
      live.DOB = c.stored;
    });
    answer("Dot" + std::to_string(n), Json{{"summary", "S"}, {"date_of_birth", c.date}}.dump());
    auto bio = generateBioOpts(id, "", false);
    ASSERT_TRUE(bio) << c.name << ": " << bio.error().message;
    const std::string kept = npcs::npcSnapshot(id).Bio->DateOfBirth;
    // A wanted value ending in "-" stands for a seeded date: the year must agree and the length
    // must be that of a full date.
    if (c.want.ends_with("-")) {
      EXPECT_TRUE(kept.starts_with(c.want)) << c.name << ": " << kept;
      EXPECT_EQ(kept.size(), 10u) << c.name << ": " << kept;
    } else {
      EXPECT_EQ(kept, c.want) << c.name;
    }
  }
}

// The biography's prompt lists what the person knows of the area from the memory area's knowledge, with no
// conversation to match: an entry that waits for a word of the conversation stays out.
TEST_F(Bios, ThePromptCarriesWhatThePersonKnowsOfTheArea) {
  memory::Knowledge ferry;
  ferry.ID = "ferry";
  ferry.Content = "The ferry to Starfish Island leaves on the hour.";
  ferry.Enabled = true;
  // Copied from the ferry entry, so it is enabled too. Besides its id and text it differs just in
  // having a keyword, which must then be the reason it stays out.
  memory::Knowledge coffee = ferry;
  coffee.ID = "coffee";
  coffee.Content = "The good coffee is at the corner stand.";
  coffee.Keywords = std::vector<std::string>{"coffee"};
  ASSERT_TRUE(memory::saveKnowledge({ferry, coffee}));
  std::string id = person(4, "Nia");
  answer("Nia", R"({"summary":"S"})");
  ASSERT_TRUE(generateBioOpts(id, "", false));
  std::string prompt = promptOf(0);
  // Heading and entry are searched as one string, which also proves that the entry stands directly
  // below its heading.
  EXPECT_NE(prompt.find("## The area they're in (they live or work around here)\n- " + ferry.Content),
            std::string::npos)
      << prompt;
  EXPECT_EQ(prompt.find(coffee.Content), std::string::npos) << prompt;
}

TEST_F(Bios, ARepliesListsBecomeLinesAndOnlyTheTenKeysAreKept) {
  std::string id = person(2, "Lola");
  answer("Lola", R"({"summary":"S","personality":["loud","proud","late"],"skills":3,"full_name":"Lola X"})");
  ASSERT_TRUE(generateBioOpts(id, "", false));
  npcs::NPC n = npcs::npcSnapshot(id);
  // A list is turned into one line per item, each with a dash. A plain number, as for the skills,
  // is not converted and leaves the field empty.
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
  // A failing status must leave the person as untouched as a reply without JSON does.
  server.addRule({{"api", "chat"}, {"status", 500}});
  EXPECT_FALSE(generateBioOpts(id, "", false));
  EXPECT_FALSE(npcs::npcSnapshot(id).Bio);
}

// The home options of a biography are real places near the person; the reply picks one and a day made
// of offered places, and the saved store holds them with the public profile.
TEST_F(Bios, ABiographyGetsAHomeAUsualDayAndAPublicProfileFromTheOfferedPlaces) {
  std::string id = local(10, "Rosa");
  // Places the person at 40, 0, within reach of the fixture's places at 50, 80 and 100.
  test::publishWorld({test::ped(id, 40, 0)});
  events::emitEvent(
      {.Type = "fight", .Originator = id, .Text = "A fight broke out at the juice bar", .ShortLived = true});
  answer("Rosa", kPlacedProfile);
  ASSERT_TRUE(generateBioOpts(id, "", false));
  std::string prompt = promptOf(0);
  EXPECT_NE(prompt.find("- A1: "), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("Palm Court"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("Quik Mart"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("A fight broke out at the juice bar"), std::string::npos) << prompt;
  // Reads the file and not the snapshot: the store must already be saved when generateBioOpts
  // returns, with no further call.
  Json saved = Json::parse(corvane::test::readFile(chainDir() / "npcs.json"));
  const Json& bio = saved[npcs::npcSnapshot(id).Key]["bio"];
  EXPECT_NE(bio["address"]["text"].get<std::string>().find("Palm Court"), std::string::npos) << bio["address"];
  ASSERT_EQ(bio["schedule"].size(), 4u) << bio["schedule"];
  EXPECT_EQ(bio["schedule"][1]["category"], "work");
  EXPECT_EQ(bio["schedule"][1]["locationName"], "Quik Mart");
  EXPECT_EQ(bio["schedule"][1]["days"], "weekdays");
  EXPECT_EQ(bio["schedule"][2]["locationName"], "Sunset Grill");
  // The option A1 in the day is resolved to the full text of the chosen address, so the home
  // entries and the address agree.
  EXPECT_EQ(bio["schedule"][0]["locationName"], bio["address"]["text"]);
  EXPECT_EQ(bio["public"]["face_mood"], "tired");
  EXPECT_EQ(bio["public"]["description"], "a tall woman in a visor");
}

TEST_F(Bios, ARewriteKeepsTheOldHomeUnlessAskedForANewOne) {
  std::string id = local(4, "Zoe");
  test::publishWorld({test::ped(id, 40, 0)});
  npcs::Address old;
  old.Text = "12 Old Road";
  old.Kind = "house";
  old.X = 900;
  // An otherwise empty biography with an address is enough to count as having a home.
  npcs::withNPC(id, [&](npcs::NPC& n) {
    n.Bio = npcs::Bio{};
    n.Bio->Address = toJson(old);
  });
  answer("Zoe", kPlacedProfile);
  // Collects the distinct places of the home entries. The reply has two of them, at 0 and at 23,
  // so a set of one shows that both were resolved to the same home.
  auto homes = [&] {
    std::set<std::string> out;
    npcs::NPC npc = npcs::npcSnapshot(id);
    for (const auto& item : npc.Bio->Schedule)
      if (item["category"] == "home") out.insert(item["locationName"].get<std::string>());
    return out;
  };
  // The reply picks A1 in both runs; the last argument alone decides whether that pick may replace
  // the stored home.
  ASSERT_TRUE(generateBioOpts(id, "", false));
  EXPECT_EQ(npcs::npcSnapshot(id).Bio->Address["text"], "12 Old Road");
  EXPECT_EQ(homes(), std::set<std::string>{"12 Old Road"});  // the day is resolved against the old home
  ASSERT_TRUE(generateBioOpts(id, "", true));
  std::string home = npcs::npcSnapshot(id).Bio->Address["text"];
  EXPECT_NE(home.find("Palm Court"), std::string::npos);
  EXPECT_EQ(homes(), std::set<std::string>{home});
}

// A visitor's address is where they stay; the hometown comes from the reply, else from the quick biography.
TEST_F(Bios, AVisitorStaysAtAHotelAndKeepsAHometown) {
  // With the hotel on offer, the same A1 means the hotel for a tourist, where a resident gets Palm
  // Court.
  addPlaces({test::place("Ocean View Hotel", "Hotels & Motels", 60, 0, "Vice Beach")});
  struct Case {
    std::string reply, quickTown, want;
  } cases[] = {
      {R"({"summary":"S","address_option":"A1","hometown":" Toledo "})", "Ohio", "Toledo"},
      {R"({"summary":"S","address_option":"A1"})", "Ohio", "Ohio"},
  };
  int n = 20;
  for (const auto& c : cases) {
    std::string id = local(++n, "Tia", "tourist");
    npcs::withNPC(id, [&](npcs::NPC& live) {
      live.Quick = npcs::QuickBio{};
      live.Quick->Hometown = c.quickTown;
    });
    test::publishWorld({test::ped(id, 40, 0)});
    // Both cases use the name Tia, so the first answer has to be dropped before the second is
    // scripted.
    server.setScript(Json::object());
    answer("Tia", c.reply);
    ASSERT_TRUE(generateBioOpts(id, "", false));
    Json address = npcs::npcSnapshot(id).Bio->Address;
    EXPECT_EQ(address["visitor"], true) << address;
    EXPECT_NE(address["text"].get<std::string>().find("Ocean View Hotel"), std::string::npos) << address;
    // The hometown of the reply is trimmed and goes before the quick biography's: " Toledo " wins
    // over Ohio, and Ohio is used when the reply has none.
    EXPECT_EQ(address["hometown"], c.want) << c.reply;
  }
}

TEST_F(Bios, BackgroundBiographiesTakeOneOfTwoSlotsAndNeverRepeat) {
  std::vector<std::string> ids = {person(5, "Ann"), person(6, "Bea"), person(7, "Cat")};
  // The talk marks let the three past the budget, so that the slots are what holds the third one
  // back.
  for (const auto& id : ids) markPlayerTalk(id);
  // An empty phrase fits every prompt. The delay keeps the first two requests open while the count
  // is read, so that the third cannot slip in early.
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
  // A stored biography does not yet mean the background work is done, so the test also waits for
  // the last mark to go down before asking again.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !bioInFlight(npcs::npcSnapshot(ids[2]).Key); }));
  ensureBio(ids[0]);  // has one now
  EXPECT_EQ(server.requestCount(), 3u);
}

TEST_F(Bios, ABackgroundBiographyWaitsWhileAReplyIsWritten) {
  std::string id = person(8, "Dee");
  markPlayerTalk(id);
  // Someone else's reply is being written: their busy mark is up.
  const std::string speaker = test::entity(80);
  ASSERT_TRUE(npcs::claimReply(speaker));
  answer("Dee", R"({"summary":"ok"})");
  ensureBio(id);
  // The biography's background piece looks again every 500 ms while the mark is up.
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), test::testClock(), {500ms}));
  test::testClock().advance(500ms);
  // Seeing the piece due again in 500 ms proves that it did look and went back to waiting. Without
  // this wait, the count of 0 could just mean that it had not run yet.
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), test::testClock(), {500ms}));
  EXPECT_EQ(server.requestCount(), 0u);
  npcs::releaseReply(speaker);
  // Releasing the mark does not wake the piece by itself; it goes on at its next look, which needs
  // the clock to move.
  test::testClock().advance(500ms);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return npcs::npcSnapshot(id).Bio.has_value(); }));
}

TEST_F(Bios, NothingStartsWithoutTheSwitchOrForSomeoneWithABiography) {
  std::string id = person(9, "Eve");
  markPlayerTalk(id);
  updateConfig([](Config& c) { c.AutoBios = false; });
  ensureBio(id);
  updateConfig([](Config& c) { c.AutoBios = true; });
  // The switch is back on here, so the biography alone must stop the start. An empty one is
  // enough: what counts is that it exists.
  npcs::withNPC(id, [](npcs::NPC& n) { n.Bio = npcs::Bio{}; });
  ensureBio(id);
  // The mark is checked besides the requests because a background start could still send its
  // request after the count was read.
  EXPECT_FALSE(bioInFlight(npcs::npcSnapshot(id).Key));
  EXPECT_EQ(server.requestCount(), 0u);
}

// The view of the game screen goes into a biography only while it is at most five minutes old: an older
// one shows what is no longer there.
TEST_F(Bios, TheSceneIsWrittenInOnlyWhileItIsFiveMinutesYoung) {
  web::install(program);
  updateConfig([](Config& c) { c.Roles["vision"] = corvane::test::modelRole("openai", "test-model"); });
  setGamePid(4242);
  platform::setCaptureFile(corvane::test::testsRoot() / "program/ai/fixtures/street.png");
  // The two answers are told apart by the wording of the prompts, since the request for the scene
  // has no person's name to match.
  answer("Describe what this spot looks like", "A red car burns by the pier.");
  answer("write a biography of this person", kProfile);
  ASSERT_TRUE(ai::describeSceneOnce());
  // The screen is taken away once it has been described, so the biographies below depend on the
  // stored description and its age.
  platform::setCaptureFile({});
  setGamePid(0);
  std::string id = person(1, "Rosa");
  struct Case {
    // The steps add up: the first case is at 299 seconds and the second at 301, one on each side
    // of the limit of 300.
    std::chrono::seconds later;  // since the last case
    bool described;
  } cases[] = {{std::chrono::seconds(299), true}, {std::chrono::seconds(2), false}};
  for (const auto& c : cases) {
    test::testClock().advance(c.later);
    // The number of requests so far is the index of the next one, which is the biography's. The
    // check for its opening words confirms that the right prompt was picked.
    const std::size_t before = server.requests().size();
    ASSERT_TRUE(generateBioOpts(id, "", false));
    const std::string prompt = promptOf(before);
    EXPECT_NE(prompt.find("write a biography of this person"), std::string::npos) << prompt;
    EXPECT_EQ(prompt.find("Scene: A red car burns by the pier.") != std::string::npos, c.described) << prompt;
  }
}

// A person made persistent is looked at, named from its looks (the naming prompt sees the appearance and
// what the model fixes) and gets a biography written from its seed, with a home and a usual day.
TEST_F(Bios, ANewPersistentCharacterGetsABiographyWrittenFromItsSeed) {
  web::install(program);
  updateConfig([](Config& c) { c.Roles["vision"] = corvane::test::modelRole("openai", "test-model"); });
  setGamePid(4242);
  platform::setCaptureFile(corvane::test::testsRoot() / "program/ai/fixtures/street.png");
  std::string id = local(30, "Nia");
  // The first and last names are emptied so that the name comes from the naming step.
  npcs::withNPC(id, [](npcs::NPC& n) { n.First = n.Last = ""; });
  Ped here = test::ped(id, 3, 4);
  // A place well inside the screen, without which the model would not be asked for the looks.
  here.SX = 0.5;
  here.SY = 0.4;
  test::publishWorld({here});
  answer("character sheet", R"({"description":"A wiry woman in her forties","apparent_age":44,)"
                            R"("apparent_heritage":"Cuban-American","clothing":"a red shirt"})");
  answer("Pick a full name", R"({"first":"Nia","middle":"","last":"Ruiz","nickname":"Red"})");
  answer("write a biography of this person", kPlacedProfile);
  ASSERT_TRUE(npcs::persistNPC(id, "r"));
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    // Waiting for a biography alone would end too early: persisting stores a first one before the
    // written one is ready. The full name is the sign used for the written one.
    auto bio = npcs::npcSnapshot(id).Bio;
    return bio && !bio->FullName.empty();
  }));
  platform::setCaptureFile({});
  setGamePid(0);
  std::string naming, profile;
  // The requests are found by their wording and not by position, so the test does not depend on
  // how many are made or in what order.
  for (const auto& request : server.requests()) {
    std::string text = request.json()["messages"].back()["content"].dump();
    if (text.find("Pick a full name") != std::string::npos) naming = text;
    if (text.find("write a biography of this person") != std::string::npos) profile = text;
  }
  EXPECT_NE(naming.find("What they look like: A wiry woman in her forties"), std::string::npos) << naming;
  EXPECT_NE(naming.find("Their apparent background: Cuban-American"), std::string::npos) << naming;
  EXPECT_NE(profile.find("Name: Nia Ruiz. Born "), std::string::npos) << profile;
  // The age is the 44 of the look, which has replaced the 37 the fixture gave her.
  EXPECT_NE(profile.find("(age 44). Appearance: A wiry woman in her forties. Wearing: a red shirt"), std::string::npos)
      << profile;
  npcs::NPC npc = npcs::npcSnapshot(id);
  EXPECT_EQ(npc.Name, "Nia Ruiz");
  EXPECT_EQ(npc.Bio->Source, "ai");
  EXPECT_EQ(npc.Bio->Summary, "S");
  EXPECT_EQ(npc.Bio->FullName, "Nia Ruiz");
  // The biography's reply says nothing of clothing, so this value was carried over from the look.
  EXPECT_EQ(npc.Bio->Clothing, "a red shirt");
  EXPECT_NE(npc.Bio->Address["text"].get<std::string>().find("Palm Court"), std::string::npos);
  EXPECT_EQ(npc.Bio->Schedule.size(), 4u);
}

}  // namespace
}  // namespace corvane::persona
