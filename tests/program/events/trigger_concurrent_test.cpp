// Firing from many tasks at once: the selection under the trigger lock keeps cooldowns and counters
// exact, and reloads may swap the set while events fire.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "program/events/trigger.h"
#include "tests/program/events/events_fixture.h"
#include "tests/program/events/trigger_fixture.h"

namespace corvane::events::test {
namespace {

// Fires the same event type from eight threads while the same threads reload the trigger files,
// then compares the counters with exact totals. One trigger comes from a file and has no cooldown,
// so each event must count; the other comes from a mod and has a long cooldown, so a single event
// may win. A count lost in a reload or two threads passing the cooldown together would show as a
// wrong number.
class TriggersConcurrent : public EventsTest {};

// Gives -1 for a name that isn't listed, so a trigger lost in a reload can't be mistaken for one
// that never fired.
std::int64_t firedOf(std::string_view name) {
  for (const auto& t : triggerList())
    if (t.Name == name) return t.Fired;
  return -1;
}

TEST_F(TriggersConcurrent, CooldownsAndCountersStayExact) {
  std::filesystem::create_directories(folder_.path() / "triggers");
  corvane::test::writeFile(folder_.path() / "triggers" / "each.yaml",
                           "name: each\nenabled: true\neventCriteria: {eventType: death}\n"
                           "response: {type: short_lived_event, content: \"{{ event.text }}\"}\n");
  reloadTriggers();
  ASSERT_TRUE(registerAPITrigger("name: once\nenabled: true\ncooldownSeconds: 600\neventCriteria: {eventType: death}\n"
                                 "response: {type: short_lived_event, content: x}\n",
                                 "Mod A")
                  .has_value());
  constexpr int kTasks = 8, kEach = 40;
  std::vector<std::jthread> tasks;
  for (int t = 0; t < kTasks; ++t)
    tasks.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        fireTriggers(makeEvent({.type = "death", .text = std::to_string(t) + "-" + std::to_string(i)}));
        // Each task reloads at 0, 10, 20 and 30, which makes 32 reloads mixed in with the firing.
        if (i % 10 == 0) reloadTriggers();
      }
    });
  // Destroying the jthreads joins them, so the counters are read only after the last event has
  // been fired.
  tasks.clear();
  // 8 tasks with 40 events each make 320, with nothing lost when a reload swaps the set.
  EXPECT_EQ(firedOf("each"), kTasks * kEach);
  // The first event to be selected starts the cooldown of 600 s, and the other 319 must find it
  // running.
  EXPECT_EQ(firedOf("once"), 1);
  // The 321 fires overrun the log, which must stop at its limit under concurrent writes too.
  EXPECT_EQ(triggerFires().size(), kFireLogSize);
  EXPECT_TRUE(backgroundIdle());
}

}  // namespace
}  // namespace corvane::events::test
