#include "program/npcs/npcfile.h"

#include "program/chains/chains.h"
#include "program/npcs/npcstore.h"
#include "tests/program/npcs/npc_fixture.h"
#include "tests/support/wait.h"

namespace corvane::npcs {
namespace {

using namespace std::chrono_literals;
using test::entity;

class NPCFileTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    loadChain();
  }
  void put(NPC n) {
    std::lock_guard lock(storeMutex());
    if (!n.ID.empty()) storeMaps().ids[n.ID] = n.Key;
    std::string key = n.Key;
    storeMaps().records[key] = std::make_shared<NPC>(std::move(n));
  }
  Json fileJson() { return Json::parse(corvane::test::readFile(npcStorePath())); }
};

NPC full(std::string key) {
  NPC n;
  n.Key = key;
  n.ID = key;
  n.Name = "Luis Reyes";
  n.First = "Luis";
  n.Last = "Reyes";
  n.Age = 33;
  n.Traits = {"chatty"};
  n.Model = -1234567;
  n.LastSeen = timeNow();
  n.FirstSeen = timeNow();
  n.History = {{timeNow(), "Luis", "hey"}};
  n.Memories = {"Mar 7 09:05: met the player"};
  n.Bio.emplace();
  n.Bio->Summary = "a line cook";
  n.Bio->Address = Json{{"text", "12 Ocean Dr"}};
  n.Bio->Generated = timeNow();
  n.Meta["mod.score"] = 3;
  n.TraitVals["warmth"] = 7;
  n.Nicknames["pc:072B3FF4"] = Nick{"J", "Luis", "short", timeNow()};
  n.KeepAfterDeath = false;
  n.WorkSpot = {1.5, -2.25};
  n.Appearance.Description = "tall";
  n.Car = Json{{"model", "BANSHEE"}};
  ensureIdentity(n);
  return n;
}

TEST_F(NPCFileTest, RoundTripKeepsEveryField) {
  NPC n = full(entity(1));
  put(n);
  saveNPCStore();
  Json first = fileJson();
  test::resetStore();
  loadNPCStore();
  NPC back = npcSnapshot(entity(1));
  EXPECT_EQ(toJson(back), toJson(n));
  saveNPCStore();
  EXPECT_EQ(fileJson(), first);
}

TEST_F(NPCFileTest, FileFormat) {
  NPC n;
  n.Key = "pc:072B3FF4";
  n.Persistent = true;
  put(n);
  NPC m = full(entity(2));
  m.Traits.clear();
  m.Items.clear();
  put(m);
  saveNPCStore();
  std::string text = corvane::test::readFile(npcStorePath());
  EXPECT_EQ(text.find('\n'), std::string::npos);  // compact
  Json j = Json::parse(text);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j.begin().key(), entity(2));  // ascending byte order: digits-and-letters before "pc:"
  const Json& pc = j["pc:072B3FF4"];
  EXPECT_EQ(pc["first_seen"], "0001-01-01T00:00:00Z");  // times always written
  EXPECT_TRUE(pc["traits"].is_null());                   // never-filled lists are null
  EXPECT_TRUE(pc.contains("appearance"));
  EXPECT_TRUE(pc.contains("work_spot"));
  EXPECT_TRUE(pc.contains("last_pos"));
  EXPECT_FALSE(pc.contains("first"));  // empty omitted fields are left out
  EXPECT_FALSE(pc.contains("bio"));
  EXPECT_FALSE(pc.contains("detour_until"));
  EXPECT_TRUE(pc.contains("persistent"));
  EXPECT_EQ(j[entity(2)]["persist_after_death"], false);  // an optional set to false is kept
}

TEST_F(NPCFileTest, PassersByOlderThanTwoHoursAreDropped) {
  auto now = test::testClock().now();
  NPC fresh = full(entity(3));
  fresh.LastSeen = Time(now - 7199s);
  NPC stale = full(entity(4));
  stale.LastSeen = Time(now - 7200s);
  NPC never = full(entity(5));
  never.LastSeen = Time{};
  NPC keptForever = full("cv:cv-0003");
  keptForever.ID = entity(6);
  keptForever.Persistent = true;
  keptForever.CVID = "cv-0003";
  keptForever.LastSeen = Time{};
  for (auto* n : {&fresh, &stale, &never, &keptForever}) put(*n);
  saveNPCStore();
  Json j = fileJson();
  EXPECT_TRUE(j.contains(entity(3)));
  EXPECT_FALSE(j.contains(entity(4)));
  EXPECT_FALSE(j.contains(entity(5)));
  EXPECT_TRUE(j.contains("cv:cv-0003"));
  // Gone from memory too, and from the id map.
  EXPECT_EQ(test::recordCount(), 2u);
  std::lock_guard lock(storeMutex());
  EXPECT_FALSE(storeMaps().ids.contains(entity(4)));
  EXPECT_TRUE(storeMaps().ids.contains(entity(3)));
}

TEST_F(NPCFileTest, LoadFixUps) {
  NPC persistent = full("cv:cv-0007");
  persistent.ID = entity(7);
  persistent.Persistent = true;
  persistent.CVID = "cv-0007";
  NPC noKey = full(entity(8));
  NPC otherKey = full("key-inside");
  NPC unsplit;
  unsplit.Key = entity(9);
  unsplit.Name = "Ana Maria Cruz";
  unsplit.Persistent = true;
  Json doc = Json::object();
  doc["cv:cv-0007"] = npcToJson(persistent);
  Json nk = npcToJson(noKey);
  nk.erase("key");
  doc[entity(8)] = nk;
  doc["member-name"] = npcToJson(otherKey);
  doc[entity(9)] = npcToJson(unsplit);
  doc["not-a-record"] = 5;
  std::filesystem::create_directories(npcStorePath().parent_path());
  corvane::test::writeFile(npcStorePath(), doc.dump());
  loadNPCStore();
  NPC p = npcSnapshot("cv:cv-0007");
  EXPECT_EQ(p.ID, "");
  EXPECT_TRUE(p.Despawned);
  EXPECT_EQ(npcKeyFor(entity(7)), "");  // no id-map entry for a despawned character
  EXPECT_EQ(npcSnapshot(entity(8)).Key, entity(8));
  EXPECT_EQ(npcKeyFor("key-inside"), "key-inside");
  EXPECT_EQ(npcKeyFor("member-name"), "");
  NPC u = npcSnapshot(entity(9));
  EXPECT_EQ(u.First, "Ana");
  EXPECT_EQ(u.Last, "Cruz");
  EXPECT_EQ(u.Name, "Ana Maria Cruz");
  EXPECT_EQ(npcSnapshot(entity(8)).First, "Luis");  // a first name is not re-split
  // The chain never hands out a number already used in this store.
  EXPECT_GE(chainState().Next, 8);
}

TEST_F(NPCFileTest, AnUndecodableFileIsKeptAsideAndNotOverwritten) {
  std::filesystem::create_directories(npcStorePath().parent_path());
  corvane::test::writeFile(npcStorePath(), "{\"cv:cv-0001\": {\"name\": \"Rosa\"");  // cut short
  loadNPCStore();
  EXPECT_EQ(test::recordCount(), 0u);
  auto aside = npcStorePath().parent_path() / "npcs.bad.json";
  EXPECT_EQ(corvane::test::readFile(aside), "{\"cv:cv-0001\": {\"name\": \"Rosa\"");
  saveNPCStore();
  EXPECT_EQ(corvane::test::readFile(aside), "{\"cv:cv-0001\": {\"name\": \"Rosa\"");
  EXPECT_EQ(fileJson(), Json::object());
}

TEST_F(NPCFileTest, TheSaverWritesEveryMinuteAndStartsOnce) {
  loadNPCStore();
  loadNPCStore();  // a second load starts no second saver
  NPC n = full("cv:cv-0009");
  n.Persistent = true;
  put(n);
  std::filesystem::remove(npcStorePath());
  ASSERT_TRUE(corvane::test::waitUntil([] { return test::testClock().sleepers() >= 1; }));
  test::testClock().advance(kSaveEvery);
  EXPECT_TRUE(corvane::test::waitUntil([&] { return std::filesystem::exists(npcStorePath()); }));
  EXPECT_TRUE(fileJson().contains("cv:cv-0009"));
}

TEST(FileNameForKey, KeysNeverBecomePaths) {
  EXPECT_EQ(fileNameForKey("cv:cv-0007"), "cv_cv-0007");
  EXPECT_EQ(fileNameForKey("../../etc/passwd"), ".._.._etc_passwd");
  EXPECT_EQ(fileNameForKey(".."), "_..");
  EXPECT_EQ(fileNameForKey(""), "_");
  EXPECT_EQ(fileNameForKey("a\\b/c"), "a_b_c");
}

}  // namespace
}  // namespace corvane::npcs
