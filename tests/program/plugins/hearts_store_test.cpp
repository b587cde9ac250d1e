// The romance plug-in's couples store: its file (layout, escapes, zero times, omissions, read back by
// another JSON reader), a damaged file kept aside, the couples following the save chain, the status
// rules of new couples and their events, the per-day caps, couples from people seen together, the
// temperament and the odds.
#include <cstdio>

#include "program/base/jsonstream.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/persistent.h"
#include "tests/program/plugins/hearts_fixture.h"

namespace corvane::plugins::test {
namespace {

using namespace std::chrono_literals;

// Runs a Python check over the file; its output ("ok" or the failure).
std::string python(const std::string& script, const std::filesystem::path& file) {
  const std::string command = "python3 -c '" + script + "' '" + file.string() + "' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

TEST_F(HeartsTest, TheStoreFileHasItsLayoutAndReadsBackWhole) {
  world({{1, 2}, {2, 40}});
  const std::string ana = meet(1, "Ana <&> Ruiz");
  const std::string bo = meet(2, "Bo");
  set(ana, "player", "dating");
  {
    HeartsLock held;
    held.state().Dates[ana] = 213;
    held.state().DateDay[ana] = "2026-01-04";
    held.state().Seen[ana] = 120;
    held.state().Items[ana] = 2;
    hrtSet(held.state(), ana, bo, "hookup", "out together");
  }
  const std::string text = fileText();
  // One space per level, the members in their order, escapes, omissions and zero times.
  EXPECT_TRUE(text.starts_with("{\n \"pairs\": {\n  \"")) << text;
  const std::vector<std::string> order{"\"pairs\"", "\"log\"",   "\"last_match\"", "\"seen\"",
                                       "\"items\"", "\"dates\"", "\"date_day\"",   "\"checked\""};
  std::size_t at = 0;
  for (const auto& key : order) {
    std::size_t next = text.find("\n " + key + ":");
    ASSERT_NE(next, std::string::npos) << key;
    EXPECT_GT(next + 1, at) << key << " out of order";
    at = next;
  }
  EXPECT_EQ(text.find('<'), std::string::npos);
  EXPECT_EQ(text.find('&'), std::string::npos);
  EXPECT_NE(text.find("Ana \\u003c\\u0026\\u003e Ruiz"), std::string::npos);
  EXPECT_NE(text.find("\"since_game\": \"2026-01-05T12:00:00Z\""), std::string::npos);
  EXPECT_NE(text.find("\"estranged\": \"0001-01-01T00:00:00Z\""), std::string::npos);
  EXPECT_NE(text.find("\"last_match\": \"0001-01-01T00:00:00Z\""), std::string::npos);
  EXPECT_NE(text.find("\"checked\": {}"), std::string::npos);
  EXPECT_EQ(text.find("\"lastDL\""), std::string::npos);
  for (const char* omitted : {"\"open\"", "\"imported\"", "\"how_met\"", "\"together\""})
    EXPECT_EQ(text.find(omitted), std::string::npos) << omitted;
  EXPECT_EQ(text.find("\"secret\""), text.rfind("\"secret\"")) << "only the affair carries it";
  EXPECT_NE(text.find("\"known_by\""), std::string::npos) << "Ana is dating the player, so the hookup is secret";

  // Another reader takes every time and the sorted keys.
  EXPECT_EQ(
      python(
          "import json,sys,datetime\n"
          "d=json.load(open(sys.argv[1]))\n"
          "assert list(d)==[\"pairs\",\"log\",\"last_match\",\"seen\",\"items\",\"dates\",\"date_day\",\"checked\"]\n"
          "assert list(d[\"pairs\"])==sorted(d[\"pairs\"])\n"
          "datetime.datetime.fromisoformat(d[\"last_match\"])\n"
          "for p in d[\"pairs\"].values():\n"
          "  for k in (\"since\",\"since_game\",\"last_touch\",\"estranged\"): datetime.datetime.fromisoformat(p[k])\n"
          "assert d[\"dates\"][list(d[\"dates\"])[0]]==213\n"
          "print(\"ok\")",
          hrtFile()),
      "ok\n");

  // A new run reads it all back, the date marks too.
  const std::string before = *encodeJson(heartsStore().state);
  hrtReload();
  {
    HeartsLock held;
    EXPECT_EQ(*encodeJson(held.state()), before);
    EXPECT_EQ(held.state().DateDay.at(ana), "2026-01-04");
    EXPECT_EQ(held.state().Dates.at(ana), 213);
  }
}

TEST_F(HeartsTest, AStoreFileThatCannotBeUsedIsKeptAsideAndNotOverwritten) {
  world({{1, 2}});
  const std::string ana = meet(1, "Ana");
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases{{"not JSON", "{\"pairs\": {\"a|b\": "},
                                {"no couples", "{\"pairs\": null, \"log\": [\"12:00  kept\"]}"},
                                {"not an object", "[1, 2]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : std::filesystem::directory_iterator(chainDir()))
      if (e.path().filename().string().starts_with("plugin_hearts")) std::filesystem::remove(e.path());
    { std::ofstream(hrtFile(), std::ios::binary) << c.text; }
    hrtReload();
    {
      HeartsLock held;
      EXPECT_TRUE(held.state().Pairs.empty());
      EXPECT_TRUE(held.state().Log.empty());
    }
    set(ana, "player", "dating");
    int kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(chainDir())) {
      const std::string name = e.path().filename().string();
      if (!name.starts_with("plugin_hearts.bad-")) continue;
      std::ifstream in(e.path(), std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text);
      ++kept;
    }
    EXPECT_EQ(kept, 1);
    EXPECT_NE(fileText().find("\"status\": \"dating\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(hrtFile().string() + ".tmp"));
  }
}

TEST_F(HeartsTest, CouplesFollowTheSaveChain) {
  world({{1, 2}, {2, 3}});
  const std::string ana = meet(1, "Ana");
  const std::string bo = meet(2, "Bo");
  set(ana, "player", "dating");
  const auto first = hrtFile();
  ASSERT_TRUE(switchChain("second"));
  EXPECT_FALSE(couple(ana, "player"));
  set(bo, "player", "hookup");
  const auto second = hrtFile();
  ASSERT_NE(first, second);
  ASSERT_TRUE(switchChain("default"));
  EXPECT_EQ(couple(ana, "player")->Status, "dating");
  EXPECT_FALSE(couple(bo, "player"));
  std::ifstream in(second, std::ios::binary);
  const std::string other(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(other.find(bo + "|player"), std::string::npos);
  EXPECT_EQ(other.find(ana), std::string::npos);
}

// A person who becomes persistent takes their couples to the new key; where that key already has a
// couple with the same partner, the two become one: the stronger relationship, and a settlement owed
// under either.
TEST_F(HeartsTest, ACoupleMovedOntoAnotherOfTheSamePairBecomesOneWithoutLosingEither) {
  struct Case {
    const char* name;
    std::string moved, there;  // the statuses of the couple that moves and of the one under the new key
    std::int64_t movedOwes, thereOwes;
    std::string status;
    std::int64_t owed;
  } cases[] = {
      {"the moved one is the stronger", "dating", "hookup", 0, 0, "dating", 0},
      {"the one there is the stronger", "divorced", "dating", 5000, 0, "dating", 5000},
  };
  int n = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world({{n, 2}});
    const std::string passerBy = meet(n, "Ana" + std::to_string(n));
    const std::string next = fmt::format("cv:cv-{:04d}", n);  // the number the chain gives next
    set(passerBy, "player", c.moved).Settle = c.movedOwes;
    set(next, "player", c.there).Settle = c.thereOwes;
    ASSERT_EQ(npcs::persistNPC(passerBy, "a test").value_or(""), next.substr(3));
    ASSERT_TRUE(corvane::test::waitUntil([&] { return !couple(passerBy, "player"); }));
    const auto merged = couple(next, "player");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->Status, c.status);
    EXPECT_EQ(merged->Settle, c.owed);
    ++n;
  }
}

// The pairs of people seen together are each looked at once; a pair with a passer-by the store has
// forgotten can never be seen again and leaves the file, a pair of persistent people stays.
TEST_F(HeartsTest, PairsSeenTogetherAreKeptOnlyWhileTheyCanBeSeenAgain) {
  world({{1, 2}, {2, 3}, {3, 4}, {4, 5}});
  const std::string a = meet(1, "Al"), b = meet(2, "Bea");
  const std::string c = *npcs::persistNPC(meet(3, "Cy"), "a test"), d = *npcs::persistNPC(meet(4, "Di"), "a test");
  ASSERT_TRUE(corvane::test::waitUntil([] { return backgroundRunning() == 0; }));
  const std::string passersBy = hrtPairKey(a, b), persistent = hrtPairKey("cv:" + c, "cv:" + d);
  for (const auto& [x, y] : {std::pair{a, b}, std::pair{"cv:" + c, "cv:" + d}}) {
    random_.unit(0.9);  // no couple
    HeartsLock held;
    hrtCouple(held.state(), npcs::npcSnapshot(x), npcs::npcSnapshot(y));
  }
  tick();
  testClock().advance(31s);
  tick();
  ASSERT_NE(fileText().find(passersBy), std::string::npos);
  ASSERT_NE(fileText().find(persistent), std::string::npos);

  // Two hours later nobody is around, and the store's save forgets the passers-by.
  testClock().advance(2h + 1s);
  world({});
  ASSERT_TRUE(npcs::saveNPCStore());
  ASSERT_TRUE(npcs::npcKeyFor(a).empty());
  tick();
  EXPECT_EQ(fileText().find(passersBy), std::string::npos);
  EXPECT_NE(fileText().find(persistent), std::string::npos);
}

TEST_F(HeartsTest, NewCouplesAreSecretBehindACommittedPartnerAndTellTheBusOnlyWhenPublic) {
  world({{1, 2}, {2, 3}, {3, 4}});
  const std::string wife = meet(1, "Wendy"), lover = meet(2, "Lola"), other = meet(3, "Olga");
  struct Case {
    const char* name;
    const char* official;  // the player's other couple
    bool open;
    bool secret;
  };
  const std::vector<Case> cases{{"married, exclusive", "married", false, true},
                                {"married, open", "married", true, false},
                                {"only a hookup", "hookup", false, false},
                                {"dating", "dating", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)hrtCommand(*pluginByID("hearts"), "reset", {});
    auto stream = events::subscribeEvents();
    seen_.clear();
    set(wife, "player", c.official);
    change(wife, "player", [&](HrtPair& p) { p.Open = c.open; });
    const HrtPair made = set(lover, "player", "hookup");
    EXPECT_EQ(made.Secret, c.secret);
    EXPECT_EQ(made.Affection, 55);
    if (c.secret) {
      EXPECT_EQ(made.KnownBy, (std::vector<std::string>{made.A, made.B}));
      // Engaged is never secret: it comes out, and now the bus hears of it.
      EXPECT_FALSE(set(lover, "player", "engaged").Secret);
    }
    const std::string label = c.secret ? "engaged" : "casual lovers (hooking up)";
    const std::string news = "relationship_changed: Lola and Vic are now " + label;
    ASSERT_TRUE(corvane::test::waitUntil([&] {
      auto all = drained(stream);
      return std::find(all.begin(), all.end(), news) != all.end();
    }));
    if (c.secret) {
      EXPECT_EQ(std::count(seen_.begin(), seen_.end(),
                           "relationship_changed: Lola and Vic are now casual lovers (hooking up) (secretly)"),
                0);
    }
    auto mem = memories(lover);
    EXPECT_NE(
        std::find(mem.begin(), mem.end(),
                  std::string("Lola and Vic are now casual lovers (hooking up)") + (c.secret ? " (secretly)." : ".")),
        mem.end());
  }
  (void)other;
}

TEST_F(HeartsTest, AffectionGainsStopAtTheDailyCapAndLossesDoNot) {
  world({{1, 2}}, 5);
  const std::string ana = meet(1, "Ana");
  HrtPair c;
  struct Step {
    double delta, cap, affection, dayGain;
  };
  // With DayGain 10: +8 under 12 gives 2, a second gain nothing, a loss in full; never outside 0..100.
  c.Affection = 50;
  c.DayKey = "2026-01-05";
  c.DayGain = 10;
  const std::vector<Step> steps{
      {8, 12, 52, 12}, {8, 12, 52, 12}, {-30, 12, 22, 12}, {-40, 12, 0, 12}, {20, 22, 10, 22}};
  for (const auto& s : steps) {
    const Time before = c.LastTouch;
    testClock().advance(1s);
    hrtGain(c, s.delta, s.cap);
    EXPECT_EQ(c.Affection, s.affection) << s.delta;
    EXPECT_EQ(c.DayGain, s.dayGain) << s.delta;
    EXPECT_GT(c.LastTouch, before);
  }
  // A new game day starts the count again.
  world({{1, 2}}, 6);
  c.Affection = 99;
  hrtGain(c, 5, 12);
  EXPECT_EQ(c.DayKey, "2026-01-06");
  EXPECT_EQ(c.DayGain, 5);
  EXPECT_EQ(c.Affection, 100);
  (void)ana;
}

TEST_F(HeartsTest, PeopleSeenTogetherBecomeCouplesByAgeAndChance) {
  world({{1, 2}, {2, 3}});
  struct Case {
    const char* name;
    std::int64_t ageA, ageB;
    double admit, pick;  // the two draws
    const char* status;  // "" for none
  };
  const std::vector<Case> cases{
      {"a minor", 16, 30, 0, 0, ""},
      {"a gap above 15", 30, 50, 0, 0, ""},
      {"the first draw above 0.33", 30, 40, 0.34, 0, ""},
      {"older, married", 30, 40, 0.33, 0.34, "married"},
      {"older, engaged", 30, 40, 0.1, 0.44, "engaged"},
      {"older, dating", 30, 40, 0.1, 0.5, "dating"},
      {"older, hooking up", 30, 40, 0.1, 0.7, "hookup"},
      {"young, dating", 22, 30, 0.1, 0.2, "dating"},
      {"young, hooking up", 22, 30, 0.1, 0.79, "hookup"},
  };
  int n = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int a = n++, b = n++;
    world({{a, 2}, {b, 3}});
    const std::string ka = meet(a, "A" + std::to_string(a), c.ageA), kb = meet(b, "B" + std::to_string(b), c.ageB);
    random_.unit(c.admit);
    random_.unit(c.pick);
    {
      HeartsLock held;
      hrtCouple(held.state(), npcs::npcSnapshot(ka), npcs::npcSnapshot(kb));
      EXPECT_TRUE(held.state().Checked.at(hrtPairKey(ka, kb)));
    }
    auto made = couple(ka, kb);
    if (c.status[0] == 0) {
      EXPECT_FALSE(made);
    } else {
      ASSERT_TRUE(made);
      EXPECT_EQ(made->Status, c.status);
      EXPECT_TRUE(made->Imported);
      EXPECT_GE(made->Affection, 50);
      EXPECT_LE(made->Affection, 89);
      EXPECT_FALSE(made->HowMet.empty());
      EXPECT_FALSE(made->Together.empty());
    }
    // Considered once: another sighting changes nothing, even with draws that would make a couple.
    (void)hrtCommand(*pluginByID("hearts"), "match_now", {});
    random_.unit(0);
    random_.unit(0.5);
    {
      HeartsLock held;
      const auto size = held.state().Pairs.size();
      hrtCouple(held.state(), npcs::npcSnapshot(ka), npcs::npcSnapshot(kb));
      EXPECT_EQ(held.state().Pairs.size(), size);
    }
    random_.clear();
  }
}

TEST_F(HeartsTest, TheOddsFollowAffectionTimeFriendshipTemperamentAndRivals) {
  world({{1, 2}, {2, 3}, {3, 4}});
  const std::string ana = meet(1, "Ana"), bo = meet(2, "Bo"), cy = meet(3, "Cy");
  know(ana, "player", 1, 0);
  testClock().advance(3h);
  world({{1, 2}, {2, 3}, {3, 4}});  // seen again, so the store keeps them
  auto odds = [](const std::string& status, const std::string& key) {
    HeartsLock held;
    return hrtOdds(held.state(), status, npcs::npcSnapshot(key));
  };
  // A neutral acquaintance asked out: 40 affection, -0.1 + 0.3 + 0.1.
  HrtOdds plain = odds("dating", ana);
  EXPECT_NEAR(plain.chance, 0.3, 1e-9);
  EXPECT_EQ(plain.reasons, (std::vector<std::string>{"affection 40", "you've known each other a while"}));
  // Proposed to within two hours of the couple's start: too soon.
  set(ana, "player", "dating");
  change(ana, "player", [](HrtPair& p) { p.Affection = 80; });
  HrtOdds soon = odds("engaged", ana);
  EXPECT_EQ(soon.reasons, (std::vector<std::string>{"affection 80", "it's too soon"}));
  EXPECT_NEAR(soon.chance, 0.3 + 0.15 - 0.2, 1e-9);
  // A romantic confidant at 90 asked out: 1.3, held at 0.97.
  npcs::withNPC(entity(2), [](npcs::NPC& npc) { npc.Traits = {"Laid-back", "Flirty"}; });
  know(bo, "player", 60, 90);
  {
    HeartsLock held;
    hrtSet(held.state(), bo, "player", "hookup", "").Affection = 90;
  }
  testClock().advance(3h);
  world({{1, 2}, {2, 3}, {3, 4}});
  // Bo became persistent as the player's confidant: the couple moved to the new key with him.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return couple(npcs::npcSnapshot(entity(2)).Key, "player").has_value(); }));
  HrtOdds high = odds("dating", bo);
  EXPECT_EQ(high.chance, 0.97);
  EXPECT_EQ(high.reasons, (std::vector<std::string>{"affection 90", "you've known each other a while",
                                                    "you trust them absolutely", "a romantic"}));
  // Married to someone else: -0.35 with the spouse's name, never below 0.02.
  set(cy, ana, "married");
  HrtOdds taken = odds("engaged", cy);
  EXPECT_EQ(taken.reasons.back(), "already with Ana");
  EXPECT_EQ(taken.chance, 0.02);

  struct Temper {
    std::vector<std::string> traits;
    const char* temper;
  };
  const std::vector<Temper> tempers{{{"laid-back", "flirty"}, "romantic"},
                                    {{"Short-tempered"}, "jealous"},
                                    {{"a snob"}, "proud"},
                                    {{"independent"}, "independent"},
                                    {{"kind"}, "humble"},
                                    {{}, "humble"}};
  for (const auto& t : tempers) {
    npcs::NPC npc;
    npc.Traits = t.traits;
    EXPECT_EQ(hrtTemper(npc), t.temper);
  }
  // Independent costs 0.1 for going steady but nothing for a hookup.
  world({{1, 2}, {2, 3}, {3, 4}, {4, 5}});
  const std::string dee = meet(4, "Dee");
  npcs::withNPC(entity(4), [](npcs::NPC& npc) { npc.Traits = {"independent"}; });
  HrtOdds steady = odds("dating", dee), casual = odds("hookup", dee);
  EXPECT_NEAR(casual.chance - steady.chance, 0.05 + 0.1, 1e-9);
}

}  // namespace
}  // namespace corvane::plugins::test
