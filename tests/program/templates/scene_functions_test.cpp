// The categories "Scene", "Memory" and "Mood": who is around, the event ring through the real bus, what
// was heard, recalled memories (a slow recall does not hold a render up) and the mood words.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "program/base/port.h"
#include "program/events/bus.h"
#include "program/npcs/npcstore.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/memory_port.h"
#include "program/templates/web_port.h"
#include "tests/support/wait.h"
#include "tests/program/templates/world_fixture.h"

namespace corvane::templates::test {
namespace {

using namespace std::chrono_literals;

// Renders short templates, or calls a template function directly, and compares the exact text or
// JSON that comes back. The world is a snapshot with the player between two people, and the events
// go through the real bus. What other subsystems would know is supplied by small fake ports, put
// in place before the render that needs them. Fakes that record their calls also show which
// arguments and defaults reached the port. The slow recall test adds a second thread and steps the
// test clock by hand.
class SceneFunctions : public WorldTest {
 protected:
  // Rosa 20 m east of the player, a man 20 m west: 40 m between them.
  void town() {
    snap(SnapshotLine()
             .player(SnapPlayer().at(0, 0, 0))
             .person(SnapPerson(entity(1)).at(20, 0, 0).human())
             .person(SnapPerson(entity(2)).at(-20, 0, 0).human()));
  }
};

TEST_F(SceneFunctions, PeopleAroundUseTheHearingRadius) {
  town();
  updateConfig([](Config& c) { c.HearingRadius = 25; });
  // The player stands 20 m from x and the other man 40 m. With no radius the configured 25
  // applies, so the count is 0, while 40 reaches the man standing exactly at the limit. The list
  // still names the player for a radius of 5, but the count leaves the player out. Without
  // arguments the centre is the player, who has both people within 25 m.
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"{% for p in get_nearby_npc_list(x) %}{{ p.UUID }};{% endfor %}", "player;"},
      {"{% for p in get_nearby_npc_list(x, none) %}{{ p.UUID }};{% endfor %}", "player;"},
      {"{% for p in get_nearby_npc_list(x, 5) %}{{ p.UUID }};{% endfor %}", "player;"},
      {"{{ nearby_npc_count(x, 5) }} {{ nearby_npc_count(x, 40) }} {{ nearby_npc_count(x) }}", "0 1 0"},
      {"{{ nearby_npc_count() }} {{ get_nearby_npc_list()|length }}", "2 2"},
      {"{{ nearby_npc_count('nobody') }} {{ get_nearby_npc_list('nobody')|length }}", "0 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.text, {{"x", S(entity(1))}}), c.expected) << c.text;
}

TEST_F(SceneFunctions, ShortLivedEventsFromTheRing) {
  // Before the first snapshot nobody witnesses these.
  for (int i = 0; i < 120; ++i)
    events::emitEvent({.Type = "hotkey", .Text = "event " + std::to_string(i), .Importance = 1, .ShortLived = true});
  town();
  // Naming entity(1) as actor ties the crash to x and not to y. The gunshots name nobody yet reach
  // both, so the town must be there before they are emitted.
  events::addEventData({.Kind = "crash", .Importance = 2, .Text = "Two cars crashed", .Actors = {entity(1)}});
  events::emitEvent({.Type = "gunshots", .Text = "Shots in the street", .Importance = 4, .ShortLived = true});
  EXPECT_EQ(json(call("get_short_lived_events_count")), "122");
  EXPECT_EQ(call("get_active_short_lived_events").asList().size(), 50u);
  // Results come newest first. The kind "crash" is also found as "vehicle_crash", but the match is
  // case-sensitive, so "Crash" finds nothing. A negative limit gives an empty list, and a call
  // without arguments stops at 8 of the 122 events.
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"{% for e in get_short_lived_events_by_type('crash') %}{{ e.text }}{% endfor %}", "Two cars crashed"},
      {"{% for e in get_short_lived_events_by_type('vehicle_crash') %}{{ e.text }}{% endfor %}", "Two cars crashed"},
      {"{{ get_short_lived_events_by_type('Crash')|length }}", "0"},
      {"{% for e in get_short_lived_events_by_entity(x) %}{{ e.text }};{% endfor %}",
       "Shots in the street;Two cars crashed;"},
      {"{% for e in get_recent_events(y) %}{{ e.text }};{% endfor %}", "Shots in the street;"},
      {"{{ get_recent_events(x, 2.9)|length }} {{ get_recent_events(x, 1)|length }} {{ get_recent_events(x, 0)|length }}",
       "2 1 0"},
      {"{{ get_recent_events(x, -3)|length }} {{ get_recent_events()|length }}", "0 8"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(render(c.text, {{"x", S(entity(1))}, {"y", S(entity(2))}}), c.expected) << c.text;
}

TEST_F(SceneFunctions, WhatWasHeardAndSeenComesFromTheirSubsystems) {
  EXPECT_EQ(render("[{{ get_recent_dialogue(x) }}][{{ get_scene_description() }}]", {{"x", S(entity(1))}}), "[][]");
  struct DialogueLog : DialoguePort {
    std::vector<std::pair<std::string, int>> asked;
    std::string heardBy(std::string_view id, int max) override {
      asked.emplace_back(std::string(id), max);
      return "Rosa: hey";
    }
  };
  // The test keeps its own pointer so that it can read the recorded calls after the port has taken
  // the fake.
  auto log = std::make_shared<DialogueLog>();
  portOf<DialoguePort>().replace(log);
  struct Vision : WebPort {
    std::string sceneDescription() override { return "A sunny beach."; }
  };
  portOf<WebPort>().replace(std::make_shared<Vision>());
  EXPECT_EQ(render("{{ get_recent_dialogue(x) }}|{{ get_recent_dialogue(x, 3.7) }}|{{ get_scene_description() }}",
                   {{"x", S(entity(1))}}),
            "Rosa: hey|Rosa: hey|A sunny beach.");
  // Without a count 10 lines are asked for, and 3.7 is cut to 3, not rounded up.
  EXPECT_EQ(log->asked, (std::vector<std::pair<std::string, int>>{{entity(1), 10}, {entity(1), 3}}));
}

TEST_F(SceneFunctions, MemoriesAreRecalledWithTheirArguments) {
  struct Asked {
    std::string id, query;
    int max;
  };
  // Static because member functions of a local struct cannot use the test's automatic variables.
  // It outlives the test body, hence the clear below for repeated runs.
  static std::vector<Asked> asked;
  static std::mutex askedMutex;
  asked.clear();
  struct Memories : MemoryPort {
    std::int64_t memoryCount(std::string_view id) override { return id == entity(1) ? 3 : 0; }
    List recall(std::string_view id, const std::string& query, int max) override {
      // A recall can run on another thread than the test, so the list is guarded here and where it
      // is read.
      std::lock_guard lock(askedMutex);
      asked.push_back({std::string(id), query, max});
      return List{Value::map(Map{{"content", S("Vic paid the rent")}, {"ago", S("2 days ago")}})};
    }
  };
  portOf<MemoryPort>().replace(std::make_shared<Memories>());
  EXPECT_EQ(
      render("{% for m in get_relevant_memories(x, 'the player', 2.7) %}- {{ m.content }} ({{ m.ago }}){% endfor %}"
             "|{{ get_relevant_memories(x)|length }}|{{ get_relevant_memories(y)|length }}|{{ get_memory_count(x) }}",
             {{"x", S(entity(1))}, {"y", S(entity(2))}}),
      "- Vic paid the rent (2 days ago)|1|0|3");
  std::lock_guard lock(askedMutex);
  ASSERT_EQ(asked.size(), 2u);  // nobody with no memories is asked for them
  EXPECT_EQ(asked[0].query, "the player");
  EXPECT_EQ(asked[0].max, 2);
  EXPECT_EQ(asked[1].query, "");
  EXPECT_EQ(asked[1].max, 5);
}

// A recall that waits for a model does not hold the prompt up: the render goes on without memories.
TEST_F(SceneFunctions, ASlowRecallDoesNotHoldARenderUp) {
  struct Gate {
    std::mutex mutex;
    std::condition_variable open;
    bool released = false;
  };
  // Static for the local struct's sake, so the flag has to be reset before a repeated run.
  static Gate gate;
  gate.released = false;
  struct SlowMemories : MemoryPort {
    std::int64_t memoryCount(std::string_view) override { return 1; }  // somebody with a memory to recall
    List recall(std::string_view, const std::string&, int) override {
      std::unique_lock lock(gate.mutex);
      // The predicate covers spurious wakeups and a release that came before the wait began.
      gate.open.wait(lock, [] { return gate.released; });
      return List{Value::map(Map{{"content", S("too late")}})};
    }
  };
  portOf<MemoryPort>().replace(std::make_shared<SlowMemories>());
  auto release = [] {
    {
      std::lock_guard lock(gate.mutex);
      gate.released = true;
    }
    gate.open.notify_all();
  };
  std::string rendered;
  // The render blocks until the clock moves, so it needs its own thread while this one advances
  // the time.
  std::thread render_([&] { rendered = render("[{{ get_relevant_memories(x)|length }}]", {{"x", S(entity(1))}}); });
  // Time may move once the render is parked on the clock. Advancing earlier could pass before its
  // wait has begun and leave the join hanging. The result is checked after the join, since leaving
  // the test with a joinable thread would terminate the program.
  bool waiting = corvane::test::waitUntil([&] { return testClock().parked(render_.get_id()); });
  if (!waiting) release();  // the render is stuck in the recall itself: let it go, and fail
  testClock().advance(2s);
  render_.join();
  EXPECT_TRUE(waiting);
  EXPECT_EQ(rendered, "[0]");
  // Released after the check, so "[0]" was rendered while the recall was still blocked.
  release();
  // The background recall still uses the gate and the fake, so it must end before the next test
  // starts.
  EXPECT_TRUE(corvane::test::waitUntil([] { return backgroundRunning() == 0; }));
}

TEST_F(SceneFunctions, MoodWords) {
  // Case is folded but spaces are not trimmed: "ANGRY" becomes "angry", while " sad" keeps its
  // space and yields two in a row.
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"{{ mood_description('Neutral') }}", "calm and even"},
      {"{{ mood_description() }}", "calm and even"},
      {"{{ mood_description('ANGRY') }}", "feeling angry"},
      {"{{ mood_description(' sad') }}", "feeling  sad"},
      {"{{ moodsList()|length }} {{ moodsList()|first }} {{ moodsList()|last }}", "30 neutral hostile"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace corvane::templates::test
