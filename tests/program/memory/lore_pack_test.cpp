// Reading a world-knowledge pack: a fixture pack against its golden record list, the built-in pack's
// layout, and the store that loads a pack at its first use, from the program folder when it has one.
#include "program/memory/lore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "program/base/log.h"
#include "tests/program/memory/memory_fixture.h"
#include "tests/support/build_paths.h"

namespace corvane::memory::test {
namespace {

const std::filesystem::path kFixturePack = corvane::test::testsRoot() / "program/memory/fixtures/lore_pack";

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ",") + i;
  return out;
}

// One record per line, every field.
std::string describe(const std::vector<LoreEntry>& records) {
  std::ostringstream out;
  for (const auto& e : records) {
    out << e.ID << " | " << e.Title << " | " << e.Category << " | " << e.Content << " | k:" << joined(e.Keywords)
        << " | p:" << joined(e.Places) << " | o:" << joined(e.Occupations) << " | g:" << joined(e.Groups) << " | "
        << e.Scope << " | " << e.Canon << " | " << e.Region << " | " << e.Importance << " | fam:";
    for (const auto& [k, v] : e.Fam) out << k << "=" << v << ";";
    out << " | " << (e.BiosOnly ? "bios" : "-") << " | "
        << (e.Expires == npcs::GameTime{} ? std::string("-") : std::to_string(e.Expires.time_since_epoch().count()))
        << "\n";
  }
  return out.str();
}

TEST(LorePack, TheFixturePackGivesItsGoldenRecords) {
  LorePack pack = readLorePack(folderLoreFiles(kFixturePack));
  std::ifstream golden(kFixturePack.parent_path() / "lore_pack.golden");
  std::stringstream expected;
  expected << golden.rdbuf();
  EXPECT_EQ(describe(pack.Records), expected.str());
  std::map<std::string, std::string, std::less<>> counties{{"harbor town", "Palm County"},
                                                           {"sawgrass flats", "Palm County"}};
  EXPECT_EQ(pack.Counties, counties);
}

class BuiltinPack : public MemoryTest {};

TEST_F(BuiltinPack, HoldsTheRecordsOfEveryPartOfItsLayout) {
  LoreList list = loreList();
  std::map<std::string, int> byPrefix;
  std::set<std::string> ids;
  for (const auto& e : *list) {
    ids.insert(e.ID);
    ++byPrefix[e.ID.substr(0, e.ID.find('_') + 1)];
    EXPECT_LE(e.Content.size(), 520u) << e.ID;
    EXPECT_FALSE(e.Content.empty()) << e.ID;
    EXPECT_NE(e.Scope, "private") << e.ID;
  }
  EXPECT_EQ(ids.size(), list->size()) << "ids are unique";
  EXPECT_TRUE(std::is_sorted(list->begin(), list->end(), [](const auto& a, const auto& b) { return a.ID < b.ID; }));
  EXPECT_EQ(byPrefix["county_"], 5);
  EXPECT_EQ(byPrefix["r_"], 8);
  EXPECT_EQ(byPrefix["p_"], 9);  // six places of Vice City, three of the Keys
  EXPECT_EQ(byPrefix["o_"], 7);
  EXPECT_EQ(byPrefix["d_"], 0);  // the live lists ship empty
  // 6 businesses, 42 brands, 11 institutions (one is too thin), 29 car makers, 4 public figures (6 are private).
  EXPECT_EQ(byPrefix["e_"], 6 + 42 + 11 + 29 + 4);
  EXPECT_EQ(byPrefix["f_"], 2);
  for (const char* id : {"g_world_context", "g_world_context_1", "g_world_context_2", "g_culture_and_society_4",
                         "g_economy_1", "g_government_and_law_0", "g_united_states_1", "r_vice_city",
                         "r_mount_kalaga_national_park", "p_vice_city_international_airport_vcia", "e_vcpd", "f_kinds",
                         "f_ambrosia", "o_vice_city", "county_vice_dale_county"})
    EXPECT_TRUE(ids.contains(id)) << id;
  // Setting, Continuity and Speech sections give no records; the global files that are not read neither.
  for (const char* id : {"g_world_context_0", "g_world_context_3", "g_culture_and_society_3", "g_geography"})
    EXPECT_FALSE(ids.contains(id)) << id;
  // No line of the built-in pack is lost to the meta phrases: every paragraph reaches its record.
  auto find = [&](std::string_view id) {
    return *std::find_if(list->begin(), list->end(), [&](const LoreEntry& e) { return e.ID == id; });
  };
  EXPECT_EQ(find("r_lake_leonida").Canon, "unverified");
  EXPECT_EQ(find("r_vice_city").Canon, "official_material");
  EXPECT_TRUE(find("r_vice_city").Content.starts_with("Vice City: Vice City is the biggest city in Leonida"));
  EXPECT_TRUE(find("r_vice_city").Content.find("Locals talk about: rent going up every year") != std::string::npos);
  EXPECT_EQ(find("county_kelly_county").Content, "Kelly County takes in Leonida Keys, Key Lento, Hamlet, Capri.");
  EXPECT_EQ(find("e_vcpd").Keywords.front(), "vice city police department");
  EXPECT_EQ(find("e_vcpd").Keywords[1], "vcpd");
  EXPECT_TRUE(find("g_economy_1").Content.find("Getting by: under $30,000, cashiers") != std::string::npos);
  EXPECT_EQ(loreCounty("little cuba"), "Vice-Dale County");
  EXPECT_EQ(loreCounty("metropolitan region"), "");
}

TEST_F(BuiltinPack, LoadsAtItsFirstUseAndTheProgramFolderReplacesIt) {
  EXPECT_GT(loreList()->size(), 100u);
  EXPECT_EQ(loreStatusInfo()["source"], "built in");
  // The second use keeps the loaded list.
  LoreList first = loreList();
  EXPECT_EQ(loreList(), first);

  // A file named world_knowledge is no pack.
  { std::ofstream(folder / "world_knowledge") << "x"; }
  EXPECT_GT(reloadLore(), 100u);
  std::filesystem::remove(folder / "world_knowledge");

  std::filesystem::copy(kFixturePack, folder / "world_knowledge", std::filesystem::copy_options::recursive);
  EXPECT_EQ(reloadLore(), readLorePack(folderLoreFiles(kFixturePack)).Records.size());
  Json status = loreStatusInfo();
  EXPECT_EQ(status["source"], (folder / "world_knowledge").string());
  EXPECT_EQ(status["folder"], (folder / "world_knowledge").string());
  EXPECT_EQ(status["categories"]["Places"], 2);
  EXPECT_EQ(status["budget"], 1600);
  EXPECT_EQ(status["enabled"], true);
  // The list taken before the reload stays whole.
  EXPECT_GT(first->size(), 100u);
  EXPECT_EQ(loreCounty("harbor town"), "Palm County");

  // An empty pack loads again at every use.
  std::filesystem::remove_all(folder / "world_knowledge");
  std::filesystem::create_directory(folder / "world_knowledge");
  EXPECT_EQ(reloadLore(), 0u);
  EXPECT_TRUE(loreList()->empty());
  EXPECT_TRUE(loreList()->empty());
  int loads = 0;
  for (const auto& line : recentLog())
    if (line.find("world knowledge: 0 lore records (" + (folder / "world_knowledge").string() + ")") !=
        std::string::npos)
      ++loads;
  EXPECT_EQ(loads, 3);
}

}  // namespace
}  // namespace corvane::memory::test
