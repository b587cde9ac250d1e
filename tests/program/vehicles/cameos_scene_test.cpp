// Cameos through the installed program and the real game link: the test plays the plug-in (EXISTS,
// SPAWN, NODE answered by the scene's rules), moves the injected clock and reads the ACT lines, the
// session log and the director's notes. Also the usual places a cameo is chosen by, as tables.
#include "program/companions/cameos.h"

#include <gtest/gtest.h>

#include <map>
#include <cmath>
#include <numbers>
#include <optional>

#include "program/base/port.h"
#include "program/base/random.h"
#include "program/companions/ambient.h"
#include "program/companions/plugins_port.h"
#include "program/companions/restoring/restoring.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "tests/program/vehicles/drive_fixture.h"
#include "tests/support/wait.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using companions::Anchor;
using test::entity;
using test::testClock;

// Reads "x,y,z" as the game link writes positions. Coordinates that the text lacks stay 0, so
// "12.5,-3" gives {12.5, -3, 0}, and text that does not start with a number makes std::stod throw,
// which fails the test.
std::array<double, 3> coords(const std::string& text) {
  std::array<double, 3> out{};
  std::size_t at = 0;
  for (double& v : out) {
    // std::stod stops at the first character that cannot belong to the number, here the comma, so
    // the whole rest of the text can be handed over.
    v = std::stod(text.substr(at));
    at = text.find(',', at);
    if (at == std::string::npos) break;
    ++at;
  }
  return out;
}

// Every draw the same: a third of three is 2, a coin shows heads, a unit number is 0.
struct FixedRandom final : Random {
  std::uint64_t next() override { return 5; }
};

// Plays the game for the cameo tests. The rule set in SetUp answers the program's requests from
// there and spawnsWork, which a test changes to steer what happens, while spawns and notes collect
// what the program did. People from persistent() are known to the store but out of the game, which
// is the state a cameo starts from.
class CameoScene : public test::DriveTest {
 protected:
  // Holds a reference to the fixture, so TearDown has to take it out of the port before the
  // fixture goes.
  struct DirectorLog final : companions::PluginsPort {
    explicit DirectorLog(CameoScene& scene) : scene(scene) {}
    void dirNote(const std::string& text) override {
      std::lock_guard lock(scene.notesMutex);
      scene.notes.push_back(text);
    }
    CameoScene& scene;
  };
  void SetUp() override {
    DriveTest::SetUp();
    // A pointer to a member is handed over, so TearDown resets it. The fixed seed makes the draws
    // the same from run to run.
    setRandom(&random);
    // The tests reuse the same entity numbers, so a pick in one test must not hold back the person
    // of the next.
    companions::clearCameoCooldowns();
    // The story director above the vehicles is not installed here: its log is the notes kept below.
    portOf<companions::PluginsPort>().replace(std::make_shared<DirectorLog>(*this));
    // Gets a request split into its fields, f[0] being the verb, and gives the kind of the reply
    // with its JSON fields.
    rule = [this](const std::vector<std::string>& f) -> std::pair<std::string, std::string> {
      if (f[0] == "EXISTS") {
        if (!there) return {"exists", R"("exists":false)"};
        return {"exists", fmt::format(R"("exists":true,"x":{},"y":{},"z":0,"mk":"0000abcd","veh":false)", there->first,
                                      there->second)};
      }
      if (f[0] == "SPAWN") {
        // Recorded before the refusal below, so spawns counts attempts and not successes. The test
        // with spawnsWork = false relies on this when it expects one entry.
        spawns.push_back(f);
        if (!spawnsWork) return {"spawned", R"("ok":false,"why":"the game refused it")"};
        // The number comes from the count of requests: the first spawn is entity(101), the second
        // entity(102). That keeps them apart from the low numbers the tests give to their own
        // people.
        return {"spawned", R"("ok":true,"id":")" + entity(100 + static_cast<int>(spawns.size())) + "\""};
      }
      // Vehicles are refused and no NODE request succeeds, which leaves arriving on foot through
      // SPAWN.
      if (f[0] == "SPAWNVEH") return {"spawned", R"("ok":false,"why":"the game refused it")"};
      if (f[0] == "NODE") return {"node", R"("ok":false)"};
      return {};
    };
  }
  // The log and the random source both live in this fixture, so they are taken out before the base
  // class tears down and the members are destroyed.
  void TearDown() override {
    portOf<companions::PluginsPort>().replace(nullptr);
    setRandom(nullptr);
    DriveTest::TearDown();
  }
  // A persistent person the store knows, no longer in the snapshot.
  std::string persistent(int n, const std::string& name) {
    // The person is shown first so that getNPC makes the record of somebody in the snapshot. They
    // can be taken out again once the record is persistent, has its biography and is named.
    scene.peds.push_back({.id = entity(n), .x = 500});
    showScene();
    npcs::getNPC(entity(n));
    EXPECT_TRUE(npcs::persistNPC(entity(n), "test"));
    // Named once the persona is made: making it names the person from the name's parts, in the background.
    EXPECT_TRUE(
        corvane::test::waitUntil([&] { return npcs::npcSnapshot(npcs::npcKeyFor(entity(n))).Bio.has_value(); }));
    // Comes after the wait for the biography: a name given earlier could be overwritten by the
    // persona still being made.
    const std::string key = person(entity(n), name);
    // Leaving the snapshot matters as much as being persistent, since people who are in the game
    // are not listed as candidates.
    std::erase_if(scene.peds, [&](const test::Person& p) { return p.id == entity(n); });
    showScene();
    return key;
  }
  template <class F>
  auto whileGamePlays(F&& ask) {
    // Filled in by the other thread later on, and being an optional it asks for no default
    // constructor of the answer's type.
    std::optional<decltype(ask())> answer;
    corvane::test::WatchedThread task([&] { answer = ask(); });
    EXPECT_TRUE(stepUntil([&] { return task.done(); }, 120s, {task}));
    // The join comes before the read, so the answer is complete and visible to this thread.
    task.join();
    return *answer;
  }
  bool cameo() {
    return whileGamePlays([this] { return companions::inPersistentCameo(*currentWorld()); });
  }
  // Gives a copy made under the lock, so the caller may index it while further notes arrive.
  std::vector<std::string> notesSoFar() {
    std::lock_guard lock(notesMutex);
    return notes;
  }

  SeededRandom random{7};
  // Empty means the game answers that the entity does not exist.
  std::optional<std::pair<double, double>> there;  // where the game says a record's entity is
  bool spawnsWork = true;
  // The fields of every SPAWN request, in order. Field 3 is the position as "x,y,z".
  std::vector<std::vector<std::string>> spawns;
  std::mutex notesMutex;  // guards notes
  std::vector<std::string> notes;
};

// Builds a record that has just the places given. A null argument means the place is not known,
// and the last position {0, 0} stands for none, as the first case of the anchors' table shows.
npcs::NPC withPlaces(Json bioAddress, Json quickHome, Json quickSchedule, std::array<double, 2> last,
                     Json bioSchedule = nullptr) {
  npcs::NPC npc;
  // Bio is made only when one of its two parts is given, so the tables can also hold people
  // without any biography. Quick below is handled the same way.
  if (!bioAddress.is_null() || !bioSchedule.is_null()) {
    npc.Bio.emplace();
    npc.Bio->Address = std::move(bioAddress);
    npc.Bio->Schedule = std::move(bioSchedule);
  }
  if (!quickHome.is_null() || !quickSchedule.is_null()) {
    npc.Quick.emplace();
    npc.Quick->Home = std::move(quickHome);
    npc.Quick->Schedule = std::move(quickSchedule);
  }
  npc.LastPos = {last[0], last[1], 0};
  return npc;
}

// An entry of a day's schedule in the shape the program reads, with the place as an [x, y, z]
// array. The category decides whether it counts as home or work.
Json entryAt(const char* category, double x, double y) {
  return Json{{"startTime", 9}, {"category", category}, {"locationName", "somewhere"}, {"locationCoords", {x, y, 0}}};
}

// The order is the biography's address, the quick home, the entries of the quick day, then the
// last position. In the full case the biography's own day at (99, 99) gives no anchor. A home at x
// = 0 is dropped, yet a last position of (0, 7) is kept, so the two are tested differently.
TEST(CameoPlaces, TheAnchorsOfAPersonInTheirOrder) {
  struct Case {
    const char* what;
    npcs::NPC npc;
    std::vector<Anchor> anchors;
  };
  // A coordinate that is text does not drop the place: the anchor is kept with NaN in its stead.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"nothing known", withPlaces(nullptr, nullptr, nullptr, {0, 0}), {}},
      {"a home at x = 0", withPlaces(nullptr, Json{{"x", 0}, {"y", 50}}, nullptr, {0, 0}), {}},
      {"every kind, in order",
       withPlaces(Json{{"x", 10}, {"y", 1}}, Json{{"x", 20}, {"y", 2}},
                  Json::array({entryAt("work", 30, 3), entryAt("relax", 0, 4), entryAt("home", 40, 5)}), {50, 6},
                  Json::array({entryAt("work", 99, 99)})),
       {{10, 1}, {20, 2}, {30, 3}, {40, 5}, {50, 6}}},
      {"the last position with x = 0", withPlaces(nullptr, nullptr, nullptr, {0, 7}), {{0, 7}}},
      {"a coordinate that is no number",
       withPlaces(nullptr, Json{{"x", "by the pier"}, {"y", 2}}, nullptr, {0, 0}),
       {{nan, 2}}},
  };
  // NaN does not equal itself, so a plain == would fail the case where NaN is the expected result.
  auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  for (const Case& c : cases) {
    const auto got = companions::anchorsOf(c.npc);
    // Must stop the test on a difference, because the loop below indexes both lists by the same i.
    ASSERT_EQ(got.size(), c.anchors.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(same(got[i].X, c.anchors[i].X) && same(got[i].Y, c.anchors[i].Y))
          << c.what << " #" << i << ": " << got[i].X << "," << got[i].Y;
  }
}

// The rules differ from those of the anchors. Here a home at x = 0 counts, the biography's address
// hides the quick home instead of standing beside it, and the biography's day goes before the
// quick one.
TEST(CameoPlaces, NearHomeOrWork) {
  struct Case {
    const char* what;
    npcs::NPC npc;
    double x, y, radius;
    bool near;
  };
  const npcs::NPC homeOnTheAxis = withPlaces(nullptr, Json{{"x", 0}, {"y", 50}}, nullptr, {0, 0});
  const npcs::NPC bothHomes = withPlaces(Json{{"x", 100}, {"y", 0}}, Json{{"x", 500}, {"y", 0}}, nullptr, {0, 0});
  // The work place at (200, 0) is measured from (200, 10) with radius 10, exactly on the edge,
  // which still counts. The home entry at (0, 900) must not count, although the point asked for
  // lies right on it.
  const npcs::NPC works =
      withPlaces(nullptr, nullptr, Json::array({entryAt("home", 0, 900), entryAt("work", 200, 0)}), {0, 0});
  const npcs::NPC capitalWork = withPlaces(nullptr, nullptr, Json::array({entryAt("Work", 200, 0)}), {0, 0});
  // Both days name the same point, but the biography's calls it "relax". As that day is the one
  // read, the quick day's "work" there has no effect.
  const npcs::NPC fullDayWins = withPlaces(nullptr, nullptr, Json::array({entryAt("work", 300, 0)}), {0, 0},
                                           Json::array({entryAt("relax", 300, 0)}));
  const std::vector<Case> cases = {
      {"a home at x = 0 is a home", homeOnTheAxis, 0, 50, 1, true},
      {"but only within the radius", homeOnTheAxis, 0, 52, 1, false},
      {"the biography's address before the quick home", bothHomes, 500, 0, 1, false},
      {"the biography's address", bothHomes, 100, 0, 1, true},
      {"work, the radius inclusive", works, 200, 10, 10, true},
      {"work, just outside", works, 200, 10.5, 10, false},
      {"home entries of the day are no work", works, 0, 900, 1, false},
      {"\"Work\" is not \"work\"", capitalWork, 200, 0, 5, false},
      {"the biography's day before the quick one", fullDayWins, 300, 0, 5, false},
  };
  for (const Case& c : cases) EXPECT_EQ(companions::nearHomeOrWork(c.x, c.y, c.radius, c.npc), c.near) << c.what;
}

// Index 3 is the scene of running into someone known. Of 6000 draws, 2000 are expected for each of
// the other three kinds when nobody is known, and 1000 each plus 3000 for index 3 when somebody
// is.
TEST(CameoPlaces, SceneKindsAreAThirdEachAndHalfRunIntoSomeoneKnown) {
  SeededRandom seeded{11};
  setRandom(&seeded);
  constexpr int kDraws = 6000;
  for (bool known : {false, true}) {
    int count[4] = {};
    for (int i = 0; i < kDraws; ++i) ++count[static_cast<int>(companions::pickSceneKind(known))];
    const double third = known ? kDraws / 6.0 : kDraws / 3.0;
    // The margin is 180 draws. The standard deviation of such a count is below 40, so an even draw
    // stays well inside it, and the seed keeps the result the same on each run.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(count[k], third, kDraws * 0.03) << "kind " << k << " known " << known;
    EXPECT_NEAR(count[3], known ? kDraws / 2.0 : 0, kDraws * 0.03) << "known " << known;
  }
  // seeded is a local, so the pointer to it is taken back before the function returns.
  setRandom(nullptr);
}

// Bea is 20 m off, Ann 50 m, and Cal has no place at all. Dov, Eve, Fay, Gus and Hal stand nearer
// than either, at 5 or 10 m, and each has one trait that keeps them out: police, following, the
// model key, the model name, or being in the game already.
TEST_F(CameoScene, PersistentNearListsWhoseUsualPlacesAreNearNearestFirst) {
  struct Who {
    int n;
    const char* name;
    std::array<double, 2> last;
    std::function<void(npcs::NPC&)> change;
  };
  const std::vector<Who> people = {
      {1, "Ann", {50, 0}, {}},
      {2,
       "Bea",
       {0, 0},
       [](npcs::NPC& r) {
         r.Quick.emplace().Home = Json{{"x", 20}, {"y", 0}};
       }},
      {3, "Cal", {0, 0}, {}},
      {4, "Dov", {10, 0}, [](npcs::NPC& r) { r.Police = true; }},
      {5, "Eve", {10, 0}, [](npcs::NPC& r) { r.Following = true; }},
      {6, "Fay", {10, 0}, [](npcs::NPC& r) { r.ModelKey = "0000"; }},
      {7, "Gus", {10, 0}, [](npcs::NPC& r) { r.ModelName = "a_c_chop"; }},
      {8, "Hal", {5, 0}, {}},
  };
  std::map<std::string, std::string> nameOf;  // the store may rename people it persists: keys name them here
  for (const Who& w : people) {
    const std::string key = persistent(w.n, w.name);
    nameOf[key] = w.name;
    // Written after persistent() has returned, so it replaces whatever position the record took
    // while the person was shown at x = 500.
    npcs::withNPC(key, [&](npcs::NPC& r) {
      r.LastPos = {w.last[0], w.last[1], 0};
      // An empty std::function throws when called, and people who need no more than a last
      // position have one.
      if (w.change) w.change(r);
    });
  }
  scene.peds.push_back({.id = entity(8), .x = 300});  // Hal is in the game already
  showScene();
  auto names = [&](const std::vector<companions::NearPerson>& list) {
    std::string out;
    for (const auto& n : list) out += nameOf[n.Key] + " ";
    return out;
  };
  // Taken after the last showScene(), so this snapshot has Hal in it.
  const Snapshot& world = *currentWorld();
  EXPECT_EQ(names(companions::persistentNear(world, 0, 0, 30)), "Bea ");
  EXPECT_EQ(names(companions::persistentNear(world, 0, 0, 300)), "Bea Ann ");
  // Somebody without any anchor counts as 1e9 m away instead of being left out, so Cal appears
  // once the radius reaches that number.
  EXPECT_EQ(names(companions::persistentNear(world, 0, 0, 1e8)), "Bea Ann ") << "no anchors: 1e9 m off";
  EXPECT_EQ(names(companions::persistentNear(world, 0, 0, 1e9)), "Bea Ann Cal ");
  // Measured from (60, 0), Ann at x = 50 is 10 m off and Bea at x = 20 is 40 m off, so the order
  // by distance depends on the point asked for.
  EXPECT_EQ(names(companions::persistentNear(world, 60, 0, 15)), "Ann ");
}

// Changes Ann's places in every way a record can be changed here: whole fields, single values
// inside the JSON, a reset, and a copy from another record. The list must follow each one at once.
// The steps build on each other, so their order in the table matters.
TEST_F(CameoScene, PersistentNearFollowsEveryChangeOfThePlaces) {
  const std::string ann = persistent(1, "Ann");
  const std::string other = persistent(2, "Bob");
  // Bob stands far from all of Ann's places, so once his are copied over hers, none of her old
  // points may find her.
  npcs::withNPC(other, [](npcs::NPC& r) { r.LastPos = {-900, -900, 0}; });
  const npcs::NPC bob = npcs::npcSnapshot(other);  // taken here: a change runs under the store lock
  struct Step {
    const char* what;
    std::function<void(npcs::NPC&)> change;
    std::vector<std::array<double, 2>> near, notNear;  // points within 5 m of Ann's places, and not
  };
  const std::vector<Step> steps = {
      {"a last position",
       [](npcs::NPC& r) {
         r.LastPos = {40, 0, 0};
       },
       {{40, 0}},
       {{400, 0}}},
      {"the biography's address",
       [](npcs::NPC& r) {
         // Adds a place without taking one away: the last position at (40, 0) has to be found
         // still.
         r.Bio.emplace().Address = Json{{"text", "12 Ocean Drive"}, {"x", 400}, {"y", 0}};
       },
       {{400, 0}, {40, 0}},
       {{0, 700}}},
      {"the address moved in place", [](npcs::NPC& r) { r.Bio->Address["x"] = 410; }, {{410, 0}}, {{400, 0}}},
      {"the quick home",
       [](npcs::NPC& r) {
         // The x is 1 and not 0 because a home at x = 0 gives no anchor.
         r.Quick.emplace().Home = Json{{"x", 1}, {"y", 700}};
       },
       {{1, 700}},
       {}},
      {"the home's y in place", [](npcs::NPC& r) { r.Quick->Home["y"] = 720; }, {{1, 720}}, {{1, 700}}},
      {"a day's entry",
       [](npcs::NPC& r) { r.Quick->Schedule = Json::array({entryAt("work", 900, 50)}); },
       {{900, 50}},
       {}},
      {"the entry's place in place",
       [](npcs::NPC& r) { r.Quick->Schedule[0]["locationCoords"][1] = 80; },
       {{900, 80}},
       {{900, 50}}},
      {"the last position moved", [](npcs::NPC& r) { r.LastPos[0] = 60; }, {{60, 0}}, {{40, 0}}},
      {"the biography gone", [](npcs::NPC& r) { r.Bio.reset(); }, {{1, 720}}, {{410, 0}}},
      {"another record's places copied over",
       [&](npcs::NPC& r) {
         r.Quick = bob.Quick;
         r.Bio = bob.Bio;
         r.LastPos = bob.LastPos;
       },
       {{-900, -900}},
       {{1, 720}, {900, 80}, {60, 0}}},
  };
  const Snapshot& world = *currentWorld();
  // Looks for Ann's key and not for an empty list, since Bob is near the last point too. With a
  // radius of 5 m, the moves of 10 m and more in the steps put the old point out of reach.
  auto listsAnn = [&](std::array<double, 2> at) {
    for (const companions::NearPerson& n : companions::persistentNear(world, at[0], at[1], 5))
      if (n.Key == ann) return true;
    return false;
  };
  for (const Step& step : steps) {
    npcs::withNPC(ann, step.change);
    for (const auto& at : step.near) EXPECT_TRUE(listsAnn(at)) << step.what << " at " << at[0] << "," << at[1];
    for (const auto& at : step.notNear) EXPECT_FALSE(listsAnn(at)) << step.what << " at " << at[0] << "," << at[1];
  }
}

// Checks the radius to the last bit of a double, and that order and edges hold when the few people
// near are scattered among 90 far ones.
TEST_F(CameoScene, PersistentNearKeepsItsEdgesAcrossManyPeople) {
  const std::string model = persistent(1, "Ann");
  struct Place {
    const char* name;
    std::array<double, 2> last;
  };
  // Around the point (0, 0); the fillers stand far off and outnumber the others, so the people near
  // are spread over the scan's batches.
  const std::vector<Place> places = {
      {"five", {3, 4}},     {"fiveToo", {-4, 3}}, {"tiny", {0, 1e-120}},
      {"huge", {1e200, 0}}, {"near", {0, 1}},     {"far", {0, 3000}},
  };
  {
    // A copy of a real persistent record meets every other condition for being listed, so the
    // place alone decides. It is taken before the lock because npcSnapshot reads the same store.
    const npcs::NPC pattern = npcs::npcSnapshot(model);
    std::lock_guard lock(npcs::storeMutex());
    auto add = [&](const std::string& name, std::array<double, 2> last) {
      auto n = std::make_shared<npcs::NPC>(pattern);
      // Each copy needs its own key and identity, and an empty ID so that it does not share Ann's
      // entity.
      n->Key = "edge-" + name, n->CVID = "cv-edge-" + name, n->Name = name, n->ID.clear();
      // Without biography and quick data the last position is the one anchor left, which makes the
      // distance exact.
      n->Bio.reset(), n->Quick.reset();
      n->LastPos = {last[0], last[1], 0};
      npcs::storeMaps().records[n->Key] = std::move(n);
    };
    // They are about 28 km off, and each is a little farther than the one before, so filler100,
    // filler101 and filler102 come first among them.
    for (int i = 0; i < 90; ++i) add("filler" + std::to_string(100 + i), {20000.0 + i, 20000});
    for (const Place& p : places) add(p.name, p.last);
  }
  npcs::withNPC(model, [](npcs::NPC& r) { r.LastPos = {-1e8, 0, 0}; });
  struct Case {
    double radius;
    const char* names;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // std::nextafter gives the neighbouring double, so a person at exactly 1 m is out for the
  // largest value below 1 and in for 1 itself. A NaN radius lists nobody, as no comparison with it
  // is true, and 0 leaves out even the person 1e-120 m away.
  const std::vector<Case> cases = {
      {-1, ""},
      {nan, ""},
      {0, ""},
      {1e-120, "tiny "},
      {std::nextafter(1.0, 0.0), "tiny "},
      {1, "tiny near "},
      {std::nextafter(5.0, 0.0), "tiny near "},
      {5, "tiny near five fiveToo "},
      {2999.9999, "tiny near five fiveToo "},
      {3000, "tiny near five fiveToo far "},
      {std::nextafter(1e9, 0.0), "tiny near five fiveToo far filler100 filler101 filler102 "},
      {1e9, "tiny near five fiveToo far filler100 filler101 filler102 huge "},  // farther counts as 1e9
  };
  const Snapshot& world = *currentWorld();
  for (const Case& c : cases) {
    std::string got;
    int fillers = 0;
    // The counter moves for fillers alone, because || skips it for other names. The first three
    // fillers are enough to show where they stand in the order.
    for (const companions::NearPerson& n : companions::persistentNear(world, 0, 0, c.radius))
      if (n.Key.starts_with("edge-") && (!n.Name.starts_with("filler") || ++fillers <= 3)) got += n.Name + " ";
    EXPECT_EQ(got, c.names) << "radius " << c.radius;
  }
}

// The cases run in order on one clock and share the cooldown. 19 minutes and then 61 seconds add
// up to 20 minutes and 1 second after the pick, when Ann may be picked again.
TEST_F(CameoScene, OnlyOnFootOutdoorsAndNobodyTwiceInTwentyMinutesEvenAfterAFailure) {
  const std::string ann = persistent(1, "Ann");
  npcs::withNPC(ann, [](npcs::NPC& r) { r.LastPos = {150, 0, 0}; });
  // The game still has Ann 150 m off, so she is picked but not brought. The pick alone must start
  // the twenty minutes.
  there = {150, 0};
  struct Case {
    const char* what;
    bool driving;
    int interior;
    Duration later;
    std::size_t logged;
  };
  const std::vector<Case> cases = {
      {"driving", true, 0, 0s, 0},
      {"indoors", false, 3, 0s, 0},
      {"on foot outdoors: picked, not brought", false, 0, 0s, 1},
      {"again at once", false, 0, 0s, 1},
      {"19 minutes later", false, 0, 19min, 1},
      {"20 minutes and a second after the pick", false, 0, 61s, 2},
  };
  for (const Case& c : cases) {
    scene.pveh = scene.pdrv = c.driving;
    scene.interior = c.interior;
    testClock().advance(c.later);
    showScene();
    // No case ends in a cameo, so the number of log lines is what tells a pick from no pick.
    EXPECT_FALSE(cameo()) << c.what;
    EXPECT_EQ(log("cameo").size(), c.logged) << c.what;
    // The check for driving and indoors has to come before the game is asked anything. From the
    // third case on an EXISTS has been sent, so the count is no longer looked at.
    if (c.logged == 0) {
      EXPECT_EQ(count("EXISTS"), 0u) << c.what << ": nobody was looked at";
    }
  }
  ASSERT_FALSE(log("cameo").empty());
  EXPECT_EQ(log("cameo")[0],
            npcs::npcSnapshot(ann).Name + ": not brought (already out there on foot 150 m off, no car by them)");
}

TEST_F(CameoScene, SomeoneAlreadyAroundIsNotSpawnedAndHasTheirSceneAtOnce) {
  const std::string ann = persistent(1, "Ann");
  there = {80, 0};
  spawnsWork = false;  // a friend asked for cannot come
  // Takes chance out of the choice of scene: with this draw it is one that asks for a friend.
  FixedRandom fixed;
  setRandom(&fixed);
  auto arrived = whileGamePlays([&] { return companions::knownArrives(*currentWorld(), npcs::npcSnapshot(ann)); });
  ASSERT_TRUE(arrived) << arrived.error().message;
  EXPECT_EQ(arrived->How, "already around, 80 m off");
  EXPECT_EQ(arrived->Entity, entity(1));
  EXPECT_TRUE(companions::justPlacedNear(entity(1)));
  // Shown in the snapshot after the arrival and not before. Until then the game's EXISTS answer
  // was the sole sign that Ann was out there.
  scene.peds.push_back({.id = entity(1), .x = 80});
  ASSERT_TRUE(stepUntil([&] { return !acts("goto", entity(1)).empty(); }));
  const auto go = acts("goto", entity(1))[0];
  EXPECT_EQ(go[3], std::string(kPlayerId));
  // Field 4 is the spot relative to the player named in field 3, so its length is the distance
  // from them.
  const auto aside = coords(go[4]);
  const double reach = std::hypot(aside[0], aside[1]);
  // Ann stands on the x axis at 80 m, so the angle from that axis is the angle from the line of
  // sight. 90 degrees is straight beside the player, and the absolute value treats left and right
  // alike.
  const double turn = std::abs(std::atan2(aside[1], aside[0])) * 180 / std::numbers::pi;
  EXPECT_GE(reach, 13.95);
  EXPECT_LE(reach, 18.05);
  EXPECT_GE(turn, 69.9) << "beside the line of sight, not on it";
  EXPECT_LE(turn, 110.1);
  ASSERT_EQ(spawns.size(), 1u) << "the friend was asked for";
  EXPECT_TRUE(acts("tail").empty());
  // Nobody walks unless the test moves them, so arriving is played by putting Ann on the spot she
  // was sent to.
  scene.ped(entity(1))->x = aside[0];
  scene.ped(entity(1))->y = aside[1];
  ASSERT_TRUE(stepUntil([&] { return !notesSoFar().empty(); }, 10s));
  EXPECT_EQ(notesSoFar()[0], npcs::npcSnapshot(ann).Name + " is around, talking to themselves")
      << "the friend's spawn failed";
  // The scene has begun but is not over. Wandering off follows later, within the next wait.
  EXPECT_TRUE(acts("wander", entity(1)).empty());
  ASSERT_TRUE(stepUntil([&] { return !acts("wander", entity(1)).empty(); }, 60s));
  EXPECT_EQ(acts("wander", entity(1))[0][3], std::string(kPlayerId));
  // fixed ends with this function, so the draws go back to the fixture's source.
  setRandom(&random);
}

TEST_F(CameoScene, FromIndoorsThePersonIsBroughtOnFootAHundredToAHundredAndThirtyMetresOff) {
  const std::string ann = persistent(1, "Ann");
  const npcs::NPC before = npcs::npcSnapshot(ann);
  scene.interior = 4;
  showScene();
  // there is empty, so the game does not know Ann's old entity and she has to be spawned.
  auto arrived = whileGamePlays([&] { return companions::knownArrives(*currentWorld(), npcs::npcSnapshot(ann)); });
  ASSERT_TRUE(arrived) << arrived.error().message;
  ASSERT_EQ(spawns.size(), 1u);
  const auto at = coords(spawns[0][3]);
  const double r = std::hypot(at[0], at[1]);
  EXPECT_GE(r, 100);
  EXPECT_LT(r, 130);
  // The distance in the text is worked out from the position that was really sent, rounded to
  // whole metres.
  EXPECT_EQ(arrived->How, fmt::format("on foot, {:.0f} m off (you're inside)", r));
  EXPECT_EQ(arrived->Entity, entity(101));
  const npcs::NPC after = npcs::npcSnapshot(ann);
  // The record now belongs to the new entity, with one more respawn counted, so later lookups find
  // the same person and not a stranger.
  EXPECT_EQ(after.ID, entity(101));
  EXPECT_EQ(after.Respawns, before.Respawns + 1);
  EXPECT_FALSE(after.Despawned);
  EXPECT_TRUE(companions::justPlacedNear(entity(101)));
}

TEST_F(CameoScene, PlacedNearStampsOlderThanFourMinutesAreDropped) {
  for (int i = 0; i < 50; ++i) companions::notePlacedNear(entity(200 + i));
  EXPECT_EQ(companions::placedNearStamps(), 50u);
  // One second short of four minutes, so noting another stamp drops nothing: 50 + 1 = 51.
  testClock().advance(239s);
  companions::notePlacedNear(entity(300));
  EXPECT_EQ(companions::placedNearStamps(), 51u);
  EXPECT_TRUE(companions::justPlacedNear(entity(200)));
  // Now the first fifty are exactly 240 s old, which is already too old. What remains is
  // entity(300), 1 s old, and the one just noted.
  testClock().advance(1s);
  companions::notePlacedNear(entity(301));
  EXPECT_EQ(companions::placedNearStamps(), 2u) << "the fifty of four minutes ago are gone";
  EXPECT_FALSE(companions::justPlacedNear(entity(200)));
  EXPECT_TRUE(companions::justPlacedNear(entity(300)));
}

}  // namespace
}  // namespace corvane::vehicles
