#include "program/config/config.h"
#include "program/npcs/npcstore.h"

#include <functional>

#include "program/link/snapshot.h"
#include "program/npcs/names.h"
#include "tests/program/npcs/npc_fixture.h"

namespace corvane::npcs {
namespace {

using test::entity;
using test::person;

class NPCStoreTest : public test::StoreTest {
 protected:
  void observe(std::vector<PedFacts> people) { observePeople(people, timeNow()); }

  // Stores a record as persistence would leave it.
  void addPersistent(const std::string& key, const std::string& id, const std::string& mk) {
    NPC n;
    n.Key = key;
    n.ID = id;
    n.Persistent = true;
    n.CVID = "cv-0001";
    n.ModelKey = mk;
    n.Name = "Rosa Delgado";
    n.Despawned = true;
    std::lock_guard lock(storeMutex());
    storeMaps().records[key] = std::make_shared<NPC>(n);
    if (!id.empty()) storeMaps().ids[id] = key;
  }

  // Publishes a snapshot through the snapshot handler (which also refreshes the store).
  void publishWorld(std::uint32_t playerPC, const std::vector<std::string>& pedIDs) {
    Json peds = Json::array();
    for (const auto& id : pedIDs) peds.push_back({{"id", id}, {"model", 77}, {"male", true}, {"human", false}});
    Json snap = {{"t", "snap"}, {"ms", 1}, {"player", {{"id", "player-entity"}, {"pc", playerPC}}}, {"peds", peds}};
    ASSERT_TRUE(acceptSnapshot(LineJson::parse(snap.dump())));
  }
};

// One person lookup for keys, entity ids and UUIDs; a stored key wins over an entity id of the same text.
TEST_F(NPCStoreTest, APersonIsFoundByKeyEntityIdOrUUID) {
  addPersistent("cv-rosa", entity(1), "");
  addPersistent(entity(2), entity(3), "");  // a key that reads like an entity id
  addPersistent("cv-dom", entity(2), "");   // whose text is also another person's entity id
  withNPC("cv-rosa", [](NPC& n) { n.UUID = "3f2b9c1e-0000-4000-8000-000000000001"; });
  struct Case {
    std::string lookup;
    std::string key;  // "" for nobody
  } cases[] = {
      {"cv-rosa", "cv-rosa"},
      {entity(1), "cv-rosa"},
      {"3f2b9c1e-0000-4000-8000-000000000001", "cv-rosa"},
      {entity(2), entity(2)},
      {entity(3), entity(2)},
      {"cv-dom", "cv-dom"},
      {"3f2b9c1e-0000-4000-8000-000000000002", ""},
      {"nobody", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto found = personaOrNPC(c.lookup);
    EXPECT_EQ(found ? found->Key : "", c.key) << c.lookup;
  }
}

TEST_F(NPCStoreTest, ObservingMakesAndRefreshesRecords) {
  auto p = person(entity(1));
  p.MK = "00000000ABCD0001";
  p.Pop = 4;
  p.Grp = joaat("COP");
  p.Follower = true;
  observe({p});
  NPC n = npcSnapshot(entity(1));
  EXPECT_EQ(n.Key, entity(1));
  EXPECT_EQ(n.ID, entity(1));
  EXPECT_FALSE(n.LastSeen.isZero());
  EXPECT_EQ(n.ModelKey, "00000000ABCD0001");
  EXPECT_EQ(n.PopType, 4);
  EXPECT_EQ(n.Group, "COP");
  EXPECT_TRUE(n.Police);
  EXPECT_TRUE(n.Following);
  EXPECT_FALSE(n.Guard);
  EXPECT_EQ(n.UUID.size(), 36u);
  // Following and guarding are overwritten by every snapshot.
  p.Follower = false;
  p.Guard = true;
  observe({p});
  n = npcSnapshot(entity(1));
  EXPECT_FALSE(n.Following);
  EXPECT_TRUE(n.Guard);
  EXPECT_EQ(test::recordCount(), 1u);
}

TEST_F(NPCStoreTest, AnimalsAndPeopleWithoutAnIdAreNotRecorded) {
  auto dog = person(entity(2));
  dog.Human = false;
  auto nobody = person("");  // an empty id would name the player
  observe({dog, nobody});
  EXPECT_EQ(test::recordCount(), 0u);
}

TEST_F(NPCStoreTest, AStrangerWithAnotherModelOrSexIsReplaced) {
  observe({person(entity(3), 100, true)});
  std::string firstUUID = npcSnapshot(entity(3)).UUID;
  observe({person(entity(3), 100, true)});
  EXPECT_EQ(npcSnapshot(entity(3)).UUID, firstUUID);
  observe({person(entity(3), 200, true)});
  std::string secondUUID = npcSnapshot(entity(3)).UUID;
  EXPECT_NE(secondUUID, firstUUID);
  observe({person(entity(3), 200, false)});
  EXPECT_NE(npcSnapshot(entity(3)).UUID, secondUUID);
}

TEST_F(NPCStoreTest, APersistentStoryCharacterKeepsItsRecord) {
  observe({person(entity(4), 100, true, 0, 0x1234)});
  std::string uuid = npcSnapshot("pc:00001234").UUID;
  observe({person(entity(4), 999, false, 0, 0x1234)});
  NPC n = npcSnapshot("pc:00001234");
  EXPECT_EQ(n.UUID, uuid);
  EXPECT_EQ(n.Model, 100);
}

TEST_F(NPCStoreTest, AnEntityIdKeepsLeadingToItsPersistentRecordWhileModelsAgree) {
  addPersistent("cv:cv-0001", entity(5), "00000000ABCD0001");
  auto p = person(entity(5));
  p.MK = "abcd0001";  // equal ignoring case and leading zeros
  p.X = 10;
  observe({p});
  NPC n = npcSnapshot(entity(5));
  EXPECT_EQ(n.Key, "cv:cv-0001");
  EXPECT_FALSE(n.Despawned);
  EXPECT_EQ(n.LastPos[0], 10);
  EXPECT_EQ(test::recordCount(), 1u);
  // The game hands the entity id to a person of another model: a record of its own, the old one stays.
  p.MK = "00000000FFFF0002";
  observe({p});
  EXPECT_EQ(npcKeyFor(entity(5)), entity(5));
  EXPECT_EQ(test::recordCount(), 2u);
  EXPECT_EQ(npcSnapshot("cv:cv-0001").Name, "Rosa Delgado");
}

TEST_F(NPCStoreTest, AnEntityIdMovingToAnotherKeyDropsAStrangersOldRecord) {
  observe({person(entity(6), 100)});
  ASSERT_EQ(test::recordCount(), 1u);
  // The same entity now shows a story character: the old stranger record is deleted.
  observe({person(entity(6), 100, true, 0, 0x4321)});
  EXPECT_EQ(npcKeyFor(entity(6)), "pc:00004321");
  EXPECT_EQ(test::recordCount(), 1u);
}

TEST_F(NPCStoreTest, LookupOrder) {
  observe({person(entity(7))});
  NPC n = npcSnapshot(entity(7));
  EXPECT_EQ(npcKeyFor(n.UUID), entity(7));  // by UUID
  EXPECT_EQ(npcKeyFor(std::string(36, 'x')), "");
  EXPECT_EQ(npcKeyFor("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"), "");  // UUID form that matches nothing
  // A 36-character key with four dashes that is not a UUID is still found as a key.
  std::string oddKey = "cv:----" + std::string(29, 'k');
  ASSERT_EQ(oddKey.size(), 36u);
  {
    std::lock_guard lock(storeMutex());
    auto r = std::make_shared<NPC>();
    r->Key = oddKey;
    storeMaps().records[oddKey] = r;
  }
  EXPECT_EQ(npcKeyFor(oddKey), oddKey);
}

TEST_F(NPCStoreTest, CopiesAndUnknownIds) {
  NPC unknown = npcSnapshot("nobody");
  EXPECT_EQ(unknown.ID, "nobody");
  EXPECT_EQ(unknown.Name, "someone");
  EXPECT_TRUE(unknown.Key.empty());
  EXPECT_FALSE(npcDeceased("nobody"));
  observe({person(entity(8))});
  NPC copy = npcSnapshot(entity(8));
  copy.History.push_back({});
  copy.Name = "changed";
  EXPECT_TRUE(npcSnapshot(entity(8)).History.empty());  // a copy never reaches the live record
  withNPC(entity(8), [](NPC& n) { n.Deceased = true; });
  EXPECT_TRUE(npcDeceased(entity(8)));
}

TEST_F(NPCStoreTest, AllNPCsNewestFirstAndNamedLookup) {
  observe({person(entity(9))});
  test::testClock().advance(std::chrono::seconds(1));
  observe({person(entity(10))});
  auto all = allNPCs();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].Key, entity(10));
  withNPC(entity(9), [](NPC& n) { n.Name = "Twin"; });
  withNPC(entity(10), [](NPC& n) { n.Name = "Twin"; });
  auto twins = npcsNamed("Twin");
  EXPECT_EQ(twins.size(), 2u);
  EXPECT_TRUE(npcsNamed("twin").empty());  // exact only
}

// The passes that look for a few people among many: only the ones asked for, newest first as allNPCs.
TEST_F(NPCStoreTest, PicksAndTheNewestMatchAmongManyPeople) {
  constexpr int kPeople = 300;
  std::vector<PedFacts> crowd;
  for (int n = 1; n <= kPeople; ++n) crowd.push_back(person(entity(n)));
  observe(crowd);
  // Every 50th follows, seen later the higher its number; every other one of them has a phone number.
  for (int n = 50; n <= kPeople; n += 50) {
    withNPC(entity(n), [&](NPC& r) {
      r.Following = true;
      r.LastSeen = Time(clock().now() + std::chrono::seconds(n));
      if (n % 100 == 50) r.Phone = "(305) 555-01" + std::to_string(n / 50);
    });
  }
  const auto followers = pickFromNPCs([](const NPC& r) { return r.Following ? std::optional(r.ID) : std::nullopt; });
  EXPECT_EQ(followers,
            (std::vector<std::string>{entity(300), entity(250), entity(200), entity(150), entity(100), entity(50)}));
  std::vector<std::string> inOrder;
  for (const NPC& r : allNPCs())
    if (r.Following) inOrder.push_back(r.ID);
  EXPECT_EQ(followers, inOrder);

  struct Case {
    const char* name;
    std::function<bool(const NPC&)> test;
    std::string found;  // "" for nobody
  } cases[] = {
      {"one of many by key", [](const NPC& r) { return r.Key == entity(123); }, entity(123)},
      {"the newest of several", [](const NPC& r) { return !r.Phone.empty(); }, entity(250)},
      {"the newest of all", [](const NPC&) { return true; }, entity(300)},
      {"nobody", [](const NPC& r) { return r.Key == "cv:nobody"; }, ""},
  };
  for (const auto& c : cases) {
    auto found = newestNPCWhere(c.test);
    EXPECT_EQ(found ? found->ID : "", c.found) << c.name;
    std::string first;
    for (const NPC& r : allNPCs())
      if (c.test(r)) {
        first = r.ID;
        break;
      }
    EXPECT_EQ(first, c.found) << c.name << ": as the first of allNPCs";
  }
}

TEST_F(NPCStoreTest, SameModel) {
  EXPECT_TRUE(sameModel("", "ABC"));
  EXPECT_TRUE(sameModel("000abc", "ABC"));
  EXPECT_FALSE(sameModel("ABD", "ABC"));
}

TEST_F(NPCStoreTest, NamesOfThePlayerAndOfPeopleInTheWorld) {
  publishWorld(0x072B3FF4, {entity(11)});
  for (const char* id : {"", "player", "00000000000000000000000000000000"}) EXPECT_EQ(npcName(id), "Jason") << id;
  updateConfig([](Config& c) { c.PlayerName = "   "; });  // blanks fall back
  EXPECT_EQ(playerName(), "Jason");
  updateConfig([](Config& c) { c.PlayerName = "  Vic "; });
  EXPECT_EQ(playerName(), "Vic");
  updateConfig([](Config& c) { c.PlayerName = ""; });
  publishWorld(0xD058819F, {entity(11)});
  EXPECT_EQ(playerName(), "Lucia");
  publishWorld(0, {entity(11)});
  EXPECT_EQ(playerName(), "the player");
  // A person of the current snapshot without a record (here not human, so the refresh skipped it) gets
  // one on the spot.
  EXPECT_EQ(test::recordCount(), 0u);
  std::string name = npcName(entity(11));
  EXPECT_NE(name, "someone");
  EXPECT_EQ(npcKeyFor(entity(11)), entity(11));
  EXPECT_EQ(npcName(entity(12)), "someone");
}

// Talk is urgent while the player shoots or fights, or while the person's ped fights, flees, shoots or
// is hostile; a ped id counts only while its ped is in the current snapshot.
TEST_F(NPCStoreTest, UrgentTalkAndThePedInTheWorld) {
  NPC rosa;
  rosa.ID = entity(21);
  EXPECT_FALSE(talkUrgent(entity(21))) << "no snapshot yet";
  EXPECT_EQ(pedIDInWorld(rosa), "") << "no snapshot yet";
  struct Case {
    const char* name;
    Json player;  // fields of the player besides its id
    Json ped;     // fields of the person's ped besides its id
    bool urgent;
  } cases[] = {
      {"calm", Json::object(), Json::object(), false},
      {"the player shoots", {{"shooting", true}}, Json::object(), true},
      {"the player fights", {{"combat", true}}, Json::object(), true},
      {"the person fights", Json::object(), {{"combat", true}}, true},
      {"the person flees", Json::object(), {{"flee", true}}, true},
      {"the person shoots", Json::object(), {{"shoot", true}}, true},
      {"the person is hostile", Json::object(), {{"rel", 4}}, true},
      {"the person is neutral", Json::object(), {{"rel", 3}}, false},
      {"the person is hostile at 5", Json::object(), {{"rel", 5}}, true},
      {"the game gave no relationship", Json::object(), {{"rel", 255}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json player = c.player, ped = c.ped;
    player["id"] = "player-entity";
    ped["id"] = entity(21);
    ped["human"] = true;
    Json snap = {{"t", "snap"}, {"ms", 1}, {"player", player}, {"peds", Json::array({ped})}};
    ASSERT_TRUE(acceptSnapshot(LineJson::parse(snap.dump())));
    EXPECT_EQ(talkUrgent(entity(21)), c.urgent);
    EXPECT_EQ(pedIDInWorld(rosa), entity(21));
  }
  publishWorld(0, {entity(22)});
  EXPECT_EQ(pedIDInWorld(rosa), "") << "the ped left the snapshot";
  EXPECT_FALSE(talkUrgent(entity(21)));
  EXPECT_FALSE(talkUrgent(""));
}

}  // namespace
}  // namespace corvane::npcs
