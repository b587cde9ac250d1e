// The caches and the store hooks of the personas under many tasks at once (run under the thread
// sanitizer too): snapshots observed while prompts read roles, place kinds, quirks and traits.
#include <atomic>
#include <thread>

#include "program/persona/persona_text.h"
#include "program/persona/places.h"
#include "program/persona/quirks.h"
#include "program/persona/roles.h"
#include "program/persona/traits.h"
#include "tests/program/persona/persona_fixture.h"
#include "tests/support/wait.h"

namespace corvane::persona {
namespace {

using test::PersonaTest;

TEST_F(PersonaTest, ObservationAndPromptReadersRunTogether) {
  std::vector<Place> list;
  for (int i = 0; i < 50; ++i) list.push_back(test::place("Bar " + std::to_string(i), "Food & Drink", i * 40.0, 0));
  addPlaces(std::move(list));
  constexpr int kPeople = 20;
  std::atomic<bool> stop = false;
  std::vector<std::jthread> readers;
  std::atomic<int> quirks = 0;
  std::atomic<int> started = 0;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&, r] {
      int round = 0;
      ++started;
      while (!stop) {
        int i = (round++ * 7 + r) % kPeople;
        Ped p = test::ped(test::entity(i), i * 40.0 + r, 3);
        (void)chattiness(p);
        (void)placeMood(p);
        (void)placeKind(r, i * 13.0, round % 50);
        npcs::NPC n = npcs::npcSnapshot(test::entity(i));
        if (!n.Key.empty() && !quirkFor(n).empty()) ++quirks;
        (void)traitsLens(12, n);
        (void)bioText(n);
      }
    });
  // On a loaded machine the readers may start late: the writes begin once they run, and the readers go
  // on until they have met a stored person.
  EXPECT_TRUE(corvane::test::waitUntil([&] { return started == 4; }));
  for (int pass = 0; pass < 200; ++pass) {
    std::vector<npcs::PedFacts> people;
    for (int i = 0; i < kPeople; ++i) {
      npcs::PedFacts f = test::facts(test::entity(i), i % 2 == 0);
      f.X = i * 40.0;
      f.Scnt = pass % 2 ? test::kDancing : test::kSmoking;
      people.push_back(f);
    }
    npcs::observePeople(people, timeNow());
  }
  EXPECT_TRUE(corvane::test::waitUntil([&] { return quirks > 0; }));
  stop = true;
  readers.clear();
  for (int i = 0; i < kPeople; ++i) {
    npcs::NPC n = npcs::npcSnapshot(test::entity(i));
    EXPECT_TRUE(n.FirstNoted) << i;
    EXPECT_EQ(n.FirstPlace, "Bar " + std::to_string(i));  // the first sighting, never overwritten
    if (!n.Quirk.empty()) {
      EXPECT_EQ(quirkFor(n), n.Quirk);  // a stored quirk never changes
    }
  }
}

}  // namespace
}  // namespace corvane::persona
