// Events of the detectors (addEventData): repeats, lives, witnesses and their memories, and the gate of
// big events.
#include <limits>
#include <mutex>

#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/events/bus.h"
#include "program/events/dialogue_port.h"
#include "program/npcs/npclines.h"
#include "tests/program/events/events_fixture.h"

namespace corvane::events::test {
namespace {

using namespace std::chrono_literals;

// Detector events go in through addEventData and are checked on three outputs: the subscribed
// stream, the list of stored events and the feed. The fixture subscribes in SetUp, before a test
// raises anything, and drain then takes what has arrived. Time moves only where a test advances
// the test clock, so windows and lives can be compared exactly. BigEvents adds a recording
// DialoguePort and waits for background work before it looks at the record.
class WorldEvents : public EventsTest {
 protected:
  void SetUp() override {
    EventsTest::SetUp();
    stream.emplace(subscribeEvents());
  }
  // One event of kind "crash" with the key given, importance 1, at the origin.
  static void crash(const std::string& key, Duration window = 20s) {
    addEventData({.Kind = "crash", .Key = key, .Window = window, .Importance = 1, .Text = "crash " + key});
  }
  std::optional<EventStream> stream;
};

TEST_F(WorldEvents, RepeatsWithinTheWindowAreDroppedWithoutANumber) {
  const SystemTime start = testClock().now();
  crash("k");
  testClock().advance(10s);
  crash("k");  // dropped
  Event other = emitEvent({.Type = "hotkey"});
  // This brings the clock to exactly 20 s after the accepted repeat key, so the window's end is
  // exclusive: an elapsed time equal to the window is enough.
  testClock().advance(10s);
  crash("k");  // 20 s after the accepted one: accepted again
  testClock().advance(19s);
  // At 39 s this is 19 s after the acceptance at 20 s, so it is dropped. Counting from the first
  // event at 0 s would have let it through.
  crash("k");  // the window counts from the last accepted one
  crash("");
  crash("");  // an empty key is never dropped
  auto got = drain(*stream);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].ID, 1);
  EXPECT_EQ(other.ID, 2);  // the dropped repeat used no number
  EXPECT_EQ(got[2].ID, 3);
  EXPECT_EQ(got[2].Time.at() - start, 20s);
  EXPECT_EQ(got[3].ID, 4);
  EXPECT_EQ(got[4].ID, 5);
  // Five events reached the stream but four are stored, the number of accepted crashes. The hotkey
  // event came through emitEvent, not addEventData.
  EXPECT_EQ(allEvents().size(), 4u);
  EXPECT_EQ(feedSnapshot().size(), 4u);
}

TEST_F(WorldEvents, TheDuplicateTableForgetsKeysPastTheirWindow) {
  for (int i = 0; i < 100; ++i) crash("cell-" + std::to_string(i), 45s);
  EXPECT_EQ(program_->part<EventBus>().duplicateKeys(), 100u);
  testClock().advance(2min);
  // Adding an event is what clears old keys out: all 100 windows of 45 s ended during the 2
  // minutes, so the one key left is "later" itself.
  crash("later");
  EXPECT_EQ(program_->part<EventBus>().duplicateKeys(), 1u);
}

// The life is the configured minutes times (importance + 1) / 3. With 8 minutes, importance 0
// gives 480 s / 3 = 160 s, importance 2 gives the full 8 minutes and importance 5 gives double.
// Zero or negative settings count as 8 minutes.
TEST_F(WorldEvents, LifeGrowsWithImportance) {
  struct Case {
    std::int64_t minutes;
    int importance;
    Duration life;
  } cases[] = {
      {8, 0, 160s},
      {8, 1, 320s},
      {8, 2, 8min},
      {8, 3, 640s},
      {8, 4, 800s},
      {8, 5, 16min},
      {0, 2, 8min},
      {-3, 5, 16min},
      {1, 1, 40s},
      // A setting beyond reason stays within the clock's range.
      {std::numeric_limits<std::int64_t>::max(), 2, 1'000'000min},
  };
  for (const auto& c : cases) {
    updateConfig([&](Config& config) { config.EventTtlMinutes = c.minutes; });
    addEventData({.Kind = "fight", .Importance = c.importance, .Text = "x"});
    // Each round drains the single event it added, so index 0 is this case's event. at() throws if
    // nothing arrived.
    auto e = drain(*stream).at(0);
    EXPECT_EQ(e.Expires.at() - e.Time.at(), c.life) << c.minutes << " " << c.importance;
  }
}

TEST_F(WorldEvents, TheRecord) {
  snap(SnapshotLine().person(SnapPerson(entity(1)).human().at(30)));
  // The local keeps the snapshot alive while the event data carries only a raw pointer to it. It
  // has to be taken after snap, which sets up the person it should contain.
  auto world = currentWorld();
  addEventData({.World = world.get(),
                .Kind = "random-event",
                .Importance = 0,
                .Text = "Vic is up to something",
                .X = 5,
                .Actors = {"player", entity(1)},
                .Narrate = false,
                .Extra = Json{{"text", "replaced"}, {"label", "heist"}}});
  auto e = drain(*stream).at(0);
  EXPECT_EQ(e.Kind, "random-event");
  EXPECT_EQ(e.Type, "random_event");
  EXPECT_EQ(e.Importance, 0);  // kept, not raised to 2
  EXPECT_EQ(e.Text, "Vic is up to something");
  EXPECT_EQ((*e.Data)["text"], "replaced");  // extra data wins in the data only
  EXPECT_EQ((*e.Data)["label"], "heist");
  EXPECT_EQ((*e.Data)["originator_name"], "Vic");
  EXPECT_EQ((*e.Data)["target_name"], npcs::npcName(entity(1)));
  EXPECT_EQ(e.Originator, "player");
  // The actors are read by position: the first is the originator, the second the target.
  EXPECT_EQ(e.Target, entity(1));
  EXPECT_EQ(e.X, 5);
  EXPECT_TRUE(e.ShortLived);
  EXPECT_EQ(e.Source, "builtin");
  EXPECT_EQ(*e.Witnesses, std::vector<std::string>{entity(1)});  // 25 m at importance 0, 25 m away
  auto feed = feedSnapshot();
  ASSERT_EQ(feed.size(), 1u);
  // The feed gets a summary: the number of witnesses instead of their ids, and none of the extra
  // data such as the label.
  EXPECT_EQ(feed[0].Data, (Json{{"kind", "random-event"}, {"importance", 0}, {"witnesses", 1}}));
}

// Distances sit on both sides of each limit. A crash of importance 1 reaches 36 m but not 38 m,
// while gunfire of the same importance reaches 150 m but not 151 m.
TEST_F(WorldEvents, GunfireIsHeardFurtherThanACrash) {
  snap(SnapshotLine()
           .person(SnapPerson(entity(1)).human().at(36))
           .person(SnapPerson(entity(2)).human().at(38))
           .person(SnapPerson(entity(3)).human().at(0, 150))
           .person(SnapPerson(entity(4)).human().at(0, 151)));
  auto world = currentWorld();
  addEventData({.World = world.get(), .Kind = "gunfire", .Importance = 1, .Text = "bang"});
  addEventData({.World = world.get(), .Kind = "crash", .Importance = 1, .Text = "crunch"});
  addEventData({.Kind = "crash", .Importance = 5, .Text = "no snapshot"});
  auto got = drain(*stream);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(*got[0].Witnesses, (std::vector<std::string>{entity(1), entity(2), entity(3)}));
  EXPECT_EQ(*got[1].Witnesses, (std::vector<std::string>{entity(1)}));
  // Without a world nobody can be a witness, even at importance 5, but the list itself still
  // exists and can be dereferenced.
  EXPECT_TRUE(got[2].Witnesses->empty());
}

TEST_F(WorldEvents, WitnessesOfSeriousEventsRememberThem) {
  snap(SnapshotLine().person(SnapPerson(entity(1)).human()).person(SnapPerson(entity(2)).human()));
  auto world = currentWorld();
  // Entity 2 starts with exactly 60 memories, "old 0" to "old 59", so that one more shows what
  // happens at the limit.
  npcs::withNPC(entity(2), [](npcs::NPC& n) {
    n.Memories.clear();
    for (int i = 0; i < 60; ++i) n.Memories.push_back("old " + std::to_string(i));
  });
  addEventData({.World = world.get(), .Kind = "fight", .Importance = 2, .Text = "a small thing"});
  // Importance 2 leaves no memory; 3 is the lowest level that does.
  EXPECT_TRUE(npcs::npcSnapshot(entity(1)).Memories.empty());
  addEventData({.World = world.get(), .Kind = "fight", .Importance = 3, .Text = "a man started a fight"});
  auto one = npcs::npcSnapshot(entity(1)).Memories;
  ASSERT_EQ(one.size(), 1u);
  // "Jan 15 08:00: witnessed: ..." in local time
  EXPECT_NE(one[0].find(": witnessed: a man started a fight"), std::string::npos) << one[0];
  auto two = npcs::npcSnapshot(entity(2)).Memories;
  ASSERT_EQ(two.size(), 60u);
  // The new memory pushed out only "old 0". Had the importance 2 event been remembered too, "old
  // 1" would be gone as well.
  EXPECT_EQ(two.front(), "old 1");
  EXPECT_NE(two.back().find("witnessed: a man started a fight"), std::string::npos);
}

class BigEvents : public WorldEvents {
 protected:
  void SetUp() override {
    WorldEvents::SetUp();
    // The dialogue engine is above the bus: one that notes what it was asked stands in for it.
    struct Noting : DialoguePort {
      explicit Noting(BigEvents* test) : test(test) {}
      void narrate(const Event& e) override { test->note("narrate " + e.Text); }
      void witnessReaction(const Event& e) override { test->note("react " + e.Text); }
      BigEvents* test;
    };
    // The port keeps a plain pointer to the fixture, so it must not be called once the fixture is
    // gone.
    portOf<DialoguePort>().replace(std::make_shared<Noting>(this));
  }
  void note(std::string line) {
    // The port is called from background tasks, so writing and reading the list both take the
    // lock.
    std::lock_guard lock(mutex);
    calls.push_back(std::move(line));
  }
  // One big event; returns once its task has run.
  void big(const std::string& text) {
    // No key is given, so the duplicate filter stays out of the way and only the gate decides.
    addEventData({.Kind = "explosion", .Importance = 5, .Text = text, .Narrate = true});
    ASSERT_TRUE(backgroundIdle());
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::mutex mutex;
  std::vector<std::string> calls;
};

TEST_F(BigEvents, AtMostOneEveryTwentyFiveSeconds) {
  big("first");
  testClock().advance(10s);
  big("second");
  // The third comes 20 s after the second, less than the gate's 25 s. It passes because a refused
  // event does not start the wait again.
  testClock().advance(20s);
  big("third");  // 30 s after the first
  addEventData({.Kind = "fight", .Importance = 5, .Text = "not marked"});
  ASSERT_TRUE(backgroundIdle());
  EXPECT_EQ(taken(), (std::vector<std::string>{"narrate first", "react first", "narrate third", "react third"}));
}

TEST_F(BigEvents, TheSwitchesChooseWhatHappensAndTheGateCountsRegardless) {
  updateConfig([](Config& c) { c.Narration = false; });
  big("quiet narrator");
  updateConfig([](Config& c) { c.WitnessReactions = false; });
  testClock().advance(26s);
  // Both switches are off here, so nothing is called, yet the gate is taken at 26 s. The next
  // event comes at 36 s and is refused; counted from the first event at 0 s it would have passed.
  big("nobody");
  updateConfig([](Config& c) {
    c.Narration = true;
    c.WitnessReactions = true;
  });
  testClock().advance(10s);
  big("too soon");  // the silent one above closed the gate
  EXPECT_EQ(taken(), (std::vector<std::string>{"react quiet narrator"}));
}

}  // namespace
}  // namespace corvane::events::test
