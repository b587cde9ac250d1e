// Persistent characters through the real store, the real chain counter and the real game link.
#include <gtest/gtest.h>

#include "program/base/background.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/npcs/persistent.h"
#include "program/npcs/statustags.h"
#include "tests/program/npcs/people_fixture.h"

namespace corvane::npcs {
namespace {

using namespace std::chrono_literals;

// Turns people from snapshots into numbered persistent characters and checks what follows from it
// in the store, in the chain's counter and in the commands sent down the pipe. Most tests feed a
// snapshot, call the store, then compare records and the exact command lines, with the test itself
// answering as the plug-in where the store asks something. Calling sent() before the step under
// test throws away earlier commands, so the next call returns that step's commands alone. Table
// tests reset the store for each case, because records and numbers would otherwise carry over.
class Persistent : public test::PeopleTest {};

TEST_F(Persistent, APasserByGetsTheNextNumberAndIsRekeyedEverywhere) {
  std::string a = test::entity(1), friendOf = test::entity(2);
  snapshot({{.id = a, .x = 3, .y = 4, .mk = "000000643ab47d"}, {.id = friendOf, .x = 50}});
  // Another person knows a's number and has a nickname for them; a mod tagged them.
  withNPC(friendOf, [&](NPC& npc) {
    // At this point a's key is still its entity id, so the friend's number list and nickname map
    // hold the old key that the move has to replace.
    npc.Numbers = {a};
    npc.Nicknames[a] = Nick{.Name = "Shorty", .Who = "A", .Reason = "", .Since = timeNow()};
  });
  setStatusTag(a, "mod", "carrying a package", 0ms);
  std::vector<std::pair<std::string, std::string>> moves;
  auto listening =
      persistPoints().rekeyed.connect([&](const std::string& o, const std::string& n) { moves.emplace_back(o, n); });
  (void)sent();

  auto cvid = persistNPC(a, "has been following Jason");
  ASSERT_TRUE(cvid) << cvid.error().message;
  EXPECT_EQ(*cvid, "cv-0001");
  // The counter holds the next number to hand out: it starts at 1, so giving out cv-0001 leaves it
  // at 2.
  EXPECT_EQ(chainState().Next, 2);
  NPC kept = npcSnapshot(a);
  EXPECT_EQ(kept.Key, "cv:cv-0001");
  EXPECT_TRUE(kept.Persistent);
  EXPECT_EQ(kept.PersistReason, "has been following Jason");
  EXPECT_EQ(kept.ModelKey, "000000643ab47d");
  EXPECT_EQ(kept.LastPos[0], 3);
  EXPECT_EQ(kept.GameLabel, "Local");
  EXPECT_EQ(npcKeyFor(a), "cv:cv-0001") << "the entity id leads to the new key";
  EXPECT_EQ(moves, (std::vector<std::pair<std::string, std::string>>{{a, "cv:cv-0001"}}));
  NPC other = npcSnapshot(friendOf);
  EXPECT_EQ(other.Numbers, std::vector<std::string>{"cv:cv-0001"});
  EXPECT_TRUE(other.Nicknames.contains("cv:cv-0001"));
  EXPECT_FALSE(other.Nicknames.contains(a));
  EXPECT_EQ(statusTagOf("cv:cv-0001"), "carrying a package");
  // One command only, and it names the ped by its entity id, not by the new cv key, since that id
  // is what the game knows. The last field is empty, which leaves the trailing tab.
  EXPECT_EQ(sent(), std::vector<std::string>{"ACT\tkeep\t" + a + "\t" + std::string(kPlayerEntity) + "\t"});

  // Already persistent: the same number, nothing changed, by any of its names.
  for (std::string who : {a, std::string("cv:cv-0001"), kept.UUID}) {
    // The entity id, the new key and the UUID all have to resolve to the same record. A name that
    // missed would fail here or use up a second number.
    auto again = persistNPC(who, "another reason");
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, "cv-0001");
  }
  // The first reason stays; "another reason" from the repeated calls must not overwrite it.
  EXPECT_EQ(npcSnapshot(a).PersistReason, "has been following Jason");
  EXPECT_EQ(chainState().Next, 2);
  EXPECT_EQ(moves.size(), 1u);
}

TEST_F(Persistent, NumbersCountOnAcrossTheChainAndWidenPastFourDigits) {
  snapshot({{.id = test::entity(1)}, {.id = test::entity(2)}});
  ASSERT_EQ(*persistNPC(test::entity(1), "r"), "cv-0001");
  // Moves the counter on so that the next number is 10000. Four digits are a minimum width filled
  // with zeros, not a limit, so the result is cv-10000 and nothing is cut off.
  keepChainNumberAbove(9999);
  EXPECT_EQ(*persistNPC(test::entity(2), "r"), "cv-10000");
}

TEST_F(Persistent, ProtectedAndUnknownPeopleAreRefusedByAnyName) {
  std::string guarded = test::entity(3);
  snapshot({{.id = guarded, .prot = true}});
  std::string uuid = npcSnapshot(guarded).UUID;
  // An empty UUID would turn the second round of the loop into a test of an unknown name instead
  // of a protected person.
  ASSERT_FALSE(uuid.empty());
  for (std::string who : {guarded, uuid}) {
    auto refused = persistNPC(who, "r");
    ASSERT_FALSE(refused) << who;
    EXPECT_EQ(refused.error().message, kProtectedError) << who;
  }
  EXPECT_TRUE(npcSnapshot(guarded).CVID.empty());
  // A refusal must not use up a number, so the counter still stands at its start.
  EXPECT_EQ(chainState().Next, 1);
  auto unknown = persistNPC("nobody-at-all", "r");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, kNoSuchNPC);
}

TEST_F(Persistent, StoryCharactersKeepTheirKey) {
  std::string story = test::entity(4);
  // A pc other than zero gives the record a key that starts with "pc:". Persisting such a person
  // succeeds, but the key stays, so listeners to rekeyed hear nothing.
  snapshot({{.id = story, .pc = 0x1234}});
  std::string key = npcKeyFor(story);
  ASSERT_TRUE(key.starts_with("pc:")) << key;
  std::vector<std::string> moves;
  auto listening =
      persistPoints().rekeyed.connect([&](const std::string& o, const std::string&) { moves.push_back(o); });
  ASSERT_TRUE(persistNPC(story, "r"));
  EXPECT_EQ(npcKeyFor(story), key);
  EXPECT_TRUE(moves.empty()) << "nothing to move";
}

TEST_F(Persistent, KeepingOneReleasesTheLeastRecentlySeenBeyondTheBound) {
  updateConfig([](Config& c) { c.KeepAliveMax = 2; });
  std::string keep = std::string(kPlayerEntity);
  // Four spawned persistent people against a bound of 2 leave two too many, and the oldest two are
  // 1 and 2. A follower or the person just kept is passed over without a substitute: with 1
  // following, only 2 is released and 3 stays, although three people then remain.
  struct Case {
    const char* name;
    int kept;
    int following;  // 0: nobody
    std::vector<int> released;
  } cases[] = {
      {"the two oldest go", 4, 0, {1, 2}},
      {"a follower stays", 4, 1, {2}},
      {"the one just kept stays", 1, 0, {2}},
  };
  for (const auto& c : cases) {
    test::resetStore();
    for (int n = 1; n <= 4; ++n) {
      // Each person is seen one second later than the one before, which fixes the order of
      // release: 1 is the oldest and 4 the newest.
      observePeople(std::vector<PedFacts>{test::person(test::entity(n))},
                    Time(clock().now() + std::chrono::seconds(n)));
      withNPC(test::entity(n), [&](NPC& npc) {
        npc.CVID = "cv-000" + std::to_string(n);
        npc.Following = n == c.following;
      });
    }
    // A despawned one does not count.
    observePeople(std::vector<PedFacts>{test::person(test::entity(9))}, timeNow());
    // Person 9 is seen before the other four, so if despawned people counted, this one would be
    // the first to be released and the excess would be three.
    withNPC(test::entity(9), [](NPC& npc) {
      npc.CVID = "cv-0009";
      npc.Despawned = true;
    });
    (void)sent();
    keepAlive(test::entity(c.kept));
    // The order matters in the comparison: the keep command comes first, then the releases from
    // the oldest on.
    std::vector<std::string> expected{"ACT\tkeep\t" + test::entity(c.kept) + "\t" + keep + "\t"};
    for (int n : c.released) expected.push_back("ACT\trelease\t" + test::entity(n) + "\t" + keep + "\t");
    EXPECT_EQ(sent(), expected) << c.name;
  }
}

// Among hundreds of passers-by and despawned persistent people, the bound counts the spawned
// persistent ones alone and releases the oldest of them.
TEST_F(Persistent, TheBoundCountsTheSpawnedPersistentPeopleAmongMany) {
  updateConfig([](Config& c) { c.KeepAliveMax = 3; });
  const std::string keep = std::string(kPlayerEntity);
  std::vector<PedFacts> crowd;
  for (int n = 1; n <= 400; ++n) crowd.push_back(test::person(test::entity(n)));
  observePeople(crowd, timeNow());
  // Every 40th is persistent and spawned, seen later the higher its number; every 40th from 20 on is
  // persistent and despawned, seen before all of them.
  for (int n = 1; n <= 400; ++n) {
    if (n % 20 != 0) continue;
    withNPC(test::entity(n), [&](NPC& npc) {
      npc.CVID = "cv-" + std::to_string(n);
      npc.Despawned = n % 40 != 0;
      // The negative offset makes the despawned people the oldest of all, from 20 seconds back for
      // number 20 to 380 for number 380. A bound that counted them by mistake would pick them
      // first, and the expected list would not match.
      npc.LastSeen = Time(clock().now() + std::chrono::seconds(npc.Despawned ? -n : n));
      npc.Following = n == 80;
    });
  }
  (void)sent();
  keepAlive(test::entity(120));
  std::vector<std::string> expected{"ACT\tkeep\t" + test::entity(120) + "\t" + keep + "\t"};
  // Ten spawned, three kept: the seven oldest go but the follower (80) and the one just kept (120).
  for (int n : {40, 160, 200, 240, 280}) expected.push_back("ACT\trelease\t" + test::entity(n) + "\t" + keep + "\t");
  EXPECT_EQ(sent(), expected);
}

TEST_F(Persistent, LinkingMovesTheRecordAndDropsThePasserByThatHadThePed) {
  snapshot({{.id = test::entity(1)}, {.id = test::entity(2)}});
  ASSERT_TRUE(persistNPC(test::entity(1), "r"));
  // The person with number cv-0001 gets the second ped as a new body. That ped already had a
  // passer-by record of its own, which has to give way, or two records would claim one entity id.
  linkEntity("cv:cv-0001", test::entity(2));
  EXPECT_EQ(npcKeyFor(test::entity(2)), "cv:cv-0001");
  EXPECT_TRUE(npcKeyFor(test::entity(1)).empty()) << "the old ped no longer leads to the person";
  // The maps are read directly here, so the test holds the store's mutex itself while it looks at
  // them.
  std::lock_guard lock(storeMutex());
  EXPECT_EQ(storeMaps().records.size(), 1u) << "the passer-by record of the new ped is gone";
}

TEST_F(Persistent, TheRelationRuleFollowsTheSettings) {
  struct Case {
    const char* name;
    bool friends, contacts;
    bool otherIsPlayer;
    RelationFacts relation;
    bool persisted;
  } cases[] = {
      {"a friend of the player", true, true, true, {"friend", 12, 10}, true},
      {"friends switched off", false, true, true, {"friend", 12, 10}, false},
      {"only an acquaintance", true, true, true, {"acquaintance", 4, 10}, false},
      {"knows a persistent one, exactly twice acquaintance", true, true, false, {"acquaintance", 6, 0}, true},
      {"knows one, but dislikes them", true, true, false, {"acquaintance", 6, -1}, false},
      {"knows one, contacts switched off", true, false, false, {"friend", 20, 20}, false},
  };
  for (const auto& c : cases) {
    test::resetStore();
    updateConfig([&](Config& config) {
      config.PersistFriends = c.friends;
      config.PersistFriendsOfContacts = c.contacts;
      // With this at 3, the fourth case has a middle value of 6, exactly twice the setting, and
      // that is enough for someone who knows a persistent person. The fifth has the same 6 but a
      // last value of -1, and is turned down.
      config.AcquaintanceAt = 3;
    });
    snapshot({{.id = test::entity(1)}, {.id = test::entity(2)}});
    std::string other = "player";
    if (!c.otherIsPlayer) {
      ASSERT_TRUE(persistNPC(test::entity(2), "r"));
      // Read after persistNPC, because persisting changes the key; the entity id used before is no
      // longer the key of the record.
      other = npcKeyFor(test::entity(2));
    }
    considerPersistence(test::entity(1), other, c.relation);
    if (c.persisted) {
      EXPECT_TRUE(corvane::test::waitUntil([] { return isPersisted(test::entity(1)); })) << c.name;
      NPC npc = npcSnapshot(test::entity(1));
      // The reason's first word tells which rule applied: "became" for a relation with the player,
      // "knows" for one with a persistent person.
      EXPECT_TRUE(npc.PersistReason.starts_with(c.otherIsPlayer ? "became " : "knows ")) << c.name << npc.PersistReason;
    } else {
      // The decision is carried out in the background, so a check made at once could pass just
      // because the work had not run yet. Waiting until nothing runs makes the negative result
      // mean something.
      EXPECT_TRUE(corvane::test::waitUntil([] { return backgroundRunning() == 0; }));
      EXPECT_FALSE(isPersisted(test::entity(1))) << c.name;
    }
  }
}

TEST_F(Persistent, TheWatchMarksOnlyThoseTheGameSaysAreGone) {
  // An answer whose exists is the text "perhaps" counts as gone, just like false. Silence is
  // different: without an answer the person stays as they were.
  struct Case {
    const char* name;
    std::string reply;  // empty: no answer
    bool despawned;
  } cases[] = {
      {"gone", R"("exists":false)", true},
      {"still there", R"("exists":true,"mk":"0000abcd")", false},
      {"unreadable", R"("exists":"perhaps")", true},
      {"no answer", "", false},
  };
  for (const auto& c : cases) {
    test::resetStore();
    snapshot({{.id = test::entity(1)}});
    ASSERT_TRUE(persistNPC(test::entity(1), "r"));
    // The watch asks only about people who are missing from the picture, so without this empty
    // snapshot no EXISTS command would come.
    snapshot({});  // the person left the picture
    (void)sent();
    // The watch blocks until its question is answered or times out, so it needs a thread of its
    // own while the test plays the plug-in. If an assertion returns early, the jthread's
    // destructor requests a stop and joins.
    std::jthread watch([](std::stop_token stop) { watchPersonasOnce(stop); });
    std::string line = awaitCommand("EXISTS");
    ASSERT_EQ(line, "EXISTS\t" + requestOf(line) + "\t" + test::entity(1)) << c.name;
    if (!c.reply.empty()) answer("exists", requestOf(line), c.reply);
    else {
      // The clock may move only once the watch is waiting on it. Moved earlier, the four seconds
      // would be over before the wait began, and the watch would then wait for time that never
      // passes.
      ASSERT_TRUE(corvane::test::waitUntil([&] { return test::testClock().parked(watch.get_id()); }));
      test::testClock().advance(std::chrono::seconds(4));
    }
    // Joining first ensures the watch has dealt with the answer, or with the lack of one, before
    // the record is read.
    watch.join();
    EXPECT_EQ(npcSnapshot(test::entity(1)).Despawned, c.despawned) << c.name;
  }
}

// Among passers-by, the watch asks about exactly the persistent people who are neither in the picture,
// dead nor already marked gone, by number, and marks only those the game says are gone.
TEST_F(Persistent, TheWatchAsksAboutEveryMissingPersistentPersonAndNobodyElse) {
  // The first person to be numbered has entity 3 and the second entity 1, so asking in the order
  // of numbers can be told apart from asking in the order of entity ids.
  const std::string first = test::entity(3), second = test::entity(1), here = test::entity(2), dead = test::entity(4),
                    gone = test::entity(5), passerBy = test::entity(6), passerByHere = test::entity(7);
  snapshot({{.id = first},
            {.id = second},
            {.id = here},
            {.id = dead},
            {.id = gone},
            {.id = passerBy},
            {.id = passerByHere}});
  std::vector<std::string> numbers;
  for (const std::string& who : {first, second, here, dead, gone}) {
    auto cvid = persistNPC(who, "r");
    ASSERT_TRUE(cvid) << cvid.error().message;
    numbers.push_back(*cvid);
  }
  ASSERT_TRUE(corvane::test::waitUntil([] { return backgroundRunning() == 0; }));
  // The dead, the gone and the passer-by are all absent from the next snapshot, so only their
  // state, or their lack of a number, keeps the watch from asking about them.
  withNPC(dead, [](NPC& npc) { npc.Deceased = true; });
  snapshot({{.id = here}, {.id = passerByHere}});
  withNPC(gone, [](NPC& npc) { npc.Despawned = true; });

  auto cvids = [](const std::vector<NPC>& people) {
    std::vector<std::string> out;
    for (const NPC& npc : people) out.push_back(npc.CVID);
    return out;
  };
  // personas() leaves out the dead person, numbers[3], but still lists the despawned one,
  // numbers[4].
  EXPECT_EQ(cvids(personas()), (std::vector<std::string>{numbers[0], numbers[1], numbers[2], numbers[4]}));
  EXPECT_EQ(cvids(personasAll()), numbers) << "the dead are still numbered";

  (void)sent();
  std::jthread watch([](std::stop_token stop) {
    watchPersonasOnce(stop);
    // Sent from the same thread after the watch returns, so it follows the last question. The loop
    // below ends on it and needs no guess at how many questions will come.
    sendCmd({"MARK", "watched"});
  });
  std::vector<std::string> asked;
  while (auto line = client.nextLine(std::chrono::seconds(30))) {
    if (*line == "MARK\twatched") break;
    if (!line->starts_with("EXISTS\t")) continue;
    // The entity id is the last field of the command, so it is whatever follows the last tab.
    asked.push_back(line->substr(line->rfind('\t') + 1));
    answer("exists", requestOf(*line), R"("exists":false)");
  }
  watch.join();
  EXPECT_EQ(asked, (std::vector<std::string>{first, second}));
  for (const auto& [who, despawned] :
       {std::pair{first, true}, std::pair{second, true}, std::pair{here, false}, std::pair{dead, false},
        std::pair{passerBy, false}, std::pair{passerByHere, false}})
    EXPECT_EQ(npcSnapshot(who).Despawned, despawned) << who;
}

}  // namespace
}  // namespace corvane::npcs
