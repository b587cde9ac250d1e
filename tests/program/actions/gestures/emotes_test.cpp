// The emote search over a catalogue of the game's size, and playEmote on the installed program: the ACT
// lines that reach the plug-in's side of the pipe, the model's pick through the model test server, the
// furniture road and the search log.
#include <filesystem>

#include "platform/files.h"
#include "program/actions/gestures/emotefix.h"
#include "program/actions/gestures/emotes.h"
#include "program/link/game_state.h"
#include "tests/program/actions/actions_fixture.h"
#include "tests/program/config/test_models.h"
#include "tests/support/build_paths.h"
#include "tools/model-server/model_server.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

// Two fixtures cover the road from a wish in words to a command for the game. The first works on a
// catalogue read from a fixture file and looks at scores, order and corrections without sending
// anything. The second plays emotes: the wish is searched, a candidate is chosen by name or by the
// model, and the result is read from the ACT lines and the search log. The person has to be in a
// snapshot before an emote is played, and sightings and label fixes change what later searches
// return.
EmoteCatalogue fixtureCatalogue() {
  // An unreadable file gives an empty catalogue instead of a crash here; the size test then fails
  // on its count of rows.
  auto text = platform::readWholeFile(corvane::test::testsRoot() / "program/actions/fixtures/emotes_1424.tsv");
  return parseEmoteCatalogue(text.value_or(""));
}

// The label has to match exactly. Callers that look for a missing label search with a limit of
// 2000, above the 1424 rows, so an absent hit means the emote was no candidate and not that the
// list was cut.
std::optional<EmoteHit> hitNamed(const std::vector<EmoteHit>& hits, std::string_view name) {
  for (const auto& h : hits)
    if (h.Name == name) return h;
  return std::nullopt;
}

class Emotes : public test::ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    // This comes after the base setup, so the fixture rows take the place of the program's own for
    // every search in these tests.
    useEmoteCatalogue(fixtureCatalogue());
    snapshot({});  // the counts come from pairs of snapshots
  }
  // People seen playing a scenario n times, with a phone or without.
  void seePlaying(std::uint32_t hash, int times, bool phone) {
    for (int i = 0; i < times; ++i)
      handleGameLine(corvane::test::SnapshotLine()
                         .gameTimer(++gameTimer)
                         .focused()
                         .player(corvane::test::SnapPlayer().at(0, 0, 0))
                         .person(corvane::test::SnapPerson(test::entity(90))
                                     .at(1, 0, 0)
                                     .human()
                                     .hp(200)
                                     .set("scnt", hash)
                                     .set("ph", phone))
                         .line());
  }
};

TEST_F(Emotes, TheFixtureHasTheGameSizes) {
  const EmoteCatalogue rows = *emoteCatalogue();
  ASSERT_EQ(rows.size(), 1424u);
  std::array<int, kEmoteGroupCount> sizes{};
  // Each group's number is its place in the array, so the expected sizes follow the order of the
  // groups. They add up to 1424, and the last group has no rows.
  for (const auto& row : rows) ++sizes[static_cast<std::size_t>(row.Group)];
  EXPECT_EQ(sizes, (std::array<int, kEmoteGroupCount>{54, 164, 33, 40, 76, 134, 80, 22, 41, 46, 4, 41, 17, 11, 246, 44,
                                                      12, 359, 0}));
}

// Points are summed over the words of the query, and three times the best single word is added on
// top. For "lean smoke" both words give 13, so the sum is 26, plus 39 for the best, less 1 for the
// number in the label: 64.
TEST_F(Emotes, ScoresFollowTheWeightsOfTheQuery) {
  struct Case {
    std::string query;
    bool male;
    std::string label;
    std::int64_t score;  // -1: no candidate
  } cases[] = {
      // The word itself 13, three times the best, +4 for standing.
      {"smoke", true, "Stand Smoke (Female, Male)", 56},
      // The same 52, -30 for a lean the query did not ask for, -1 for the number.
      {"smoke", true, "Lean Railing Front Smoke (Female, Male) #1", 21},
      // "wait" asks for "arms crossed" at 7: the phrase gives 9, the group Stand 6.
      {"wait", true, "Arms Crossed (Female, Male) #1", 45},
      // A phone query raises the phone rows by 25 and lowers the others by 20.
      {"beer", true, "Stand Beer (Male)", 62},
      {"text beer", true, "Stand Beer (Male)", 42},
      {"text", true, "Stand Cellphone (stand_cellphone)", 53},
      // A lean the query asks for keeps its score.
      {"lean smoke", true, "Lean Railing Front Smoke (Female, Male) #1", 64},
      // The sexes.
      {"beer", false, "Stand Beer (Male)", -1},
      {"text", true, "Stand Texting (Female)", -1},
      {"text", false, "Stand Texting (Female)", 75},
      // Rows of the protagonists' groups are never searched.
      {"item use", true, "Stand Item Use (dps_stand_itemuse)", -1},
      {"", true, "Stand Smoke (Female, Male)", -1},
  };
  for (const Case& c : cases) {
    auto hit = hitNamed(searchEmotes(c.query, c.male, 2000), c.label);
    // The search itself leaves out rows for the other sex and the protagonists' groups, so those
    // cases are checked by absence and not by a low score.
    if (c.score < 0) {
      EXPECT_FALSE(hit) << c.query << " / " << c.label;
      continue;
    }
    ASSERT_TRUE(hit) << c.query << " / " << c.label;
    EXPECT_EQ(hit->Score, c.score) << c.query << " / " << c.label;
  }
}

// Sightings without a phone don't help: after two with and five without, the scenario is still not
// a phone one. The third with a phone tips it over and lifts the score from 53 to 58.
TEST_F(Emotes, APhoneScenarioSeenOnPhonesThreeTimesRanksFiveHigher) {
  const std::uint32_t cellphone = 0xA98783F1;
  seePlaying(cellphone, 2, true);
  seePlaying(cellphone, 5, false);
  EXPECT_FALSE(isPhoneScenario(cellphone));
  EXPECT_EQ(hitNamed(searchEmotes("text", true, 2000), "Stand Cellphone (stand_cellphone)")->Score, 53);
  seePlaying(cellphone, 1, true);
  EXPECT_TRUE(isPhoneScenario(cellphone));
  EXPECT_EQ(hitNamed(searchEmotes("text", true, 2000), "Stand Cellphone (stand_cellphone)")->Score, 58);
}

TEST_F(Emotes, TheBestHitsComeFirstAndEqualScoresKeepCatalogueOrder) {
  auto hits = searchEmotes("smoke", true, 20);
  ASSERT_EQ(hits.size(), 20u);
  EXPECT_EQ(hits.front().Name, "Stand Smoke (Female, Male)");
  EXPECT_EQ(hits.front().Hash, "0x53C5566F");
  EXPECT_EQ(hits.front().Group, "Smoke & Drink");
  const auto rows = emoteCatalogue();
  // Hits carry the hash as text, so the row's hash is turned into text for the comparison. A hit
  // that is not in the catalogue gets the row count, which is past the last index.
  auto indexOf = [&](const EmoteHit& h) {
    for (std::size_t i = 0; i < rows->size(); ++i)
      if (emoteHashText((*rows)[i].Hash) == h.Hash) return i;
    return rows->size();
  };
  for (std::size_t i = 1; i < hits.size(); ++i) {
    ASSERT_GE(hits[i - 1].Score, hits[i].Score);
    // Equal scores must keep their order, or the numbered list given to the model could differ
    // between two runs of the same search.
    if (hits[i - 1].Score == hits[i].Score) {
      EXPECT_LT(indexOf(hits[i - 1]), indexOf(hits[i]));
    }
  }
}

// The labels are given in lower case. "bar front" counts as furniture while "barbecue grill" does
// not, though both start with the same three letters, and "armchair" does not count either.
TEST_F(Emotes, TheFurnitureTestMatchesWordBeginnings) {
  struct Case {
    std::string_view label;
    bool furniture;
  } cases[] = {
      {"stand tablet (male)", true},         {"carry scenario 0a7e6674", true},  {"bar front (female, male)", true},
      {"stand smoke (female, male)", false}, {"barbecue grill (male)", false},   {"tyrone lite sit sofa (male)", true},
      {"yasmani dance (female)", true},      {"armchair (female, male)", false}, {"stand with a cup", false},
  };
  for (const Case& c : cases) EXPECT_EQ(needsFurniture(c.label), c.furniture) << c.label;
}

// The result is in milliseconds: 2 s is raised to 6000, 8 s passes as it is and 40 s is cut to
// 20000.
TEST_F(Emotes, TheDurationIsHeldBetweenSixAndTwentySeconds) {
  EXPECT_EQ(emoteMillis(2s), 6000);
  EXPECT_EQ(emoteMillis(8s), 8000);
  EXPECT_EQ(emoteMillis(40s), 20000);
}

// A correction changes the words an emote is found by but not its hash, so the renamed row answers
// to "cigar" and still starts the same scenario. A row marked wrong is left out even when the
// query is its own label.
TEST_F(Emotes, ACorrectedLabelIsSearchedAndAWrongOneNeverOffered) {
  setEmoteFix("0x53C5566F", [](EmoteFix& f) { f.Name = "Stand Puffing Cigar (Female, Male)"; });
  setEmoteFix("0x03F4C5C7", [](EmoteFix& f) { f.Wrong = true; });
  auto hits = searchEmotes("smoke", true, 2000);
  EXPECT_FALSE(hitNamed(hits, "Stand Smoke (Female, Male)"));
  auto corrected = hitNamed(searchEmotes("cigar", true, 2000), "Stand Puffing Cigar (Female, Male)");
  ASSERT_TRUE(corrected);
  EXPECT_EQ(corrected->Hash, "0x53C5566F");
  EXPECT_FALSE(hitNamed(searchEmotes("arms crossed", true, 2000), "Arms Crossed (Female, Male) #1"));
}

// playEmote on the program's own catalogue, with the plug-in's side of the pipe reading the commands.
class PlayEmote : public test::ActionsTest {
 protected:
  // The meta role points at the test server, so a pick by the model can be scripted and its
  // requests counted.
  void SetUp() override {
    ActionsTest::SetUp();
    (void)updateConfig([&](Config& c) {
      c.Providers = {corvane::test::chatProvider("local", "Local", server.url("/v1"), "sk-secret-0123456789")};
      c.Roles["meta"] = corvane::test::modelRole("local", "meta-model");
    });
    snapshot({{.id = me}});
  }
  // Reading takes all waiting ACT lines and drops those of other kinds, so a test that needs such
  // a line can't fetch it afterwards.
  std::vector<std::string> scenarioActs() {
    std::vector<std::string> out;
    for (auto& line : acts())
      if (line.starts_with("ACT\tscenario") || line.starts_with("ACT\tuse_near")) out.push_back(line);
    return out;
  }
  std::string me = test::entity(1);
  tools::ModelServer server;
  DashboardHold hold;
};

// With a single candidate there is nothing to pick, so the model is not asked. The last field
// holds the hash and the time in milliseconds: 8 s gives 0xA98783F1:8000.
TEST_F(PlayEmote, OneCandidateIsSentAsAScenarioForItsTime) {
  playEmote(me, "Ana", "Hold on, my phone.", "phone", false, 8s);
  EXPECT_EQ(scenarioActs(), std::vector<std::string>{act("scenario", me, test::kPlayer, "0xA98783F1:8000")});
  auto log = emoteSearches();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Method, "name match");
  EXPECT_EQ(log[0].Chosen->Name, "Stand Cellphone (stand_cellphone)");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(feed("emote"),
            std::vector<std::string>{"emote|Ana|emote \"phone\" → Stand Cellphone (stand_cellphone) 0xA98783F1"});
}

TEST_F(PlayEmote, TheModelPicksByNumberAndFallsBackToTheBest) {
  useEmoteCatalogue(fixtureCatalogue());
  // The same sex and the limit of 20 are used here as for the played emote, so that position n in
  // this list is number n + 1 in the list the model sees.
  const auto hits = searchEmotes("smoke", false, 20);
  ASSERT_GE(hits.size(), 5u);
  // The model counts from 1: "3." is index 2, and "7 looks best" is index 6 because the number is
  // taken from the start of the text. A number past the end or no number at all takes the best
  // hit, and the method still names the model, since it did answer. A failed request is what
  // changes the method.
  struct Case {
    tools::Json rule;
    std::string method;
    std::size_t chosen;
  } cases[] = {
      {{{"api", "chat"}, {"reply", "3."}}, "meta LLM", 2},
      {{{"api", "chat"}, {"reply", "7 looks best"}}, "meta LLM", 6},
      {{{"api", "chat"}, {"reply", "99"}}, "meta LLM", 0},
      {{{"api", "chat"}, {"reply", "none"}}, "meta LLM", 0},
      {{{"api", "chat"}, {"status", 500}}, "name match (meta LLM failed)", 0},
  };
  for (const Case& c : cases) {
    server.setScript({{"rules", tools::Json::array({c.rule})}});
    playEmote(me, "Ana", "Got a light?", "smoke", false, 8s);
    auto log = emoteSearches();
    ASSERT_TRUE(log.back().Chosen);
    EXPECT_EQ(log.back().Method, c.method) << c.rule.dump();
    EXPECT_EQ(log.back().Chosen->Hash, hits[c.chosen].Hash) << c.rule.dump();
    EXPECT_EQ(scenarioActs(),
              std::vector<std::string>{act("scenario", me, test::kPlayer, hits[c.chosen].Hash + ":8000")});
  }
  // The model saw the numbered list and the wish.
  auto prompt = server.requests().front().json()["messages"][0]["content"].get<std::string>();
  EXPECT_NE(prompt.find("1. [" + hits[0].Group + "] " + hits[0].Name), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("\"smoke\""), std::string::npos) << prompt;
}

TEST_F(PlayEmote, AFurnitureEmoteLooksForASpotThenPlaysTheFirstStandingOne) {
  (void)updateConfig([](Config& c) { c.EmoteMetaPick = false; });
  // The position matters here: it goes into the use_near line as 3.0,4.0,1.0, followed by the 10 s
  // in milliseconds. With the model's pick switched off above, the best hit is taken as it is.
  snapshot({{.id = me, .x = 3, .y = 4, .z = 1}});
  playEmote(me, "Marco", "Let me sit down.", "sit", true, 10s);
  EXPECT_EQ(emoteSearches().back().Chosen->Name, "Tyrone Lite Sit Sofa (Male)");
  std::vector<std::string> seen;
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    for (auto& line : scenarioActs()) seen.push_back(line);
    return !seen.empty();
  }));
  EXPECT_EQ(seen, std::vector<std::string>{act("use_near", me, test::kPlayer, "3.0,4.0,1.0,10000")});
  // The list is emptied so that the second wait can't be satisfied by the line that asked for the
  // spot.
  seen.clear();
  // The road looks again 2.5 s after the spot was asked for: the clock moves once it sleeps.
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), testClock(), {2500ms}));
  play(3s);  // no scenario started in that time
  // No snapshot has shown the person using a spot, so the road gives up the sofa and sends another
  // emote that needs no furniture, for the same 10 s.
  EXPECT_TRUE(corvane::test::waitUntil([&] {
    for (auto& line : scenarioActs()) seen.push_back(line);
    return !seen.empty();
  }));
  EXPECT_EQ(seen, std::vector<std::string>{act("scenario", me, test::kPlayer, "0x1EDC8D07:10000")});
}

// The second snapshot ends the fight before the player shoots, so each call is stopped by one
// reason alone. Both stop before the search, which is why the log stays empty too.
TEST_F(PlayEmote, NoEmoteInAFightOrWhileThePlayerShoots) {
  snapshot({{.id = me, .combat = true}});
  playEmote(me, "Ana", "", "dance", false, 8s);
  snapshot({{.id = me}}, {.shooting = true});
  playEmote(me, "Ana", "", "dance", false, 8s);
  EXPECT_TRUE(scenarioActs().empty());
  EXPECT_TRUE(emoteSearches().empty());
}

// Ids start at 1, and 502 searches push out the first two, so the oldest one kept is 3. A search
// without a match is logged as well, with a note and nothing chosen, and sends no command.
TEST_F(PlayEmote, TheLogKeepsTheLast500AndTheIDsRunOn) {
  for (int i = 0; i < 502; ++i) playEmote(me, "Ana", "", "zzz", false, 8s);
  auto log = emoteSearches();
  ASSERT_EQ(log.size(), 500u);
  EXPECT_EQ(log.front().ID, 3);
  EXPECT_EQ(log.back().ID, 502);
  EXPECT_EQ(log.back().Method, "none");
  EXPECT_EQ(log.back().Note, "no emote name matches");
  EXPECT_FALSE(log.back().Chosen);
  EXPECT_TRUE(scenarioActs().empty());
}

}  // namespace
}  // namespace corvane::actions
