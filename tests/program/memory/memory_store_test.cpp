/*
 * Takes memories through their whole life: storing and refusing, trimming, fading, deleting,
 * saving, loading, re-embedding, and moving to another chain or key. Most tests store for one
 * known person and then compare the returned memory, the copies from memoriesOf, the table or the
 * file. Table, id counter and dirty flag are shared state under one mutex; a test that touches
 * them directly takes the lock itself and releases it before it saves. A successful save clears
 * the dirty flag and a failed one leaves it set. Two tests run python3 to check that the file
 * reads the same outside the program.
 */
#include "program/memory/memory_store.h"

#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/files.h"
#include "program/base/port.h"
#include "program/chains/chains.h"
#include "program/events/memory_port.h"
#include "program/memory/embeddings.h"
#include "program/memory/relations.h"
#include "program/npcs/persistent.h"
#include "tests/program/memory/memory_fixture.h"
#include "tests/support/wait.h"

namespace corvane::memory::test {
namespace {

using namespace std::chrono_literals;

// Adds one known person, so that memories stored under entity(1) get a name and a vector; an id
// without a person gets the name "someone".
class MemoryStoreTest : public MemoryTest {
 protected:
  void SetUp() override {
    // The base set-up creates the program that owns the stores and has to run before a person can
    // be added.
    MemoryTest::SetUp();
    addPerson({entity(1), "Rosa"});
  }
};

TEST_F(MemoryStoreTest, ImportanceIsBroughtIntoZeroToOne) {
  // Zero and negative values become the middle, 0.5. Values up to 1 stay. Larger ones are read on
  // a scale of ten, so 7 becomes 0.7, and 25 would be 2.5 and is capped at 1.
  const std::pair<double, double> cases[] = {{0, 0.5}, {-3, 0.5}, {0.85, 0.85}, {7, 0.7}, {25, 1}};
  for (auto [given, kept] : cases) {
    auto m = storeMemory(entity(1), "I saw a yellow taxi crash.", given, "Scared", {}, "", {});
    ASSERT_TRUE(m) << given;
    EXPECT_DOUBLE_EQ(m->Importance, kept) << given;
    EXPECT_EQ(m->Emotion, "scared");
    // The source was given empty, and an empty source is kept as "event".
    EXPECT_EQ(m->Source, "event");
    EXPECT_EQ(m->ActorName, "Rosa");
    EXPECT_EQ(m->EmbedModel, kLocalModel);
    // The vector length of the local model named above; the file checks further down rely on the
    // same 384.
    EXPECT_EQ(m->Embedding.size(), 384u);
  }
}

TEST_F(MemoryStoreTest, TextsThatEchoPromptRulesAreRefusedUnlessAUserWroteThem) {
  // Each text carries one sign of an echoed prompt: a word limit, a heading at the start or on a
  // later line, or a row of dashes.
  const std::string texts[] = {"Keep it under 20 words.", "I said at most 3 words", "# Rules\nI went home.",
                               "I went home.\n## Notes", "I left --- quickly."};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(storeMemory(entity(1), text, 0.5, "", {}, "segment", {}));
    // An empty source is held to the same rule as "segment"; "manual" and "api" pass because a
    // user chose those words.
    EXPECT_FALSE(storeMemory(entity(1), text, 0.5, "", {}, "", {}));
    EXPECT_TRUE(storeMemory(entity(1), text, 0.5, "", {}, "manual", {}));
    EXPECT_TRUE(storeMemory(entity(1), text, 0.5, "", {}, "api", {}));
  }
  // A number alone is no echo: "20 people" is stored where "20 words" is refused.
  EXPECT_TRUE(storeMemory(entity(1), "I met 20 people at the docks.", 0.5, "", {}, "segment", {}));
  // Text of nothing but white space is refused even from a user.
  EXPECT_FALSE(storeMemory(entity(1), "   \n ", 0.5, "", {}, "manual", {}));
}

TEST_F(MemoryStoreTest, AnUnknownIdKeepsItsMemoriesUnderTheIdAsGiven) {
  for (std::string id : {"stranger-7", "player"}) {
    auto m = storeMemory(id, "I was here.", 0.5, "", {}, "api", {});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Actor, id);
    EXPECT_EQ(m->ActorName, "someone");
    EXPECT_EQ(memoriesOf(id).size(), 1u);
    EXPECT_TRUE(memoriesOf(id)[0].Embedding.empty());
    // memoryCount answers 0 for an id that belongs to no known person, while allMemoryCounts goes
    // by the table's keys and finds the one memory.
    EXPECT_EQ(memoryCount(id), 0);
    EXPECT_EQ(allMemoryCounts().at(id), 1);
  }
  storeMemory(entity(1), "I was here too.", 0.5, "", {}, "", {});
  EXPECT_EQ(memoryCount(entity(1)), 1);
}

TEST_F(MemoryStoreTest, TheTrimKeepsTheThreeHundredStrongestAndNeverReportsACutMemoryAsStored) {
  // 150 weak memories come first and 250 strong ones after, so a trim that went by position
  // instead of strength would keep the wrong ones.
  for (int i = 0; i < 400; ++i) {
    ASSERT_TRUE(storeMemory(entity(1), "Memory number " + std::to_string(i), i < 150 ? 0.2 : 0.9, "", {}, "", {}));
  }
  // A list may grow to 400 before it is trimmed; the next memory brings it down to 300 in one go.
  EXPECT_EQ(storedFor(entity(1)), 400u);
  // The 401st is weak: the trim cuts it at once, so it is not reported as stored.
  EXPECT_FALSE(storeMemory(entity(1), "A weak one", 0.05, "", {}, "", {}));
  EXPECT_EQ(storedFor(entity(1)), 300u);
  auto kept = memoriesOf(entity(1));
  for (const auto& m : kept) EXPECT_GE(m.Importance, 0.2);
  // All 250 strong memories survive and the remaining 50 places go to memories of 0.2. The one of
  // 0.05 ranks last and is cut, which is why the store call returned nothing.
  EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const Memory& m) { return m.Importance == 0.9; }), 250);
  // Ids are never reused: the cut memory had 401.
  auto next = storeMemory(entity(1), "A strong one", 1, "", {}, "", {});
  ASSERT_TRUE(next);
  EXPECT_EQ(next->ID, 402);
}

TEST_F(MemoryStoreTest, EffectiveImportanceMatchesTheWorkedExamples) {
  const auto now = clock().now();
  struct Case {
    double importance;
    double ageDays;
    std::optional<double> recalledDaysAgo;
    double expected;
  };
  // Strong memories fade more slowly: after 30 days 0.9 keeps about 53 percent of its value
  // (0.4769) and 0.3 about 44 percent (0.1324). A recall just now brings a memory of 14 days back
  // to its full 0.5.
  const Case cases[] = {
      {1, 0, {}, 1.0}, {0.5, 14, {}, 0.3104}, {0.5, 14, 0.0, 0.5}, {0.3, 30, {}, 0.1324}, {0.9, 30, {}, 0.4769}};
  for (const auto& c : cases) {
    Memory m;
    m.Importance = c.importance;
    // Fractional days are turned into the clock's own unit before the subtraction; the ratio 86400
    // is the number of seconds in a day.
    m.Time = corvane::Time(
        now - std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::ratio<86400>>(c.ageDays)));
    if (c.recalledDaysAgo) m.LastRecall = corvane::Time(now);
    EXPECT_NEAR(effectiveImportance(m, now, 14), c.expected, 0.0001) << c.importance << " " << c.ageDays;
  }
}

TEST_F(MemoryStoreTest, DeletePersistentAndHotWordDrops) {
  for (int i = 0; i < 8; ++i) {
    storeMemory(entity(1), "Important thing " + std::to_string(i), 0.9, "", {}, "", {});
    // The clock stands still unless moved, so without this step the memories would share one time
    // and "newest first" would have no meaning.
    testClock().advance(1s);
  }
  auto five = persistentMemories(entity(1));
  // Eight qualify and five are returned, from number 7 down to number 3.
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(five.front(), "Important thing 7");
  EXPECT_EQ(five.back(), "Important thing 3");

  // The save clears the dirty flag, so the check below can show that deleting an unknown id and
  // dropping nothing do not set it again.
  ASSERT_TRUE(saveMemories());
  EXPECT_FALSE(deleteMemory(999));
  EXPECT_EQ(dropHotWordMemories(), 0);
  EXPECT_FALSE(dirty());
  storeMemory(entity(1), "Everyone says fuhgeddaboudit.", 0.4, "", {"hot_word"}, "hot_word", {});
  EXPECT_EQ(dropHotWordMemories(), 1);
  EXPECT_TRUE(deleteMemory(1));
  // Eight important memories and one hot word, less the dropped hot word and the deleted first
  // memory, leave seven.
  EXPECT_EQ(storedFor(entity(1)), 7u);
}

TEST_F(MemoryStoreTest, TheFileIsWrittenWholeReadByPythonAndIdsContinueAfterAReload) {
  storeMemory(entity(1), "I saw \"Vic\" at the diner.", 0.6, "", {}, "", {"Vic"});
  ASSERT_TRUE(saveMemories());
  const auto path = memoriesPath();
  // The save writes a temporary copy and renames it over the file, so none may be left after
  // success.
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
  // Fixes the form of the file for readers other than this program: empty tags are null, a memory
  // never recalled has the zero time, an unused segment size is left out, and the vector has
  // length 1 to within 1e-4.
  const std::string script =
      "import json,sys; d=json.load(open(sys.argv[1])); m=d[sys.argv[2]][0]; "
      "assert m['content']=='I saw \"Vic\" at the diner.'; assert m['actors']==['Vic']; assert m['tags'] is None; "
      "assert len(m['embedding'])==384; assert abs(sum(x*x for x in m['embedding'])-1)<1e-4; "
      "assert m['last_recall']=='0001-01-01T00:00:00Z'; assert m['recalled']==0; assert 'segment_size' not in m";
  const auto scriptFile = folder / "check.py";
  std::ofstream(scriptFile) << script;
  // The quotes keep a path with spaces as one argument for the shell.
  const std::string command = "python3 '" + scriptFile.string() + "' '" + path.string() + "' " + entity(1);
  EXPECT_EQ(std::system(command.c_str()), 0);

  // A file whose highest id is 120.
  std::string text = *platform::readWholeFile(path);
  // The file holds a single memory with id 1, so the first match is the right one; the six
  // characters replaced are the key, its quotes, the colon and the digit.
  auto at = text.find("\"id\":1");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 6, "\"id\":120");
  std::ofstream(path, std::ios::binary) << text;
  // Empties the table, so that what is found afterwards can have come from the file alone.
  clearMemories();
  loadMemories();
  auto back = memoriesOf(entity(1));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(back[0].LastRecall.isZero());
  EXPECT_EQ(back[0].Actors, std::vector<std::string>{"Vic"});
  auto next = storeMemory(entity(1), "Another day.", 0.5, "", {}, "", {});
  ASSERT_TRUE(next);
  // Loading lifts the counter to the highest id in the file, 120, so a new memory cannot take an
  // id already in use.
  EXPECT_EQ(next->ID, 121);
}

// The save writes the file in pieces: a file of several pieces, with dense vectors and the floats at
// the edges of their range, is the text of the whole table and reads back in Python as it was stored.
TEST_F(MemoryStoreTest, AFileOfManyPiecesIsTheWholeTableAndPythonReadsIt) {
  // Both zeros, a value that rounds to the smallest positive float, the lowest finite float, and
  // two fractions without an exact binary form. Each is a place where writing a float as text can
  // lose something.
  const float edges[] = {0.0f, -0.0f, 1e-45f, -3.4028235e38f, 0.1f, 1.0f / 3};
  constexpr int kPeople = 3, kEach = 250;
  {
    auto& store = memoryStore();
    // The table is filled directly because storeMemory would compute vectors of its own. The lock
    // covers the counter, the table and the dirty flag together.
    std::lock_guard lock(store.mutex);
    for (int p = 1; p <= kPeople; ++p)
      for (int i = 0; i < kEach; ++i) {
        Memory m;
        m.ID = ++store.counter;
        m.Actor = entity(p);
        m.Content = "Dense memory " + std::to_string(m.ID) + " with \"quotes\" and \u00e9";
        m.Time = timeNow();
        // Shifting by i gives neighbouring memories a different order of the values; the memory
        // that Python reads has i = 0, so its place k holds edges[k % 6].
        for (int d = 0; d < 384; ++d) m.Embedding.push_back(edges[(d + i) % 6]);
        store.table[entity(p)].push_back(shareMemory(std::move(m)));
      }
    // Set by hand because the memories did not pass through storeMemory.
    store.dirty = true;
  }
  ASSERT_TRUE(saveMemories());
  const auto text = *platform::readWholeFile(memoriesPath());
  // 2u << 20 is 2,097,152 bytes.
  EXPECT_GT(text.size(), 2u << 20);  // more than two pieces
  {
    std::lock_guard lock(memoryStore().mutex);
    // Encoding the table in one go must give the same bytes as the pieces, so a missing comma or a
    // doubled entry at a join would show. The lock is held because the encoder reads the live
    // table.
    EXPECT_EQ(text, encodeMemories(memoryStore().table));
  }
  // Python reads numbers as 64-bit, so both sides are rounded to 32 bits before they are compared;
  // 0.1 as a double differs from 0.1f. The ids must be exactly 1 to 750, from three people with
  // 250 each.
  const std::string script =
      "import json,struct,sys\n"
      "d=json.load(open(sys.argv[1]))\n"
      "ids=[m['id'] for l in d.values() for m in l]\n"
      "assert len(d)==3 and sorted(ids)==list(range(1,751)), len(ids)\n"
      "m=d[sys.argv[2]][0]\n"
      "edges=[0.0,-0.0,1e-45,-3.4028235e38,0.1,1/3]\n"
      "f32=lambda x: struct.unpack('f',struct.pack('f',x))[0]\n"
      "assert all(f32(m['embedding'][k])==f32(edges[k%6]) for k in range(384)), m['embedding'][:6]\n";
  const auto scriptFile = folder / "check_pieces.py";
  std::ofstream(scriptFile) << script;
  const std::string command = "python3 '" + scriptFile.string() + "' '" + memoriesPath().string() + "' " + entity(1);
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(MemoryStoreTest, AnUnreadableFileIsKeptAsideAndNeverSavedOver) {
  // Opening a file for writing does not create its folder, and nothing has been saved yet.
  std::filesystem::create_directories(memoriesPath().parent_path());
  std::ofstream(memoriesPath()) << "{\"" << entity(1) << "\": [{\"id\": 5, \"content\": ";  // cut short
  // Stored before the load, to show that a load that fails does not empty the table.
  storeMemory(entity(1), "Before the load.", 0.5, "", {}, "", {});
  loadMemories();
  EXPECT_EQ(storedFor(entity(1)), 1u);  // the table keeps what it held
  bool aside = false;
  for (const auto& e : std::filesystem::directory_iterator(memoriesPath().parent_path()))
    aside = aside || e.path().filename().string().starts_with("memories.bad-");
  EXPECT_TRUE(aside);
  // The damaged text has been moved to its own name by now, so this save writes a new file with
  // the one memory in it.
  ASSERT_TRUE(saveMemories());
  auto decoded = decodeMemories(*platform::readWholeFile(memoriesPath()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->at(entity(1)).size(), 1u);
}

// The half-written copy a killed save leaves beside the store goes at the next load, with or without the
// store itself; a folder of that name is not the program's to remove.
TEST_F(MemoryStoreTest, AHalfWrittenCopyLeftByAKilledSaveIsRemovedAtLoad) {
  // A local name that hides the fixture's folder: here it is the folder of the store.
  const auto folder = memoriesPath().parent_path();
  const auto tmp = folder / "memories.json.tmp";
  std::filesystem::create_directories(folder);
  // The first round loads with no store file, a case where a load that returned early would leave
  // the copy behind.
  for (bool withStore : {false, true}) {
    SCOPED_TRACE(withStore);
    if (withStore) {
      ASSERT_TRUE(saveMemories());
    }
    std::ofstream(tmp, std::ios::binary) << "{\"" << entity(1) << "\": [{\"id\": 5, \"con";
    loadMemories();
    EXPECT_FALSE(std::filesystem::exists(tmp));
  }
  // The folder has content, so a check on "inside" also shows that nothing within it was deleted.
  std::filesystem::create_directories(tmp / "inside");
  loadMemories();
  EXPECT_TRUE(std::filesystem::exists(tmp / "inside"));
}

TEST_F(MemoryStoreTest, AFailedSaveKeepsTheChangesUnsavedAndTheNextSaveWritesThem) {
  storeMemory(entity(1), "I must not be lost.", 0.5, "", {}, "", {});
  // A folder where the file should be: the rename over it fails.
  std::filesystem::create_directories(memoriesPath() / "blocker");
  EXPECT_FALSE(saveMemories());
  // The flag has to stay set, or the next save would have no sign that anything is still
  // unwritten.
  EXPECT_TRUE(dirty());
  // Clears the way; nothing is stored between the two saves, so the second one writes what the
  // first could not.
  std::filesystem::remove_all(memoriesPath());
  ASSERT_TRUE(saveMemories());
  EXPECT_FALSE(dirty());
  auto decoded = decodeMemories(*platform::readWholeFile(memoriesPath()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->at(entity(1))[0]->Content, "I must not be lost.");
}

TEST_F(MemoryStoreTest, ReembedAllReplacesEveryVectorAndReportsProgress) {
  for (int i = 0; i < 23; ++i) storeMemory(entity(1), "Thing " + std::to_string(i), 0.5, "", {}, "", {});
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  auto n = reembedAll(
      [](const std::string&) -> Result<std::pair<std::vector<float>, std::string>> {
        // Stands in for a model with vectors of another length and name, 2 instead of 384, so a
        // memory that was passed over would be noticed by either field.
        return std::pair{std::vector<float>{1, 0}, std::string("two-dims")};
      },
      [&](std::int64_t done, std::int64_t total) { seen.emplace_back(done, total); });
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 23);
  using Step = std::pair<std::int64_t, std::int64_t>;
  // Progress is reported before the start and then after the first of each ten memories: 1, 11 and
  // 21 of 23. The return value gives the final count, as no report says 23.
  EXPECT_EQ(seen, (std::vector<Step>{{0, 23}, {1, 23}, {11, 23}, {21, 23}}));
  auto& store = memoryStore();
  std::lock_guard lock(store.mutex);
  for (const auto& m : store.table.at(entity(1))) {
    EXPECT_EQ(m->EmbedModel, "two-dims");
    EXPECT_EQ(m->Embedding.size(), 2u);
  }
  EXPECT_FALSE(store.dirty);  // saved
}

}  // namespace
}  // namespace corvane::memory::test

namespace corvane::memory::test {
namespace {

TEST_F(MemoryStoreTest, AChainSwitchSavesClearsAndLoadsMemoriesAndRelations) {
  storeMemory(entity(1), "Remembered in the first run.", 0.5, "", {}, "", {});
  bumpRelation(entity(1), "player", "met", 2, 5);
  // Read before the switch, because chainDir follows the current chain and would name the second
  // run's folder afterwards.
  const auto first = chainDir();
  ASSERT_TRUE(switchChain("second run"));
  EXPECT_TRUE(std::filesystem::exists(first / "memories.json"));
  EXPECT_TRUE(std::filesystem::exists(first / "relationships.json"));
  // Both stores must be empty in the new chain, or the first run's memories would be saved into
  // the second run's files.
  EXPECT_EQ(storedFor(entity(1)), 0u);
  EXPECT_EQ(getRelation(entity(1), "player").Interactions, 0);
  auto second = storeMemory(entity(1), "Remembered in the second run.", 0.5, "", {}, "", {});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->ID, 2);  // the counter keeps growing across chains
  // Returning to the first chain reads its files again, so memory and relation come back from
  // disk.
  ASSERT_TRUE(switchChain("default"));
  auto back = memoriesOf(entity(1));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Content, "Remembered in the first run.");
  EXPECT_EQ(getRelation(entity(1), "player").Interactions, 1);
}

// Making a passer-by persistent moves them to a new key: their memories and relations follow.
TEST_F(MemoryStoreTest, APersonMadePersistentKeepsTheirMemoriesAndRelations) {
  addPerson({entity(7), "Rosa"});
  storeMemory(entity(7), "Rosa met Vic at the docks.", 0.5, "", {}, "", {});
  bumpRelation(entity(7), "player", "met at the docks", 2, 1);
  auto cvid = npcs::persistNPC(entity(7), "a friend of Vic");
  ASSERT_TRUE(cvid) << cvid.error().message;
  // A persistent person's key is "cv:" and the id that persistNPC returns; the old entity id no
  // longer appears in the table.
  const std::string key = "cv:" + *cvid;
  {
    auto& store = memoryStore();
    std::lock_guard lock(store.mutex);
    EXPECT_FALSE(store.table.contains(entity(7)));
    ASSERT_TRUE(store.table.contains(key));
    EXPECT_EQ(store.table.at(key)[0]->Content, "Rosa met Vic at the docks.");
  }
  // Asked for under the new key, so the relation itself has moved; its count and familiarity are
  // those of the single bump.
  Relation moved = getRelation(key, "player");
  EXPECT_EQ(moved.Interactions, 1);
  EXPECT_DOUBLE_EQ(moved.Familiarity, 2);
}

// While the stores follow the move, a reader that already finds the person under the new key still sees
// their relations. The memory lock held here stops the move inside its first listener, the memories'.
TEST_F(MemoryStoreTest, RelationsReadDuringAPersistentMoveAreStillThere) {
  addPerson({entity(7), "Rosa"});
  bumpRelation(entity(7), "player", "met at the docks", 2, 1);
  // Taken before the thread starts. The move then waits at the memories, with the person already
  // under the new key and the relations still under the old one.
  std::unique_lock held(memoryStore().mutex);
  // Needs its own thread because persistNPC cannot return while this test holds the lock.
  std::thread mover([&] { (void)npcs::persistNPC(entity(7), "a friend of Vic"); });
  // keyBeforeMove gives the old key for as long as a move is under way, so an answer that is not
  // empty shows that the move has reached the gap under test.
  const bool moved =
      corvane::test::waitUntil([&] { return !npcs::keyBeforeMove(npcs::npcSnapshot(entity(7)).Key).empty(); });
  // Runs while this thread still holds the memory lock, so reading a relation must not need that
  // lock.
  const Relation during = getRelation(entity(7), "player");
  // Must come before the join: the mover waits for this lock, and joining first would wait
  // forever.
  held.unlock();
  mover.join();
  // Checked after the join because a failed assertion leaves the test at once, and destroying a
  // thread that was not joined ends the whole program.
  ASSERT_TRUE(moved);
  EXPECT_EQ(during.Interactions, 1);
  EXPECT_DOUBLE_EQ(during.Familiarity, 2);
  EXPECT_EQ(npcs::keyBeforeMove(npcs::npcSnapshot(entity(7)).Key), "") << "the move is over";
  EXPECT_EQ(getRelation(entity(7), "player").Interactions, 1);
}

// Trigger responses remember and recall through this store.
TEST_F(MemoryStoreTest, TriggerResponsesRememberAndRecallThroughTheStore) {
  addPerson({entity(8), "Lou"});
  // Goes through the port that trigger responses use. It takes no source, so the memory counts as
  // an "event".
  portOf<events::MemoryPort>()->storeMemory(entity(8), "Lou saw a car burn on the causeway.", 0.7, "scared",
                                            {"witnessed"});
  auto stored = memoriesOf(entity(8));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Content, "Lou saw a car burn on the causeway.");
  EXPECT_EQ(stored[0].Emotion, "scared");
  EXPECT_EQ(stored[0].Source, "event");
  Json recalled = portOf<events::MemoryPort>()->recallMemories(entity(8), "the burning car", 5);
  ASSERT_TRUE(recalled.is_array());
  // Up to five may be returned, but this person has one memory; the query shares the word car with
  // it and not its exact wording.
  ASSERT_EQ(recalled.size(), 1u);
  EXPECT_EQ(recalled[0]["content"], "Lou saw a car burn on the causeway.");
}

}  // namespace
}  // namespace corvane::memory::test
