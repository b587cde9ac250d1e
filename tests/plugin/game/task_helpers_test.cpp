// The person task helpers against the simulated world: formation geometry against Python's math, the
// busy, standing, move-order and inside tables, the companion set-up and release, the protected test and
// the choice of a companion's fight target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/game/records.h"
#include "plugin/game/tasks.h"
#include "plugin/host/bindings.h"
#include "plugin/host/settings.h"
#include "plugin/world/world.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

using link::EntityId;
using plugin::Vec4;
namespace game = plugin::game;

// Every value Python's math gives for the expressions, one per line.
std::vector<double> python(const std::string& program) {
  std::string command = "python3 -c '" + program + "'";
  std::vector<double> values;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return values;
  char line[64];
  while (std::fgets(line, sizeof line, pipe)) values.push_back(std::strtod(line, nullptr));
  ::pclose(pipe);
  return values;
}

class TaskHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    game::resetGameRecords();
    game::resetTaskTables();
    plugin::pluginSettings().formation = plugin::FormationSettings{};
  }
  simhost::World& world() { return plugin.world(); }
  Vec4 at(const EntityId& id) { return plugin::positionOf(id); }
  StaticPlugin plugin;
};

TEST_F(TaskHelpers, FastSineAndArcTangentStayNearPythonsMath) {
  std::vector<float> angles;
  for (int i = -800; i <= 800; i += 7) angles.push_back(static_cast<float>(i) / 100.0f);
  std::ostringstream xs;
  for (float x : angles) xs << x << ",";
  auto sines = python("import math\nfor x in [" + xs.str() + "]: print(repr(math.sin(x)))");
  ASSERT_EQ(sines.size(), angles.size());
  for (std::size_t i = 0; i < angles.size(); ++i) EXPECT_NEAR(game::fastSine(angles[i]), sines[i], 0.0017) << angles[i];

  struct Point {
    float y, x;
  };
  std::vector<Point> points = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {1, 1}, {-2, 3}, {5, -0.5f}, {-0.25f, -4}, {3, 3}};
  for (int i = 0; i < 40; ++i) points.push_back({std::sin(i * 0.3f) * 3.0f, std::cos(i * 0.3f) * 2.0f});
  std::ostringstream ps;
  for (const Point& p : points) ps << "(" << p.y << "," << p.x << "),";
  auto angles2 = python("import math\nfor y, x in [" + ps.str() + "]: print(repr(math.atan2(y, x)))");
  ASSERT_EQ(angles2.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    EXPECT_NEAR(game::fastAtan2(points[i].y, points[i].x), angles2[i], 0.00025) << points[i].y << "," << points[i].x;
  EXPECT_EQ(game::fastAtan2(0, 0), 0.0f);
  // A heading the game got wrong gives 0 and returns at once.
  EXPECT_EQ(game::fastSine(INFINITY), 0.0f);
  EXPECT_EQ(game::fastSine(NAN), 0.0f);
  EXPECT_NEAR(game::fastSine(1e9f), std::sin(std::fmod(1e9f, 6.2831853f)), 0.0017);
}

TEST_F(TaskHelpers, FormationOffsetPerKind) {
  struct Case {
    std::uint32_t kind;
    float spacing;
    int n, m;
    float right, forward;
  };
  const float s = 3.0f;
  const Case cases[] = {
      {0, s, 0, 3, 1.15f, -0.6f},                               // pairs, without the spacing
      {0, s, 3, 3, -1.15f, -2.1f}, {1, s, 0, 3, 3.0f, 0.0f},    // line abreast
      {1, s, 3, 3, -6.0f, 0.0f},   {2, s, 2, 3, 0.0f, -9.0f},   // single file
      {3, s, 1, 3, -3.0f, -3.0f},                               // wedge
      {3, s, 4, 5, 9.0f, -9.0f},   {4, s, 0, 4, 0.0f, -3.0f},   // circle: place 0 behind the leader
      {4, s, 1, 4, -3.0f, 0.0f},   {4, s, 0, 0, 0.0f, -3.0f},   // no companions counted: a full turn per place
      {4, s, 1, 0, 0.0f, -3.0f},   {9, s, 0, 3, 1.15f, -0.6f},  // out of range: the pairs
  };
  for (const Case& c : cases) {
    plugin::pluginSettings().formation.kind = c.kind;
    plugin::pluginSettings().formation.spacing = c.spacing;
    game::Offset2 o = game::formationOffset(c.n, c.m);
    EXPECT_NEAR(o.right, c.right, 0.01f) << c.kind << " " << c.n << " of " << c.m;
    EXPECT_NEAR(o.forward, c.forward, 0.01f) << c.kind << " " << c.n << " of " << c.m;
  }
  // FORM: out-of-range kinds, spacings and paces fall back.
  struct Form {
    const char* line;
    std::uint32_t kind;
    float spacing;
    std::uint32_t pace;
  };
  for (const Form& f : {Form{"FORM\t4\t35\t3", 4, 3.5f, 3}, Form{"FORM\t5\t4\t4", 0, 2.0f, 0},
                        Form{"FORM\t2\t101\t1", 2, 2.0f, 1}, Form{"FORM\t1\t5\t2", 1, 0.5f, 2}}) {
    plugin.command(f.line);
    EXPECT_EQ(plugin::pluginSettings().formation.kind, f.kind) << f.line;
    EXPECT_FLOAT_EQ(plugin::pluginSettings().formation.spacing, f.spacing) << f.line;
    EXPECT_EQ(plugin::pluginSettings().formation.pace, f.pace) << f.line;
  }
}

TEST_F(TaskHelpers, BusyEntriesTakeTheLatestTimeAndReuseExpiredOnes) {
  std::vector<EntityId> people;
  for (int i = 0; i < 17; ++i) people.push_back(world().addPerson({130.0f + i, 200.0f, 30.0f}));
  game::markBusyFor(people[0], 60'000);
  game::markBusyFor(people[0], 1'000);  // shortens it
  EXPECT_TRUE(game::isBusyUntil(people[0]));
  simhost::SimHost::advance(1'001);
  EXPECT_FALSE(game::isBusyUntil(people[0]));
  // Sixteen more: the expired entry is reused first, so all sixteen fit.
  for (int i = 1; i < 17; ++i) game::markBusyFor(people[i], 10'000);
  for (int i = 1; i < 17; ++i) EXPECT_TRUE(game::isBusyUntil(people[i])) << i;
  // A seventeenth while all sixteen last: the first entry goes.
  game::markBusyFor(people[0], 10'000);
  EXPECT_TRUE(game::isBusyUntil(people[0]));
  EXPECT_FALSE(game::isBusyUntil(people[1]));  // it held the first entry
  int held = 0;
  for (int i = 1; i < 17; ++i) held += game::isBusyUntil(people[i]);
  EXPECT_EQ(held, 15);
  EXPECT_FALSE(game::isBusyUntil(EntityId{}));
  simhost::SimHost::advance(10'001);
}

TEST_F(TaskHelpers, StandingListAndMoveOrdersKeepTheirPlaces) {
  std::vector<EntityId> people;
  for (int i = 0; i < 10; ++i) people.push_back(world().addPerson({150.0f + i, 200.0f, 30.0f}));
  for (int i = 0; i < 8; ++i) game::noteStandingPerson(people[i]);
  game::noteStandingPerson(people[3]);  // already there
  EXPECT_TRUE(game::isStandingPerson(people[0]));
  game::noteStandingPerson(people[8]);  // a ninth replaces the first entry
  EXPECT_FALSE(game::isStandingPerson(people[0]));
  EXPECT_TRUE(game::isStandingPerson(people[8]));
  game::noteStandingPerson(people[9]);  // and so does every further one
  EXPECT_FALSE(game::isStandingPerson(people[8]));
  EXPECT_TRUE(game::isStandingPerson(people[9]));

  for (int i = 0; i < game::kMoveOrders; ++i) game::moveOrders()[i] = game::MoveOrder{};
  game::noteMoveOrder(people[0], people[1], 2.0f);
  EXPECT_EQ(game::moveOrders()[15].person, people[0]);  // the last empty entry first
  EXPECT_EQ(game::moveOrders()[15].deadline, simhost::SimHost::now() + 60'000);
  game::noteMoveOrder(people[2], people[1], 1.0f);
  EXPECT_EQ(game::moveOrders()[14].person, people[2]);
  game::noteMoveOrder(people[0], people[3], 1.0f);  // the same person keeps its entry
  EXPECT_EQ(game::moveOrders()[15].target, people[3]);
  EXPECT_FLOAT_EQ(game::moveOrders()[15].value, 1.0f);
}

TEST_F(TaskHelpers, GoInsideIsClampedAndComingOutIsReported) {
  auto& ana = world().people[0];
  struct Case {
    std::uint64_t asked, kept;
  };
  for (Case c : {Case{1'000, 5'000}, Case{3'600'000, 600'000}, Case{20'000, 20'000}}) {
    game::goInsidePerson(ana.id, c.asked);
    const game::InsideEntry* entry = nullptr;
    for (int i = 0; i < game::kInsideEntries; ++i)
      if (game::insideEntries()[i].person == ana.id) entry = &game::insideEntries()[i];
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->until, simhost::SimHost::now() + c.kept) << c.asked;
  }
  EXPECT_TRUE(ana.hidden);
  EXPECT_EQ(ana.presence, 0);
  for (int i = 0; i < game::kInsideEntries; ++i)
    if (game::insideEntries()[i].person == ana.id) game::bringOutPerson(game::insideEntries()[i]);
  EXPECT_FALSE(ana.hidden);
  EXPECT_EQ(ana.presence, 1);
  EXPECT_EQ(ana.task, simhost::Person::Task::Wander);  // a stranger roams on
  char id[33];
  std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(ana.id.first),
                static_cast<unsigned long long>(ana.id.second));
  EXPECT_EQ(plugin.lastLine(), std::string("{\"t\":\"came_out\",\"id\":\"") + id + "\"}");

  // Nobody, somebody gone and a story character stay where they are.
  world().people[1].storyCharacter = 0x1234;
  plugin.samplePeople();
  for (const EntityId& id2 : {EntityId{}, EntityId{9, 9}, world().people[1].id}) game::goInsidePerson(id2, 9'000);
  for (int i = 0; i < game::kInsideEntries; ++i) EXPECT_TRUE(game::insideEntries()[i].person.isZero());
}

TEST_F(TaskHelpers, ACompanionIsBoundAndReleasedWithItsSavedGroups) {
  auto& ben = world().people[1];
  ben.group = 0x11111111u;
  ben.defaultGroup = 0x22222222u;
  ben.gameGroup = world().playerGroup;  // the game put it into the player's group
  world().player.group = 0x33333333u;
  plugin.samplePeople();  // the snapshot keeps the player's group hash
  ASSERT_TRUE(game::claimCompanionSlot(ben.id, true));
  game::bindCompanion(ben.id, world().player.id);
  const game::CompanionSlot* slot = game::companionSlotById(ben.id);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->savedGroup, 0x11111111);
  EXPECT_EQ(slot->savedDefaultGroup, 0x22222222);
  EXPECT_TRUE(slot->guard);
  EXPECT_EQ(ben.group, 0x33333333u);
  EXPECT_EQ(ben.defaultGroup, 0x33333333u);
  EXPECT_EQ(ben.groupRelations[0x33333333u], 0);
  EXPECT_TRUE(ben.keptByPlugin && ben.blockEvents && ben.keepTask);
  EXPECT_TRUE(ben.attributes[7] && ben.attributes[43] && ben.attributes[23] && !ben.attributes[8]);
  EXPECT_EQ(ben.combatRange, 60);
  // Out of the player's group and into the plug-in's own, once.
  EXPECT_FALSE(ben.gameGroup.isZero());
  EXPECT_FALSE(ben.gameGroup == world().playerGroup);
  EXPECT_EQ(world().groups.size(), 1u);
  EXPECT_NE(slot->groupChangedAt, 0u);

  game::releaseCompanion(ben.id);
  EXPECT_EQ(game::companionSlotById(ben.id), nullptr);
  EXPECT_EQ(ben.group, 0x11111111u);
  EXPECT_EQ(ben.defaultGroup, 0x22222222u);
  EXPECT_FALSE(ben.attributes[7]);
  EXPECT_FALSE(ben.blockEvents || ben.keepTask || ben.keptByPlugin);
  EXPECT_TRUE(ben.gameGroup.isZero());
  EXPECT_EQ(ben.task, simhost::Person::Task::Wander);
  // The freed slot is empty: both follow fields -1, the radii back.
  const game::CompanionSlot& freed = game::companionSlots()[0];
  EXPECT_TRUE(freed.id.isZero());
  EXPECT_EQ(freed.followKind, -1);
  EXPECT_EQ(freed.followSpeedClass, -1);
  EXPECT_FLOAT_EQ(freed.busyRadius, 100.0f);
  EXPECT_FLOAT_EQ(freed.detourRadius, 90.0f);
  EXPECT_EQ(game::companionSlotById(EntityId{}), nullptr);  // the zero id never matches a free slot
}

TEST_F(TaskHelpers, AFightOrderAtThePlayerOrAnotherCompanionIsRefused) {
  const auto& people = world().people;
  ASSERT_TRUE(game::claimCompanionSlot(people[0].id, false));
  ASSERT_TRUE(game::claimCompanionSlot(people[1].id, false));
  struct Case {
    EntityId person, target;
    bool refused;
  };
  const Case cases[] = {
      {people[0].id, world().player.id, true},  {people[0].id, people[1].id, true}, {people[0].id, people[2].id, false},
      {people[2].id, world().player.id, false}, {people[0].id, EntityId{}, false},
  };
  for (const Case& c : cases) {
    std::size_t before = plugin.host.logCount("a companion was told to fight you or another companion: ignored");
    EXPECT_EQ(game::refuseCompanionFight(c.person, c.target), c.refused);
    EXPECT_EQ(plugin.host.logCount("a companion was told to fight you or another companion: ignored"),
              before + (c.refused ? 1 : 0));
  }
}

TEST_F(TaskHelpers, FollowInFormationPicksTheSpeedClassAndNotesIt) {
  auto& ana = world().people[0];
  ASSERT_TRUE(game::claimCompanionSlot(ana.id, false));
  struct Case {
    std::uint32_t pace;
    float leaderSpeed;
    float distance;
    int speedClass;
  };
  const Case cases[] = {{0, 1.0f, 5, 1},  {0, 3.0f, 5, 2}, {0, 6.0f, 5, 3}, {0, 1.0f, 30, 2},
                        {0, 1.0f, 61, 3}, {1, 6.0f, 5, 1}, {3, 0.0f, 5, 3}, {1, 0.0f, 26, 2}};
  for (const Case& c : cases) {
    plugin::pluginSettings().formation.pace = c.pace;
    world().player.speed = c.leaderSpeed;
    ana.position = {world().player.position.x + c.distance, world().player.position.y, world().player.position.z};
    game::followInFormation(ana.id, world().player.id, 0);
    const game::CompanionSlot* slot = game::companionSlotById(ana.id);
    EXPECT_EQ(slot->followSpeedClass, c.speedClass) << c.pace << " " << c.leaderSpeed << " " << c.distance;
    EXPECT_EQ(slot->followKind, 0);
    EXPECT_EQ(slot->followOrderedAt, simhost::SimHost::now());
    EXPECT_EQ(ana.task, simhost::Person::Task::Follow);
    EXPECT_TRUE(ana.keepTask);
  }
  // With the formation native switched off the fallback follow native serves.
  plugin.command("NATOFF\t1fbf2ed19e1c9f48");
  plugin.host.clearCalls();
  game::followInFormation(ana.id, world().player.id, 0);
  EXPECT_EQ(plugin.host.callCount(0xCA847381CFB51BD1ull), 1u);
}

// The cases that matter: a fight with a companion beats a hostile shooter close by (500 + 50 against
// 1500 + 2); among people who fight the player the one nearest the companion; armed police only while
// the player is wanted.
TEST_F(TaskHelpers, ACompanionsFightTargetFollowsTheClassesThenTheDistance) {
  auto& w = world();
  w.people.clear();
  plugin.command("RADIUS\t120");
  const simhost::Position p = w.player.position;
  auto person = [&](float dx) { return w.addPerson({p.x + dx, p.y, p.z}); };
  EntityId companion = person(-30.0f);
  ASSERT_TRUE(game::claimCompanionSlot(companion, false));
  EntityId brawler = person(20.0f);   // 50 m from the companion, fights it
  EntityId shooter = person(-28.0f);  // 2 m from the companion, armed, shooting, hostile
  EntityId cop = person(-25.0f);      // armed police
  EntityId far = person(70.0f);       // fights the player, beyond 60 m
  auto* b = w.findPerson(brawler);
  b->inCombat = true;
  b->combatTarget = companion;
  auto* s = w.findPerson(shooter);
  s->armed = s->shooting = true;
  s->relation = 4;
  auto* c = w.findPerson(cop);
  c->armed = true;
  c->group = 0xa49e591cu;
  auto* f = w.findPerson(far);
  f->inCombat = true;
  plugin.samplePeople();
  auto pick = [&] { return game::pickCompanionFightTarget(w.player.id, at(w.player.id), at(companion)); };
  EXPECT_EQ(pick(), brawler);

  b->inCombat = false;
  EXPECT_EQ(pick(), shooter);
  s->relation = 3;  // not hostile: no longer a target
  EXPECT_EQ(pick(), EntityId{}) << "police who neither fight nor shoot, with the player not wanted";
  w.player.wanted = 1;
  EXPECT_EQ(pick(), cop);
  w.player.wanted = 0;

  // Two people fighting the player: the one nearer the companion.
  EntityId near1 = person(-10.0f);
  EntityId near2 = person(-20.0f);
  w.findPerson(near1)->inCombat = true;
  w.findPerson(near2)->inCombat = true;
  plugin.samplePeople();
  EXPECT_EQ(pick(), near2);
  // The dead and the ones the plug-in made are never picked.
  w.findPerson(near2)->dead = true;
  EXPECT_EQ(pick(), near1);
  game::rememberSpawnedPerson(near1);
  EXPECT_EQ(pick(), EntityId{});
  plugin.command("RADIUS\t45");
}

TEST_F(TaskHelpers, TheProtectedTestUsesTheListThenTheSpotTest) {
  auto& w = world();
  w.people[1].storyCharacter = 0x42;
  plugin.samplePeople();
  EXPECT_FALSE(game::entityAliveById(w.people[0].id));
  EXPECT_TRUE(game::entityAliveById(w.people[1].id));
  // Not listed (far away): the test made on the spot.
  EntityId outside = w.addPerson({w.player.position.x + 100.0f, w.player.position.y, 30.0f});
  w.findPerson(outside)->storyCharacter = 0x43;
  EXPECT_TRUE(game::entityAliveById(outside));
  game::rememberSpawnedPerson(outside);  // a person the plug-in made or took is never protected
  EXPECT_FALSE(game::entityAliveById(outside));
}

// The world sampler reads game control's own tables: the people the plug-in keeps are listed up to
// 300 m away, and a companion is written as a follower (a bodyguard also as a guard).
TEST_F(TaskHelpers, TheSnapshotListsKeptPeopleAndMarksCompanions) {
  auto& w = world();
  EntityId kept = w.addPerson({w.player.position.x + 200.0f, w.player.position.y, 30.0f});
  const EntityId ana = w.people[0].id, ben = w.people[1].id;
  plugin.samplePeople();
  auto listed = [&](const EntityId& id) {
    const auto& people = plugin::world::peopleList();
    for (int i = 0; i < people.count; ++i)
      if (people.entries[i] == id) return true;
    return false;
  };
  EXPECT_FALSE(listed(kept));
  game::rememberSpawnedPerson(kept);
  ASSERT_TRUE(game::claimCompanionSlot(ana, true));
  ASSERT_TRUE(game::claimCompanionSlot(ben, false));
  plugin.samplePeople();
  EXPECT_TRUE(listed(kept));
  auto entryOf = [&](const EntityId& id) {
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                  static_cast<unsigned long long>(id.second));
    std::string line = plugin.lastLine();
    std::size_t at = line.find(std::string("{\"id\":\"") + text);
    return at == std::string::npos ? std::string() : line.substr(at, line.find('}', at) - at);
  };
  EXPECT_NE(entryOf(ana).find("\"follower\":true,\"guard\":true"), std::string::npos) << entryOf(ana);
  EXPECT_NE(entryOf(ben).find("\"follower\":true,\"guard\":false"), std::string::npos) << entryOf(ben);
  EXPECT_NE(entryOf(kept).find("\"follower\":false"), std::string::npos) << entryOf(kept);
}

TEST_F(TaskHelpers, The161stSpawnedPersonReplacesTheFarthest) {
  auto& w = world();
  std::vector<EntityId> spawned;
  for (int i = 0; i < game::kSpawnedPeople; ++i) {
    spawned.push_back(w.addPerson({w.player.position.x + static_cast<float>(i % 7), 300.0f, 30.0f}));
    game::rememberSpawnedPerson(spawned.back());
  }
  w.findPerson(spawned[40])->position.y = 900.0f;  // the farthest
  EntityId next = w.addPerson({100.0f, 100.0f, 30.0f});
  game::rememberSpawnedPerson(next);
  EXPECT_TRUE(game::isSpawnedPerson(next));
  EXPECT_FALSE(game::isSpawnedPerson(spawned[40]));
  game::rememberSpawnedPerson(next);  // listed once
  // A vanished person's entry is reused first.
  EntityId another = w.addPerson({100.0f, 101.0f, 30.0f});  // before the removal: ids follow the list's size
  std::erase_if(w.people, [&](const simhost::Person& p) { return p.id == spawned[7]; });
  game::rememberSpawnedPerson(another);
  EXPECT_EQ(game::spawnedPeople()[7], another);
  EXPECT_FALSE(game::isSpawnedPerson(EntityId{}));
}

}  // namespace
}  // namespace corvane::test
