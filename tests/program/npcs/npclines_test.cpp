#include "program/config/config.h"
#include "program/npcs/npclines.h"

#include <mutex>
#include <regex>

#include "program/base/background.h"
#include "program/base/port.h"
#include "program/chains/chains.h"
#include "program/npcs/events_port.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/persona_port.h"
#include "program/npcs/vehicles_port.h"
#include "tests/program/npcs/npc_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/wait.h"

namespace corvane::npcs {
namespace {

using namespace std::chrono_literals;
using test::entity;

// The event bus sits above the store: a stand-in keeps the events that reach it, from any task.
struct Bus final : EventsPort {
  void emitEvent(const Event& e) override {
    std::lock_guard lock(mutex);
    events.push_back(e);
  }
  // Returns a copy made under the lock, so a test can go through it while background tasks still
  // add events.
  std::vector<Event> taken() {
    std::lock_guard lock(mutex);
    return events;
  }
  std::mutex mutex;  // guards events
  std::vector<Event> events;
};

// Gives each test a loaded chain on top of the base fixture, and at the end runs out the follow
// timers that the test left behind.
class LinesTest : public test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    loadChain();
  }
  // Follow timers and their saves finish inside the test that started them, before the next test
  // points the program folder elsewhere.
  void TearDown() override {
    // The condition is tried again and again, and each try moves the clock by a whole follow
    // period, so a timer that goes to sleep late still comes due on a later try.
    EXPECT_TRUE(corvane::test::waitUntil([] {
      test::testClock().advance(kFollowBeforePersist);
      return backgroundRunning() == 0;
    }));
    StoreTest::TearDown();
  }
  // Stores a record under key without going through observation. The change runs after the
  // defaults and ensureIdentity, so it can override them, and before the id map is filled: a test
  // that sets another ID gets an entry from that ID to key.
  void put(const std::string& key, std::function<void(NPC&)> change = {}) {
    NPC n;
    n.Key = key;
    n.ID = key;
    n.Name = "Rico";
    n.LastSeen = timeNow();
    ensureIdentity(n);
    if (change) change(n);
    std::lock_guard lock(storeMutex());
    storeMaps().ids[n.ID] = key;
    storeMaps().records[key] = std::make_shared<NPC>(n);
  }
};

TEST_F(LinesTest, HistoryKeepsTheNewestSixtyAndSummarizedInStep) {
  put(entity(1), [](NPC& n) { n.Summarized = 60; });
  // Sixty lines just fill the history: nothing is dropped yet, so Summarized stays at 60.
  for (int i = 0; i < 60; ++i) addHistory(entity(1), "Rico", "line " + std::to_string(i));
  NPC n = npcSnapshot(entity(1));
  EXPECT_EQ(n.History.size(), 60u);
  EXPECT_EQ(n.Summarized, 60);
  addHistory(entity(1), "player", "line 60");
  n = npcSnapshot(entity(1));
  ASSERT_EQ(n.History.size(), 60u);
  EXPECT_EQ(n.History.front().Text, "line 1");
  EXPECT_EQ(n.History.back().Speaker, "player");
  EXPECT_EQ(n.Summarized, 59);
  EXPECT_EQ(n.LastTalk, n.History.back().Time);
  // From 0, the next dropped line would give -1 if the count were simply lowered.
  withNPC(entity(1), [](NPC& r) { r.Summarized = 0; });
  addHistory(entity(1), "Rico", "again");
  EXPECT_EQ(npcSnapshot(entity(1)).Summarized, 0);  // never below 0
}

TEST_F(LinesTest, HistoryTextGivesTheLastLinesOrSaysThereWereNone) {
  NPC npc;
  EXPECT_EQ(historyText(5, npc), "(you haven't talked before)");
  npc.History = {{timeNow(), "Jason", "Hi."}, {timeNow(), "Rosa", "Hey."}, {timeNow(), "Jason", "Bye."}};
  // Asking for more lines than there are gives them all. Asking for 0 gives empty text, not the
  // sentence for people without a history.
  const std::pair<int, std::string> cases[] = {
      {2, "Rosa: Hey.\nJason: Bye."}, {5, "Jason: Hi.\nRosa: Hey.\nJason: Bye."}, {0, ""}};
  for (const auto& [n, text] : cases) EXPECT_EQ(historyText(n, npc), text) << n;
}

TEST_F(LinesTest, OnlyCompanionLinesNotThePlayersReachTheDriveNag) {
  // The vehicles sit above the store: a stand-in notes the lines that reach them.
  struct Nags final : VehiclesPort {
    std::vector<std::string> heard;
    void countDriveNag(const std::string&, const std::string& text) override { heard.push_back(text); }
  };
  auto nags = std::make_shared<Nags>();
  portOf<VehiclesPort>().replace(nags);
  put(entity(2), [](NPC& n) { n.Following = true; });
  put(entity(3));
  addHistory(entity(2), "Rico", "are we there yet");
  addHistory(entity(2), "player", "no");
  // The player's shown name counts as the player just as the literal "player" does. An empty
  // speaker is not counted either.
  addHistory(entity(2), playerName(), "still no");
  addHistory(entity(2), "", "silence");
  addHistory(entity(3), "Rico", "not a companion");
  portOf<VehiclesPort>().replace(nullptr);
  EXPECT_EQ(nags->heard, (std::vector<std::string>{"are we there yet"}));
}

TEST_F(LinesTest, MemoryLinesAreStampedAndCapped) {
  put(entity(4));
  // One more than the cap of 60: "memory 0" falls out and "memory 1" becomes the oldest.
  for (int i = 0; i < 61; ++i) addMemory(entity(4), "memory " + std::to_string(i));
  NPC n = npcSnapshot(entity(4));
  ASSERT_EQ(n.Memories.size(), 60u);
  EXPECT_TRUE(n.Memories.front().ends_with(": memory 1"));
  // The stamp is a short month name, a day of one or two digits and the time, as in "Jan 5 09:30:
  // memory 60".
  EXPECT_TRUE(std::regex_match(n.Memories.back().str(), std::regex(R"([A-Z][a-z]{2} \d{1,2} \d{2}:\d{2}: memory 60)")))
      << n.Memories.back();
}

TEST_F(LinesTest, DismissalsByIdAndByTheStoreKeyOfThatMoment) {
  // Key and ID differ here, so the checks below can tell a mark on the id from a mark on the store
  // key.
  put("cv:cv-0004", [](NPC& n) { n.ID = entity(5); });
  Time before = timeNow();
  // The comparison is strict, so the dismissal must fall later than before; without this step both
  // would have the same time.
  test::testClock().advance(1s);
  markDismissed(entity(5));
  EXPECT_TRUE(dismissedSince(entity(5), before));
  EXPECT_TRUE(dismissedSince("cv:cv-0004", before));
  EXPECT_TRUE(dismissedSince(npcSnapshot("cv:cv-0004").UUID, before));  // through its store key
  // The clock has not moved since the dismissal, so both times are equal and the answer is no.
  EXPECT_FALSE(dismissedSince(entity(5), timeNow()));                   // strictly after
  EXPECT_FALSE(dismissedSince(entity(6), before));
}

TEST_F(LinesTest, StoppingToFollowClearsTheStateAndSavesAtOnce) {
  put(entity(7), [](NPC& n) { n.Following = n.Guard = n.Captive = n.Waiting = true; });
  // With the file gone, finding it again below shows that a save ran after this point.
  std::filesystem::remove(chainDir() / "npcs.json");
  setFollowing(entity(7), false);
  NPC n = npcSnapshot(entity(7));
  EXPECT_FALSE(n.Following || n.Guard || n.Captive || n.Waiting);
  EXPECT_FALSE(followChangedAt(entity(7)).isZero());
  // The save may finish after setFollowing has returned, so the file is waited for.
  EXPECT_TRUE(corvane::test::waitUntil([] { return std::filesystem::exists(chainDir() / "npcs.json"); }));
}

TEST_F(LinesTest, FollowingTwoMinutesMakesPersistentUnlessStoppedOrAlreadyPersistent) {
  auto bus = std::make_shared<Bus>();
  portOf<EventsPort>().replace(bus);
  updateConfig([](Config& c) {
    c.CompanionScript = "follow";
    c.PlayerName = "Vic";
  });
  put(entity(8));
  // A CVID marks this person as already persistent: the timer must neither give a new one nor fill
  // in a reason.
  put(entity(9), [](NPC& n) { n.CVID = "cv-0009"; });
  put(entity(10));
  setFollowing(entity(8), true);
  setFollowing(entity(9), true);
  setFollowing(entity(10), true);
  EXPECT_TRUE(npcSnapshot(entity(8)).Following);
  EXPECT_FALSE(npcSnapshot(entity(8)).Guard);  // the follow script: no bodyguard
  // Stopping does not take the timer away: three are still expected asleep below, and this one
  // must find on waking that the person no longer follows.
  setFollowing(entity(10), false);
  // The three follow timers (background pieces) sleep on the test clock before it moves.
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), test::testClock(),
                                                {kFollowBeforePersist, kFollowBeforePersist, kFollowBeforePersist}));
  // One step wakes all three, as they began at the same clock time. A timer that went to sleep
  // after this step would be due a whole period later and keep the program from becoming idle.
  test::testClock().advance(kFollowBeforePersist);
  // The timers, the persisting and its event, and the saves after them, all done.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return corvane::test::backgroundIdle(Program::current()); }));
  portOf<EventsPort>().replace(nullptr);
  updateConfig([](Config& c) {
    c.CompanionScript = "bodyguard";
    c.PlayerName = "";
  });
  NPC eight = npcSnapshot(entity(8)), nine = npcSnapshot(entity(9)), ten = npcSnapshot(entity(10));
  EXPECT_FALSE(eight.CVID.empty());
  EXPECT_TRUE(eight.Persistent);
  EXPECT_EQ(eight.PersistReason, "has been following Vic");
  EXPECT_EQ(nine.CVID, "cv-0009");
  EXPECT_EQ(nine.PersistReason, "");
  EXPECT_EQ(ten.CVID, "");
  EXPECT_FALSE(ten.Persistent);
  const std::vector<Event> events = bus->taken();
  // Events are counted by kind instead of compared as a list, since they come from background
  // tasks and their order is not fixed here.
  int started = 0, stopped = 0, persisted = 0;
  for (const auto& e : events) {
    if (e.Type == "npc_persisted") {
      ++persisted;
      EXPECT_EQ(e.Originator, entity(8));
      EXPECT_EQ(e.Data, (Json{{"cv_id", eight.CVID}, {"reason", "has been following Vic"}}));
      continue;
    }
    EXPECT_EQ(e.Type, "follower_changed");
    EXPECT_EQ(e.Target, "player");
    EXPECT_EQ(e.Importance, 3);
    if (e.Text == "Rico started following Vic") {
      ++started;
      EXPECT_EQ(e.Data, (Json{{"following", true}, {"bodyguard", false}}));
    }
    if (e.Text == "Rico stopped following Vic") ++stopped;
  }
  // Three starts, one stop and one persisting make five; a sixth would be an event that the counts
  // below miss.
  EXPECT_EQ(events.size(), 5u);
  EXPECT_EQ(persisted, 1);
  EXPECT_EQ(started, 3);
  EXPECT_EQ(stopped, 1);
}

TEST_F(LinesTest, ABodyguardUnderTheDefaultScript) {
  auto bus = std::make_shared<Bus>();
  portOf<EventsPort>().replace(bus);
  put(entity(11));
  setFollowing(entity(11), true);
  EXPECT_TRUE(npcSnapshot(entity(11)).Guard);
  // The event is waited for, not expected at once. The follow timer of this person is left to
  // TearDown.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return bus->taken().size() == 1; }));
  portOf<EventsPort>().replace(nullptr);
  EXPECT_TRUE(bus->taken()[0].Text.ends_with("'s bodyguard"));
}

TEST_F(LinesTest, VoiceChoice) {
  NPC n;
  n.Key = "k1";
  n.Male = true;
  n.GameVoice = 0x00ABCDEF;
  EXPECT_EQ(voiceHash(n.GameVoice), "00ABCDEF");
  EXPECT_EQ(voiceFor(n), "");  // no pools at all
  updateConfig([](Config& c) {
    c.MaleVoices = {"m1", "m2", "m3"};
    c.FemaleVoices = {"f1"};
  });
  // The voice's hash text seeds the choice, so people with the same game voice get the same entry
  // of the pool for their sex.
  EXPECT_EQ(voiceFor(n), (std::vector<std::string>{"m1", "m2", "m3"})[seeded("00ABCDEF", "voice") % 3]);
  // Without a game voice the record's key is the seed instead, which keeps the choice stable for
  // that person.
  n.GameVoice = 0;
  EXPECT_EQ(voiceFor(n), (std::vector<std::string>{"m1", "m2", "m3"})[seeded("k1", "voice") % 3]);
  n.GameVoice = 0x00ABCDEF;
  // An override is looked up by the hash text and wins over the pool.
  updateConfig([](Config& c) { c.VoiceOverrides["00ABCDEF"] = "special"; });
  EXPECT_EQ(voiceFor(n), "special");
  // The engines' pools come from the voices' port (tests/program/voices/for_npcs_test.cpp).
  updateConfig([](Config& c) {
    c.VoiceOverrides.clear();
    c.MaleVoices.clear();
    c.FemaleVoices.clear();
  });
}

TEST_F(LinesTest, VoiceTableGroupsByHash) {
  for (int i = 0; i < 6; ++i)
    put(entity(20 + i), [i](NPC& n) {
      // Five people share voice 7 and the last has voice 8. Each was first seen a second earlier
      // than the one before, so the group's earliest time is that of i = 4, four seconds ago.
      n.GameVoice = i < 5 ? 7 : 8;
      n.Name = "P" + std::to_string(i);
      n.FirstSeen = Time(test::testClock().now() - std::chrono::seconds(i));
    });
  auto rows = voiceTable();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Hash, "00000007");
  EXPECT_EQ(rows[0].Peds, 5);
  // Five different names went in, but a row lists at most four, while Peds still counts all five.
  EXPECT_EQ(rows[0].Names.size(), 4u);
  EXPECT_EQ(rows[0].FirstSeen, Time(test::testClock().now() - 4s));
  EXPECT_EQ(rows[1].Peds, 1);
}

// The personas' pieces of the paragraph: a fixed lens and a note, the rest as while they are not installed.
class Pieces final : public PersonaPort {
 public:
  explicit Pieces(std::string note) : note_(std::move(note)) {}
  std::string traitsLens(int, const NPC&) override { return "warm, bold"; }
  std::string sexualNote(const NPC&) override { return note_; }

 private:
  std::string note_;
};

TEST_F(LinesTest, PersonaParagraph) {
  NPC n;
  n.Name = "Rico";
  n.Age = 33;
  n.Male = true;
  n.Occupation = "line cook";
  n.Traits = {"chatty", "loud"};
  // An empty note adds nothing: the paragraph ends after the traits, without a stray space.
  portOf<PersonaPort>().replace(std::make_shared<Pieces>(""));
  EXPECT_EQ(describePersona(n),
            "Rico, a 33-year-old man from Vice City; line cook; personality: chatty, loud. Traits: warm, bold.");
  n.PedType = "beach bum";
  n.ModelName = "a_m_y_tourist_01";  // the game's model of a tourist: a visitor
  EXPECT_EQ(describePersona(n),
            "Rico, a 33-year-old man visiting Vice City; line cook; personality: chatty, loud (the game made them: "
            "beach bum). Traits: warm, bold.");
  n.ModelName.clear();
  // Once there is a bio, its summary takes the place of age, occupation, personality and ped type,
  // though these fields are still set.
  n.Bio.emplace();
  n.Bio->Summary = "Cooks all night.";
  n.Male = false;
  portOf<PersonaPort>().replace(std::make_shared<Pieces>("Likes men."));
  std::string withBio = describePersona(n);
  portOf<PersonaPort>().replace(nullptr);
  EXPECT_EQ(withBio, "Rico, a woman in Vice City. Cooks all night. Traits: warm, bold. Likes men.");
  EXPECT_EQ(withBio.find("33"), std::string::npos);
}

// Dismissals and follow changes belong to the program that saw them: a program made after it, or
// around it, knows none of them.
TEST(LineMarks, EachProgramKeepsItsOwnDismissalsAndFollowChanges) {
  // This test has no fixture, so it sets the test clock itself.
  setClock(&test::testClock());
  const Time before = timeNow();
  // The second run uses the same id as the first, so marks that outlived their program would show
  // in its first two checks.
  for (int run = 0; run < 2; ++run) {
    Program program;
    EXPECT_FALSE(dismissedSince(entity(77), before)) << "run " << run;
    EXPECT_TRUE(followChangedAt(entity(77)).isZero()) << "run " << run;
    test::testClock().advance(1s);
    markDismissed(entity(77));
    // No record was put for this id; the follow change is noted all the same.
    setFollowing(entity(77), true);
    EXPECT_TRUE(dismissedSince(entity(77), before));
    EXPECT_FALSE(followChangedAt(entity(77)).isZero());
  }
  // The inner programs are gone, so these questions go to the one around them.
  EXPECT_FALSE(dismissedSince(entity(77), before));
  EXPECT_TRUE(followChangedAt(entity(77)).isZero());
}

}  // namespace
}  // namespace corvane::npcs
