// The game's scripts seen, reported through the "scripts" message as the plug-in sends it.
#include "program/events/scripts.h"

#include <memory>
#include <string>
#include <vector>

#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/events/senses_port.h"
#include "tests/program/events/events_fixture.h"

namespace corvane::events::test {
namespace {

using namespace std::chrono_literals;

// Feeds lists of running script hashes through the game link's line handler and checks what comes
// out in three places: the event stream, the feed and scriptList. Each report is compared with the
// one before it, so a script starts when its hash is there now and was not there last time. The
// first report only sets the baseline, which is why many tests open with an empty one. A start
// without a label goes to the feed, and a labelled one becomes an activity or a random event.
class Scripts : public EventsTest {
 protected:
  void SetUp() override {
    EventsTest::SetUp();
    // The subscription comes after the base set-up and before a test reports anything, so drain
    // returns the events of that test from its first one on.
    stream.emplace(subscribeEvents());
  }
  // The hashes are decimal numbers separated by commas, and an empty string makes an empty list,
  // meaning that no script is running.
  static void report(const std::string& hashes) { handleGameLine(R"({"t":"scripts","h":[)" + hashes + "]}"); }
  static std::vector<std::string> feedTexts(std::string_view kind) {
    std::vector<std::string> out;
    for (const auto& item : feedSnapshot())
      if (item.Kind == kind) out.push_back(item.Text);
    return out;
  }
  // The result points into the list passed in, so callers keep that list in a variable for as long
  // as they use it.
  static const ScriptSeen* find(const std::vector<ScriptSeen>& list, std::string_view hash) {
    for (const auto& s : list)
      if (s.Hash == hash) return &s;
    return nullptr;
  }
  std::optional<EventStream> stream;
};

TEST_F(Scripts, TheFirstReportIsTheBaseline) {
  report("1, 2");
  EXPECT_TRUE(drain(*stream).empty());
  EXPECT_TRUE(feedTexts("script").empty());
  auto list = scriptList();
  ASSERT_EQ(list.size(), 2u);
  for (const auto& s : list) {
    // Baseline scripts are listed as running but have no start and no time, since nobody saw them
    // begin.
    EXPECT_TRUE(s.Running);
    EXPECT_EQ(s.Starts, 0);
    EXPECT_TRUE(s.LastSeen.isZero());
  }
  // Running on and on counts nothing; a stop and a return is a start.
  report("1, 2");
  // Script 1 is absent here and back in the next report, which makes one start. Script 2 is in
  // every report and stays at 0.
  report("2");
  report("1, 2");
  auto again = scriptList();
  EXPECT_EQ(find(again, "00000001")->Starts, 1);
  EXPECT_EQ(find(again, "00000002")->Starts, 0);
  EXPECT_EQ(feedTexts("script"),
            std::vector<std::string>{
                "Game script started: 0x00000001 (label it on the Game Scripts page if it's a random event)"});
}

TEST_F(Scripts, NumbersThatDifferAboveTheLow32BitsNameOneScript) {
  // An empty baseline, so that the scripts in the next report count as started.
  report("");
  // 4294967301 is 2^32 + 5, so its low 32 bits are 5, the same as the second number. Both become
  // "00000005", and the pair counts as one start even within one report. 171 is AB in hexadecimal,
  // padded to eight digits.
  report("4294967301, 5, 171");  // 0x1_00000005
  auto list = scriptList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(find(list, "00000005")->Starts, 1);
  EXPECT_EQ(find(list, "000000AB")->Starts, 1);
}

TEST_F(Scripts, LabelledStartsBecomeRandomEventsOncePerTwoMinutes) {
  // Labels are found by the hash as scriptList writes it, eight upper-case hexadecimal digits;
  // 48879 is BEEF.
  updateConfig([](Config& c) { c.ScriptLabels["0000BEEF"] = "street race"; });
  // The event takes its place from the player in this snapshot, and the person two units away
  // becomes its witness.
  snap(SnapshotLine().player(SnapPlayer().at(10, 20, 3)).person(SnapPerson(entity(1)).human().at(12, 20)));
  report("");
  report("48879");
  report("");
  testClock().advance(60s);
  report("48879");  // within 120 s of the first: dropped
  report("");
  // Now 121 s after the first start but only 61 s after the dropped one. The event comes through,
  // so a dropped start doesn't begin the two minutes anew.
  testClock().advance(61s);
  report("48879");
  auto got = drain(*stream);
  ASSERT_EQ(got.size(), 2u);
  const Event& e = got[0];
  EXPECT_EQ(e.Kind, "random-event");
  EXPECT_EQ(e.Type, "random_event");
  EXPECT_EQ(e.Text, "A random event is happening nearby: street race");
  EXPECT_EQ(e.Importance, 5);
  EXPECT_TRUE(e.Narrate);
  EXPECT_EQ(e.X, 10);
  EXPECT_EQ(e.Y, 20);
  EXPECT_TRUE(e.Actors.empty());
  EXPECT_EQ(*e.Witnesses, std::vector<std::string>{entity(1)});
  // A labelled start leaves no line in the feed, since that line asks the user to label the
  // script.
  EXPECT_TRUE(feedTexts("script").empty());
  auto list = scriptList();
  EXPECT_EQ(list.at(0).Label, "street race");
  // The limit applies to events only: all three starts are counted, the dropped one too.
  EXPECT_EQ(list.at(0).Starts, 3);
  EXPECT_EQ(list.at(0).Where, describeLocation(false, 10, 20));
}

TEST_F(Scripts, ActivityLabelsGoToThePlayersActivities) {
  updateConfig([](Config& c) {
    c.ScriptLabels["00000001"] = "  Activity:darts";
    c.ScriptLabels["00000002"] = "ACTIVITY:bowling";
    c.ScriptLabels["00000003"] = "activity darts";  // no colon: a random event
  });
  report("");
  report("1, 2");
  EXPECT_TRUE(drain(*stream).empty());  // nobody takes activities yet: dropped
  std::vector<std::string> handed;
  // The senses are above the bus: activities that take any label with "ctivity:" stand in for them.
  struct Activities : SensesPort {
    std::vector<std::string>* handed = nullptr;
    bool scriptActivity(const std::string& label) override {
      handed->push_back(label);
      return label.find("ctivity:") != std::string::npos;
    }
  };
  auto activities = std::make_shared<Activities>();
  activities->handed = &handed;
  portOf<SensesPort>().replace(activities);
  // Ends scripts 1 and 2, so that script 1 in the next report is a new start.
  report("");
  report("1, 3");
  // Both labels are offered, and exactly as configured: the leading spaces are still there, so
  // trimming and case are left to the receiver.
  EXPECT_EQ(handed, (std::vector<std::string>{"  Activity:darts", "activity darts"}));
  auto got = drain(*stream);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Text, "A random event is happening nearby: activity darts");
}

// A missing snapshot doesn't stop the event; it only leaves it without a place or witnesses, and
// the script without a location text.
TEST_F(Scripts, WithoutASnapshotTheEventIsAtTheOrigin) {
  updateConfig([](Config& c) { c.ScriptLabels["00000007"] = "parade"; });
  report("");
  report("7");
  auto got = drain(*stream);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].X, 0);
  EXPECT_TRUE(got[0].Witnesses->empty());
  EXPECT_EQ(scriptList().at(0).Where, "");
}

TEST_F(Scripts, TheListPutsTheLatestStartFirst) {
  report("1, 2, 3");
  report("");
  // Script 2 starts a minute before script 3, and the report that starts 3 also ends 2. The order
  // below therefore follows the start time and not the hash.
  report("2");
  testClock().advance(60s);
  report("3");
  auto list = scriptList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Hash, "00000003");
  EXPECT_EQ(list[1].Hash, "00000002");
  EXPECT_EQ(list[2].Hash, "00000001");  // never started: last, by hash
  EXPECT_FALSE(list[1].Running);
  EXPECT_TRUE(list[0].Running);
  Json written = toJson(list[2]);
  // A start time that was never set is still written, as the zero time in year 1, and not left
  // out.
  EXPECT_EQ(written["last_start"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(written["hash"], "00000001");
}

}  // namespace
}  // namespace corvane::events::test
