// The store's indexes of companions, kept people and people with plug-in values, against a full walk of
// the store after each change the program makes to those fields or to the maps.
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "program/chains/chains.h"
#include "program/npcs/npcclear.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npclines.h"
#include "program/npcs/persistent.h"
#include "tests/program/npcs/people_fixture.h"

namespace corvane::npcs {
namespace {

using test::entity;

// How a step's change reaches the indexes: kept in place, or by a walk of the whole store at the next
// visit because the step had the maps or a record handed out to change. Once a step has started a save
// in the background (a stop of following, a persistence), the save may hand the maps out at any time:
// later steps are only compared.
enum class Upkeep { InPlace, Rebuilt, Either };

class StoreIndexes : public test::PeopleTest {
 protected:
  static std::vector<std::string> sorted(const std::unordered_set<std::string>& keys) {
    std::vector<std::string> out(keys.begin(), keys.end());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The indexes and the walk in one hold of the store lock, so that a save in the background cannot
  // come between them. The indexes are read first: the walk must not be what brings them up to date.
  void expectIndexesMatchTheStore(const std::string& step) {
    std::vector<std::string> companions, kept, withMeta, walkedCompanions, walkedKept, walkedWithMeta;
    {
      std::lock_guard lock(storeMutex());
      companions = sorted(detail::indexedKeysHeld(Indexed::Companions));
      kept = sorted(detail::indexedKeysHeld(Indexed::Kept));
      withMeta = sorted(detail::indexedKeysHeld(Indexed::WithMeta));
      readEveryRecordHeld([&](const std::string& key, const NPC& n) {
        if (n.Following || n.Guard) walkedCompanions.push_back(key);
        if (!n.CVID.empty()) walkedKept.push_back(key);
        if (!n.Meta.empty()) walkedWithMeta.push_back(key);
      });
    }
    for (auto* keys : {&walkedCompanions, &walkedKept, &walkedWithMeta}) std::sort(keys->begin(), keys->end());
    EXPECT_EQ(companions, walkedCompanions) << step;
    EXPECT_EQ(kept, walkedKept) << step;
    EXPECT_EQ(withMeta, walkedWithMeta) << step;
    everHeld[0] |= !companions.empty();
    everHeld[1] |= !kept.empty();
    everHeld[2] |= !withMeta.empty();
  }

  bool everHeld[3] = {};  // whether each index held someone at one of the comparisons

  void see(const std::vector<PedFacts>& people) { observePeople(people, timeNow()); }

  static PedFacts facts(int n, bool follower = false, bool guard = false, std::int64_t model = 1885233650) {
    PedFacts p = test::person(entity(n), model);
    p.Follower = follower;
    p.Guard = guard;
    return p;
  }
};

TEST_F(StoreIndexes, EveryChangeOfTheFieldsOrTheMapsIsFoundByTheIndexes) {
  updateConfig([](Config& c) { c.SaveChain = "main"; });
  loadChain();
  loadNPCStore();
  struct Step {
    std::string name;
    std::function<void()> change;
    Upkeep upkeep;
  };
  const std::vector<Step> steps = {
      {"a snapshot with a follower, a guard and passers-by",
       [&] {
         snapshot({{.id = entity(1), .follower = true}, {.id = entity(2)}, {.id = entity(3)}, {.id = entity(4)}});
         see({facts(5, false, true)});
       },
       Upkeep::InPlace},
      {"the follower stops and a passer-by follows",
       [&] {
         snapshot({{.id = entity(1)}, {.id = entity(2), .follower = true}, {.id = entity(3)}, {.id = entity(4)}});
       },
       Upkeep::InPlace},
      {"the guard's ped turns into another model", [&] { see({facts(5, false, false, 42)}); }, Upkeep::InPlace},
      {"the program has someone follow", [&] { setFollowing(entity(3), true); }, Upkeep::InPlace},
      {"a plug-in value is set", [&] { withNPC(entity(4), [](NPC& n) { n.Meta["drunk.level"] = 2.5; }); },
       Upkeep::InPlace},
      {"another is set and one erased",
       [&] {
         withNPC(entity(1), [](NPC& n) { n.Meta["drunk.level"] = 1; });
         withNPC(entity(4), [](NPC& n) { n.Meta.erase("drunk.level"); });
       },
       Upkeep::InPlace},
      {"the values are cleared", [&] { withNPC(entity(1), [](NPC& n) { n.Meta.clear(); }); }, Upkeep::InPlace},
      {"a change that throws halfway",
       [&] {
         try {
           withNPC(entity(4), [](NPC& n) {
             n.Meta["drunk.level"] = 4;
             n.Following = true;
             throw std::runtime_error("halfway");
           });
         } catch (const std::runtime_error&) {
         }
       },
       Upkeep::InPlace},
      {"the program stops them", [&] { setFollowing(entity(3), false); }, Upkeep::Either},
      {"the follower is made persistent", [&] { ASSERT_TRUE(persistNPC(entity(2), "has been following")); },
       Upkeep::Rebuilt},
      {"a passer-by moves to a new entity",
       [&] { ASSERT_FALSE(moveToEntity(npcKeyFor(entity(3)), entity(6)).empty()); }, Upkeep::Rebuilt},
      {"the persistent person moves to a new entity",
       [&] { ASSERT_FALSE(moveToEntity(npcKeyFor(entity(2)), entity(7)).empty()); }, Upkeep::Rebuilt},
      {"the program stops them too", [&] { setFollowing(entity(4), false); }, Upkeep::Either},
      {"a person with plug-in values is cleared", [&] { ASSERT_EQ(clearNPCKeys({npcKeyFor(entity(4))}), 1); },
       Upkeep::Rebuilt},
      {"a snapshot after the rebuilds",
       [&] {
         snapshot({{.id = entity(1), .follower = true}, {.id = entity(7)}, {.id = entity(8), .follower = true}});
       },
       Upkeep::Either},
      {"a save drops the passers-by and followers nobody saw for two hours",
       [&] {
         test::testClock().advance(kKeepUnseen + std::chrono::minutes(1));
         ASSERT_TRUE(saveNPCStore());
       },
       Upkeep::InPlace},
      {"the store is saved and read back",
       [&] {
         ASSERT_TRUE(saveNPCStore());
         test::resetStore();
         loadNPCStore();
       },
       Upkeep::Rebuilt},
      {"the chain is switched away and back",
       [&] {
         ASSERT_TRUE(switchChain("elsewhere"));
         expectIndexesMatchTheStore("on the other chain");
         ASSERT_TRUE(switchChain("main"));
       },
       Upkeep::Rebuilt},
  };
  expectIndexesMatchTheStore("the empty store");
  for (const Step& step : steps) {
    const std::size_t rebuildsBefore = indexRebuilds();
    step.change();
    expectIndexesMatchTheStore(step.name);
    switch (step.upkeep) {
      case Upkeep::InPlace: EXPECT_EQ(indexRebuilds(), rebuildsBefore) << step.name << " walked the store"; break;
      case Upkeep::Rebuilt: EXPECT_GT(indexRebuilds(), rebuildsBefore) << step.name; break;
      case Upkeep::Either: break;
    }
  }
  // Each index must have held someone at some step for the comparisons to mean anything.
  EXPECT_TRUE(everHeld[0] && everHeld[1] && everHeld[2]);
}

TEST_F(StoreIndexes, AVisitAfterTheMapsWereHandedOutSeesWhatWasDoneWithThem) {
  see({facts(1), facts(2)});
  expectIndexesMatchTheStore("two passers-by");
  struct Case {
    std::string name;
    std::function<void(StoreMaps&)> change;
  };
  const std::vector<Case> cases = {
      {"a field set in place", [](StoreMaps& m) { m.records.begin()->second->Guard = true; }},
      {"a record put",
       [](StoreMaps& m) {
         auto n = std::make_shared<NPC>();
         n->Key = "cv:cv-0900";
         n->CVID = "cv-0900";
         n->Meta["a.b"] = true;
         m.records[n->Key] = n;
       }},
      {"a record replaced under its key", [](StoreMaps& m) { m.records["cv:cv-0900"] = std::make_shared<NPC>(); }},
      {"every record erased", [](StoreMaps& m) { m.records.clear(); }},
  };
  {
    std::lock_guard lock(storeMutex());
    if (NPC* n = lookupToChange(entity(1))) n->Following = true;
  }
  expectIndexesMatchTheStore("a record changed through lookupToChange");
  for (const Case& c : cases) {
    {
      std::lock_guard lock(storeMutex());
      c.change(storeMaps());
    }
    expectIndexesMatchTheStore(c.name);
  }
}

}  // namespace
}  // namespace corvane::npcs
