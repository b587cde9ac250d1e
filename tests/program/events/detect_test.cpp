// Recorded snapshot sequences through the snapshot reader give the expected events in order.
//
// A sequence is a file of "snap" lines (lines starting with "#" are notes); the clock moves by the
// difference of their "ms" stamps before each line is read. The expected file lists what happens, in
// order: "kind | text", followed by " | " and the event's own data when it has any beyond the base keys,
// and the calls into the later subsystems as "notice | title | text", "pointed | id" and
// "companions | id". The stand-ins for those subsystems answer: the driver who got out owns the car.
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "program/base/port.h"
#include "program/events/detect.h"
#include "program/events/points.h"
#include "program/events/senses_port.h"
#include "program/events/ui_port.h"
#include "program/events/vehicles_port.h"
#include "program/npcs/npclines.h"
#include "tests/program/events/events_fixture.h"

namespace corvane::events::test {
namespace {

using namespace std::chrono_literals;

// Keeps the file's order and drops blank lines and notes, so recordings and expected files can
// both carry remarks. The "#" has to be the first character: a line with a space before it counts
// as content. A file that cannot be opened gives an empty list.
std::vector<std::string> contentLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out.push_back(line);
  return out;
}

// The data entries an event carries beyond the six base keys, as compact JSON; empty when none.
std::string ownData(const Event& e) {
  static const std::set<std::string> base = {"originator", "originator_name", "target", "target_name",
                                             "text",       "importance"};
  Json own = Json::object();
  // Data is dereferenced without a check, so the event must carry it. Events that came through the
  // bus do, since the bus fills the base keys.
  for (auto it = e.Data->begin(); it != e.Data->end(); ++it)
    if (!base.contains(it.key())) own[it.key()] = it.value();
  // An event with nothing of its own gives an empty string rather than "{}", which lets
  // takeEvents() leave off the last " | " part.
  return own.empty() ? std::string() : dumpJson(own);
}

// Where the stand-ins for the later subsystems write what they were told.
using Noter = std::function<void(std::string)>;

// The senses, which note the gun pointed and the companions told of a death.
struct NotedSenses : SensesPort {
  explicit NotedSenses(Noter note) : note(std::move(note)) {}
  // Only the target's id is written down; who held the gun is dropped, so an expected file cannot
  // tell two shooters apart.
  void gunPointedAt(const std::string&, const Ped& target) override { note("pointed | " + target.ID); }
  void companionsSeeDeath(const std::string& id) override { note("companions | " + id); }
  Noter note;
};

// The in-game UI, which notes the notices.
struct NotedNotices : UiPort {
  explicit NotedNotices(Noter note) : note(std::move(note)) {}
  void gameUI(const GameNotice& n) override { note("notice | " + n.Title + " | " + n.Text); }
  Noter note;
};

// The vehicles, for which the driver who got out owns the car.
struct OwnedCars : VehiclesPort {
  bool csLeftDriver(const std::string&) override { return true; }
};

// Plays snapshots and gathers events and port calls into one list. Events wait on the stream until
// takeEvents() moves them to the list, while a port call is written at once through note(), which
// empties the stream first.
class Sequences : public EventsTest {
 protected:
  void SetUp() override {
    // Has to come first: it creates the program and installs the events into it, and both the
    // subscription and the ports below belong to that program.
    EventsTest::SetUp();
    stream.emplace(subscribeEvents());
    // A test that needs other answers replaces the port again in its own body, before it feeds its
    // first snapshot.
    portOf<VehiclesPort>().replace(std::make_shared<OwnedCars>());
    portOf<UiPort>().replace(std::make_shared<NotedNotices>(noter()));
    portOf<SensesPort>().replace(std::make_shared<NotedSenses>(noter()));
  }

  Noter noter() {
    return [this](std::string line) { note(std::move(line)); };
  }

  // Records the events made so far, then the call, so that both keep their order.
  void note(std::string line) {
    takeEvents();
    seen.push_back(std::move(line));
  }
  void takeEvents() {
    for (const auto& e : drain(*stream)) {
      std::string line = e.Kind + " | " + e.Text;
      if (auto data = ownData(e); !data.empty()) line += " | " + data;
      seen.push_back(line);
    }
  }

  // Feeds a recording line by line and returns the list gathered so far. With stamps 1000 and 1500
  // the second line is read half a second of test clock after the first.
  std::vector<std::string> play(const std::string& name) {
    // Marks that no line has been read yet. The first line moves the clock by nothing, so a
    // recording can start at any stamp of zero or more.
    long long lastMs = -1;
    for (const auto& line : contentLines(kFixtures / "detect" / (name + ".jsonl"))) {
      // A line without "ms" counts as stamp 0.
      auto ms = parseJsonLine(line).value("ms", 0LL);
      if (lastMs >= 0) testClock().advance(std::chrono::milliseconds(ms - lastMs));
      lastMs = ms;
      handleGameLine(line);
      // Port calls during the line have already emptied the stream through note(), so this picks
      // up what was made after the last of them.
      takeEvents();
    }
    return seen;
  }

  std::optional<EventStream> stream;  // made in the test's own program
  std::vector<std::string> seen;
};

class RecordedSequence : public Sequences, public ::testing::WithParamInterface<const char*> {};

TEST_P(RecordedSequence, GivesTheExpectedEvents) {
  const std::string name = GetParam();
  auto got = play(name);
  auto want = contentLines(kFixtures / "detect" / (name + ".events"));
  // Compares whole lists, so a missing, extra or misplaced line fails as much as a wrong text.
  EXPECT_EQ(got, want);
}

// Each name stands for a pair of files in the detect folder: name.jsonl with the snapshots and
// name.events with the expected lines. A new case needs both files and its name here.
INSTANTIATE_TEST_SUITE_P(Fixtures, RecordedSequence,
                         ::testing::Values("weapons", "wanted", "player", "gunfire", "vehicle", "threat", "people",
                                           "robbery", "banner"));

TEST_F(Sequences, TheFirstSnapshotMakesNothingAndCallsNoDetector) {
  std::vector<std::string> calls;
  auto& detectors = eventPoints().detectors;
  // The detectors are added in a different order from the one expected at the end, which shows
  // that the Detector key sets the order of the calls and not the order of adding.
  for (auto [key, name] :
       {std::pair{Detector::DetectPlayerState, "detectPlayerState"},
        std::pair{Detector::DetectActivities, "detectActivities"}, std::pair{Detector::GroanTick, "groanTick"},
        std::pair{Detector::NoteStealth, "noteStealth"}, std::pair{Detector::WatchWanted, "watchWanted"}})
    detectors.add(key, name,
                  [&calls, name](const Snapshot&, const Snapshot&, const PeopleById&) { calls.push_back(name); });
  // The line is full of things to report on purpose, so the silence checked below comes from
  // having no earlier snapshot to compare with.
  snap(SnapshotLine().ms(1).set("explosion", true).player(SnapPlayer().set("shooting", true).wanted(3)));
  EXPECT_TRUE(drain(*stream).empty());
  EXPECT_TRUE(calls.empty());
  snap(SnapshotLine().ms(2).player(SnapPlayer().wanted(3)));
  EXPECT_EQ(calls, (std::vector<std::string>{"detectActivities", "noteStealth", "watchWanted", "groanTick",
                                             "detectPlayerState"}));
}

TEST_F(Sequences, DetectorsSeeThePreviousPeopleById) {
  std::vector<std::string> seenIds;
  // Writes down the people of the current snapshot who were also in the previous one, with the
  // combat state they had then.
  eventPoints().detectors.add(Detector::TrackCombat, "trackCombat",
                              [&](const Snapshot&, const Snapshot& current, const PeopleById& previous) {
                                for (const auto& p : current.Peds)
                                  if (auto it = previous.find(p.ID); it != previous.end())
                                    seenIds.push_back(p.ID + (it->second->Combat ? " fighting" : " calm"));
                              });
  snap(SnapshotLine().ms(1).person(SnapPerson(entity(1)).human().combat()).person(SnapPerson(entity(2))));
  // Person 1 stays but has stopped fighting, person 2 is gone and person 3 is new. Only person 1
  // is found in both, and " fighting" proves that the map holds the earlier state, not the current
  // one.
  snap(SnapshotLine().ms(2).person(SnapPerson(entity(1)).human()).person(SnapPerson(entity(3))));
  EXPECT_EQ(seenIds, (std::vector<std::string>{entity(1) + " fighting"}));
}

TEST_F(Sequences, ADriverWhoTakesACarSomeoneJustLeftIsNamed) {
  std::vector<std::string> exits;
  struct LeftByTheOwner : OwnedCars {
    std::string csEnteredDriver(const std::string& who, const std::string& model, double, double) override {
      exits->push_back(who + " " + model);
      // Names person 4 as the one who just left the car, and does so for the player alone; another
      // driver gets an empty answer.
      return std::string("player") == who ? entity(4) : std::string();
    }
    std::vector<std::string>* exits = nullptr;
  };
  auto vehicles = std::make_shared<LeftByTheOwner>();
  vehicles->exits = &exits;
  portOf<VehiclesPort>().replace(vehicles);
  const SnapPerson owner = SnapPerson(entity(4)).human().male();
  snap(SnapshotLine().ms(1).player(SnapPlayer().at(10, 10)).person(owner));
  // The player stands at the same place as before but is now in the driver's seat, so getting in
  // is the one change between the two snapshots.
  snap(SnapshotLine()
           .ms(2)
           .player(SnapPlayer().at(10, 10).inVehicle().set("drv", true).set("vmk", "00ABCDEF12345678"))
           .person(owner));
  auto events = drain(*stream);
  ASSERT_EQ(events.size(), 1u);
  std::string name = npcs::npcName(entity(4));
  EXPECT_EQ(events[0].Text, "Vic got into a Truffade Adder (super) as the driver, right after " + name +
                                " got out of it: it doesn't look like theirs");
  EXPECT_EQ((*events[0].Data)["taken"], true);
  // The port was asked once, with the id "player" and the model exactly as the snapshot spelled
  // it, while the event's text has the looked-up name.
  EXPECT_EQ(exits, (std::vector<std::string>{"player 00ABCDEF12345678"}));
}

TEST_F(Sequences, APersonWhoTalkedWithThePlayerIsNamedInEventTexts) {
  const SnapPerson person = SnapPerson(entity(5)).human().male();
  snap(SnapshotLine().ms(1).person(person));
  // Added between the snapshots, so the person already counts as known when the second one makes
  // the event.
  npcs::addHistory(entity(5), "Vic", "hello there");
  snap(SnapshotLine().ms(2).person(SnapPerson(person).set("flee", true)));
  auto events = drain(*stream);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Text, npcs::npcName(entity(5)) + " ran off in a panic");
  // The check above takes its expected name from npcName() too, so it would also pass if both
  // sides said "someone". This rules that out.
  EXPECT_NE(npcs::npcName(entity(5)), "someone");
}

TEST_F(Sequences, CrashesAreOnlyReportedHereWhileTheRoadEventsAreOff) {
  const SnapPlayer before = SnapPlayer().inVehicle().set("drv", true).set("speed", 20);
  const SnapPlayer after = SnapPlayer(before).set("speed", 7);
  snap(SnapshotLine().ms(1).player(before));
  snap(SnapshotLine().ms(2).player(after));
  EXPECT_TRUE(drain(*stream).empty());
  // The same drop in speed from 20 to 7 gives no event before this change and one after it.
  updateConfig([](Config& c) { c.WorldEvents = false; });
  snap(SnapshotLine().ms(3).player(before));
  snap(SnapshotLine().ms(4).player(after));
  auto events = drain(*stream);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Kind, "crash");
  EXPECT_EQ(events[0].Type, "vehicle_crash");
  EXPECT_EQ(events[0].Text, "The player crashed their vehicle");
}

TEST_F(Sequences, WeatherDestinationAndCharacterSwitch) {
  struct Storm : NotedSenses {
    using NotedSenses::NotedSenses;
    std::optional<WeatherChange> weatherChange(const Snapshot& s) override {
      // Answers for the snapshot stamped 2 alone, so the change of weather is reported once.
      if (s.MS == 2) return WeatherChange{"Clear", "Thunder Storm"};
      return std::nullopt;
    }
  };
  portOf<SensesPort>().replace(std::make_shared<Storm>(noter()));
  struct OceanDrive : OwnedCars {
    std::optional<Destination> lastDest() override { return Destination{"Ocean Drive", 100, 0, true}; }
  };
  portOf<VehiclesPort>().replace(std::make_shared<OceanDrive>());
  const nlohmann::ordered_json clear = {{"prev", 1}};
  snap(SnapshotLine().ms(1).set("weather", clear).player(SnapPlayer().at(0, 0).set("pc", 1)));
  // The player goes from 100 to 30 units away from the destination at (100, 0), which counts as
  // reaching it.
  snap(SnapshotLine().ms(2).set("weather", clear).player(SnapPlayer().at(70, 0).set("pc", 1)));
  // The position stays the same and the destination is still answered, yet no second arrival is
  // made: the new "pc" value gives the third and last event.
  snap(SnapshotLine().ms(3).player(SnapPlayer().at(70, 0).set("pc", 2)));
  auto events = drain(*stream);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Type, "weather_change");
  EXPECT_EQ(events[0].Text, "The weather changed from clear to thunder storm");
  EXPECT_EQ((*events[0].Data)["to"], "Thunder Storm");
  EXPECT_TRUE(events[0].ShortLived);
  EXPECT_EQ(events[1].Type, "player_destination");
  EXPECT_EQ(events[1].Text, "Vic reached the GPS destination: Ocean Drive");
  EXPECT_EQ((*events[1].Data)["reached"], true);
  EXPECT_EQ(events[2].Type, "player_switched");
  EXPECT_EQ(events[2].Text, "Now playing as Vic");
  EXPECT_FALSE(events[2].ShortLived);
  EXPECT_EQ(allEvents().size(), 2u);  // the switch is not kept in the ring
}

TEST_F(Sequences, ALocationChangeWithinTwentySecondsOfTheLastIsLost) {
  // Palm Court stands at (0, 0); the next place of the fixture list is kilometres away.
  snap(SnapshotLine().ms(0).player(SnapPlayer().at(10, 10)));
  // Going inside gives the first event and starts the twenty seconds.
  snap(SnapshotLine().ms(1).player(SnapPlayer().at(10, 10).interior(7)));
  // The stamps do not move the clock when lines are fed through snap(); these calls alone do.
  // Coming out after 5 seconds falls within the twenty and gives no event.
  testClock().advance(5s);
  snap(SnapshotLine().ms(2).player(SnapPlayer().at(10, 10)));
  // Now 21 seconds after the reported change but 16 after the lost one. The last snapshot still
  // gives an event, so a lost change does not start the wait anew.
  testClock().advance(16s);
  snap(SnapshotLine().ms(3).player(SnapPlayer().at(100, 10)));  // same 150 m cell: not even described
  snap(SnapshotLine().ms(4).player(SnapPlayer().at(10, 10).interior(7)));
  auto events = drain(*stream);
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) EXPECT_EQ(e.Type, "location_change");
  EXPECT_EQ(events[0].Text, "Vic arrived: " + describeLocation(true, 10, 10));
  EXPECT_EQ((*events[0].Data)["from_location"], describeLocation(false, 10, 10));
  EXPECT_EQ(events[1].Text, "Vic arrived: " + describeLocation(true, 10, 10));
}

TEST_F(Sequences, OnPedDiedRunsOnATaskOfItsOwn) {
  std::mutex m;
  std::vector<std::string> deaths;
  struct Deaths : NotedSenses {
    using NotedSenses::NotedSenses;
    void onPedDied(const std::string& id, bool byPlayer, double x, double, double) override {
      // The call comes from a background task while the test's own thread reads the list, so both
      // sides take the lock.
      std::lock_guard lock(*m);
      deaths->push_back(id + (byPlayer ? " by the player at " : " at ") + std::to_string(static_cast<int>(x)));
    }
    std::mutex* m = nullptr;
    std::vector<std::string>* deaths = nullptr;
  };
  auto senses = std::make_shared<Deaths>(noter());
  // Both pointers are set before the port gets the object, since onPedDied() uses them unchecked
  // from another thread.
  senses->m = &m;
  senses->deaths = &deaths;
  portOf<SensesPort>().replace(senses);
  snap(SnapshotLine().ms(1).person(SnapPerson(entity(6)).human().at(12)));
  // The person moves from 12 to 13 in the snapshot that shows the death, so the expected "13"
  // proves that the position comes from this one.
  snap(SnapshotLine().ms(2).person(SnapPerson(entity(6)).human().at(13).dead()));
  // The lock is taken inside the condition and let go after each try; held across the wait, it
  // would keep the task from ever adding its entry.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    std::lock_guard lock(m);
    return !deaths.empty();
  }));
  std::lock_guard lock(m);
  EXPECT_EQ(deaths, (std::vector<std::string>{entity(6) + " at 13"}));
}

TEST_F(Sequences, BannersAndAssaultsAreForgottenOnceStale) {
  snap(SnapshotLine().ms(1).person(SnapPerson(entity(7)).human()));
  // One snapshot fills both tables: the person turns hostile and is marked as hurt.
  snap(SnapshotLine().ms(2).person(SnapPerson(entity(7)).human().combat().relationship(5).set("dmg", true)));
  auto& state = program_->part<DetectState>();
  EXPECT_EQ(state.warned.size(), 1u);
  EXPECT_EQ(state.damaged.size(), 1u);
  // The person leaves; a long session later nothing of it is kept.
  snap(SnapshotLine().ms(3).people());
  testClock().advance(11min);
  snap(SnapshotLine().ms(4).people());
  snap(SnapshotLine().ms(5).people());
  EXPECT_TRUE(state.warned.empty());
  EXPECT_TRUE(state.damaged.empty());
}

}  // namespace
}  // namespace corvane::events::test
