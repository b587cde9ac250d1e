// Which pack records a person's prompt receives: the built-in pack's worked values, the naming rules,
// familiarity by distance, access by scope, the limit per group and expiry on the game clock.
#include "program/memory/lore.h"

#include <gtest/gtest.h>

#include <fstream>

#include "program/link/snapshot.h"
#include "program/memory/lore_text.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

// The three strings go to loreForCtx unchanged. An empty one gives no clue of that kind, so a test
// can vary group, job or place alone.
struct Person {
  std::string group, job, place;
};

// Tests look hits up by id through the map that hits() returns. The map loses the ranking, so the
// full result of the latest call also stays in last_ for checks on order.
class LoreSelect : public MemoryTest {
 protected:
  // The hits of one conversation text, by id.
  std::map<std::string, LoreHit> hits(const Person& p, std::string_view text, bool blank = false) {
    std::map<std::string, LoreHit> out;
    // The text is passed twice, lowered for matching and as typed, because a name such as Albany
    // counts by its capital letter, which the lowered copy has lost.
    last_ = loreForCtx(p.group, p.job, p.place, blank, lowerText(text), text);
    for (const auto& h : last_.Hits) out[h.Entry->ID] = h;
    return out;
  }

  // A pack of the test's own in the program folder: file path inside the pack -> text.
  void usePack(const std::map<std::string, std::string>& files) {
    // The temporary stream closes at the end of its statement, so each text is on disk before
    // reloadLore reads the pack. A second call in one test overwrites files of the same path and
    // leaves others in place.
    for (const auto& [path, text] : files) {
      auto file = folder / "world_knowledge" / path;
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file) << text;
    }
    reloadLore();
  }

  // Puts the game at 12 o'clock on a day of June 2026. The month counts from zero, so 5 is June,
  // which is what the expiry date 2026-06-20 is compared with.
  static void clockAt(int day) {
    Snapshot s;
    s.MS = day;
    s.Clock = {12, 0, 3, day, 5, 2026};
    acceptSnapshot(s);
  }

  // The place text is lower case and names the city itself, so the city's record can be hit
  // without a word about it in the conversation.
  const Person inVice{"", "", "at domino park (little cuba, vice city), outdoors little cuba vice city domino park"};
  LoreHits last_;
};

TEST_F(LoreSelect, TheBuiltInPackGivesTheWorkedValues) {
  auto quiet = hits(inVice, "Hello there.");
  ASSERT_TRUE(quiet.contains("r_vice_city"));
  // The middle factor tells the two cases apart: 2 when the person merely stands there, giving
  // 2.4, and 5 when the text names the place, giving 6.
  EXPECT_DOUBLE_EQ(quiet["r_vice_city"].Score, 1.2 * 2 * 1);
  EXPECT_EQ(quiet["r_vice_city"].Fam, 100);
  auto named = hits(inVice, "What do you think of Vice City?");
  EXPECT_DOUBLE_EQ(named["r_vice_city"].Score, 1.2 * 5 * 1);
  EXPECT_EQ(last_.Hits.front().Entry->ID, "r_vice_city");

  // With no group, job or place, the text alone has to bring this record in.
  auto brand = hits({"", "", ""}, "A cold eCola, please.");
  ASSERT_TRUE(brand.contains("e_ecola"));
  EXPECT_NEAR(brand["e_ecola"].Score, 2.349, 1e-9);
  EXPECT_EQ(brand["e_ecola"].Fam, 80);

  // A biography prompt: the job pool of the person's region, which conversations never get.
  auto bio = hits(inVice, "", true);
  ASSERT_TRUE(bio.contains("o_vice_city"));
  EXPECT_NEAR(bio["o_vice_city"].Score, 1.6, 1e-9);
  EXPECT_FALSE(hits(inVice, "Any work around here?").contains("o_vice_city"));
}

TEST_F(LoreSelect, ShortKeywordsAreWholeWordsAndOrdinaryNamesNeedTheirCapitals) {
  struct Row {
    std::string text, id;
    bool hit;
  };
  // A short key such as fib matches in any case but needs a word boundary: the commas in "fib,fib"
  // end a word, the r of "fibre" does not. Albany and Roxy also need their capital, and the
  // apostrophe in "Roxy's" ends the name.
  for (const auto& r : std::vector<Row>{
           {"The FIB came by the shop.", "e_fib", true},
           {"They pulled fibre optic cable.", "e_fib", false},
           {"fib,fib", "e_fib", true},
           {"I drive an albany.", "e_albany", false},
           {"I drive an Albany.", "e_albany", true},
           {"My Albanyish car.", "e_albany", false},
           {"Have you heard Roxy's new song?", "e_roxy", true},
           {"have you heard roxy's new song?", "e_roxy", false},
       })
    EXPECT_EQ(hits({"", "", ""}, r.text).contains(r.id), r.hit) << r.text;
}

TEST_F(LoreSelect, ScopeAndCanonDecideWhoMayKnowARecord) {
  // The same question is asked twice and just the group differs, so the result can depend on
  // nothing but access.
  EXPECT_TRUE(hits({"AMBIENT_GANG_SALVA", "", ""}, "Which crew runs this block?").contains("f_kinds"));
  EXPECT_FALSE(hits({"COP", "", ""}, "Which crew runs this block?").contains("f_kinds"));
  // Unverified records need naming, even where the person stands.
  const Person atLake{"", "", "near the levee, outdoors lake leonida"};
  EXPECT_FALSE(hits(atLake, "Nice day.").contains("r_lake_leonida"));
  EXPECT_TRUE(hits(atLake, "Is Lake Leonida deep?").contains("r_lake_leonida"));
  // A professional record needs an occupation word in the job text: "dock" is found in "dock
  // worker local" but not in "cashier local". The text names the union in both calls, so naming
  // alone does not open the record.
  usePack({{"entities/institutions.json",
            R"([{"id": "union", "name": "Dockers Union", "description": "The dock workers' union",
                 "knowledgeScope": "professional", "relevantOccupations": ["dock"]}])"}});
  EXPECT_FALSE(hits({"", "cashier local", ""}, "the dockers union").contains("e_union"));
  EXPECT_TRUE(hits({"", "dock worker local", ""}, "the dockers union").contains("e_union"));
}

TEST_F(LoreSelect, FamiliarityFallsWithDistance) {
  // The entry below is a reference into this list, so the list has to stay alive as long as the
  // entry is used.
  LoreList list = loreList();
  const LoreEntry& auction =
      *std::find_if(list->begin(), list->end(), [](const LoreEntry& e) { return e.ID == "e_bayside_auto_auction"; });
  // The distances below are measured from this region. If the pack moved the record, the test
  // would stop here instead of failing on numbers that no longer mean anything.
  ASSERT_EQ(auction.Region, "Vice City");
  // Vice Beach shares Vice-Dale County with Vice City; Port Gellhorn lies in Leonard County.
  EXPECT_EQ(loreFamiliarity(auction, false, "Vice City"), 95);
  EXPECT_EQ(loreFamiliarity(auction, false, "Vice Beach"), 65);
  EXPECT_EQ(loreFamiliarity(auction, false, "Port Gellhorn"), 40);
  // An unknown region counts like another county, 40, and not as zero.
  EXPECT_EQ(loreFamiliarity(auction, false, ""), 40);
  // With the second argument true the value is 95 even in another county, so distance no longer
  // lowers it.
  EXPECT_EQ(loreFamiliarity(auction, true, "Port Gellhorn"), 95);
  // The same values again through the whole selection, where the region must first be worked out
  // from the place text.
  auto far = hits({"", "", "outdoors port gellhorn"}, "Ever been to the bayside auto auction?");
  EXPECT_EQ(far["e_bayside_auto_auction"].Fam, 40);
  EXPECT_EQ(hits({"", "", "outdoors vice beach"}, "the bayside auto auction")["e_bayside_auto_auction"].Fam, 65);
  EXPECT_EQ(loreRegionOf("somewhere in mount kalaga national park"), "Mount Kalaga");
  // Vice Beach comes first in the text, yet the answer is Vice City: the earliest mention does not
  // decide.
  EXPECT_EQ(loreRegionOf("vice beach, then vice city"), "Vice City");

  // The two records differ by one point around the lower limit: 7 is dropped although the text
  // names the club, 8 is kept with its value unchanged.
  usePack({{"entities/institutions.json",
            R"([{"id": "seven", "name": "Seven Club", "description": "Hardly known", "familiarity": {"state": 7}},
                {"id": "eight", "name": "Eight Club", "description": "Barely known", "familiarity": {"state": 8}}])"}});
  auto faint = hits({"", "", ""}, "the seven club and the eight club");
  EXPECT_FALSE(faint.contains("e_seven"));
  ASSERT_TRUE(faint.contains("e_eight"));
  EXPECT_EQ(faint["e_eight"].Fam, 8);
}

TEST_F(LoreSelect, AtMostTwoHitsOfOneGroupAndLiveRecordsExpire) {
  // Every section of the economy names "money": the file's introduction and sections form one group.
  auto money = hits({"", "", ""}, "money, jobs, work, rent, income");
  int economy = 0;
  // The comparison yields 0 or 1, so the sum counts the ids with this prefix.
  for (const auto& [id, hit] : money) economy += id.starts_with("g_economy");
  EXPECT_EQ(economy, 2);

  // Ids end in the record's position in the file, from 0. The first three records share the word
  // harbor and one group, so the third falls to the limit. The storm record is asked for with
  // words of its own, so the limit cannot hide it.
  usePack({{"dynamic/harbor_news.json",
            R"([{"summary": "The harbor bridge closes tonight"}, {"summary": "The harbor ferry is late"},
                {"summary": "The harbor market moves"},
                {"summary": "Storm season starts early", "expiresAt": "2026-06-20T12:00:00Z"}])"}});
  auto harbor = hits({"", "", ""}, "anything new at the harbor?");
  EXPECT_TRUE(harbor.contains("d_harbor_news_0"));
  EXPECT_TRUE(harbor.contains("d_harbor_news_1"));
  EXPECT_FALSE(harbor.contains("d_harbor_news_2"));

  // Before the first snapshot there is no game time and nothing has expired.
  EXPECT_TRUE(hits({"", "", ""}, "storm season").contains("d_harbor_news_3"));
  // The record ends at noon on 20 June: the 19th is before that moment and the 21st after it.
  clockAt(19);
  EXPECT_TRUE(hits({"", "", ""}, "storm season").contains("d_harbor_news_3"));
  clockAt(21);
  EXPECT_FALSE(hits({"", "", ""}, "storm season").contains("d_harbor_news_3"));
}

TEST_F(LoreSelect, NothingWhenTheSettingIsOff) {
  updateConfig([](Config& c) { c.LoreEnabled = false; });
  // Place and text would both give hits here, and the next call asks for a biography, so the
  // setting must stop both ways in.
  EXPECT_TRUE(hits(inVice, "Vice City, money, the FIB").empty());
  EXPECT_TRUE(hits(inVice, "", true).empty());
}

}  // namespace
}  // namespace corvane::memory::test
