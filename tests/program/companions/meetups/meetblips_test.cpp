// The player's meetings on the map: which labelled blips the meetings make and how they read, the
// fallback icons, the companions' blip look, the game memory features, and the blip task of the
// installed program against the plug-in stand-in, which answers "UI blip" with 1, -1 or not at all.
#include "program/companions/meetups/meetblips.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/base/text.h"
#include "program/companions/phone_port.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/npcs/meetings.h"
#include "program/phone/install.h"
#include "program/ui/game_ui.h"
#include "program/ui/install.h"
#include "program/web/dashboard_state_routes.h"
#include "tests/program/companions/companions_fixture.h"
#include "tests/support/wait.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;

// Saturday 19 December 2026 on the game clock.
Time gameAt(int hour, int minute, int day = 19) {
  // Two digits for each part, as the time format wants them. A time that doesn't parse throws here
  // instead of giving a wrong one.
  return parseTime(fmt::format("2026-12-{:02d}T{:02d}:{:02d}:00Z", day, hour, minute)).value();
}

// A meeting with the fields that the blips read. Leaving out the time means a meeting without one,
// which the labels treat as on now, whatever its state says.
npcs::Meeting meeting(std::string name, double x, double y, std::string state, Time at = {}, std::string kind = "meet",
                      std::string place = "Ocean Diner", std::string plan = "") {
  npcs::Meeting m;
  m.Name = std::move(name);
  m.X = x, m.Y = y, m.Z = 30;
  m.State = std::move(state);
  m.At = at;
  m.Kind = std::move(kind);
  m.Place = std::move(place);
  m.Plan = std::move(plan);
  // A fixed moment, so a meeting's age depends on the test alone. createdPlus() counts from the
  // same moment, and the two must be changed together.
  m.Created = Time(SystemTime(std::chrono::hours(24 * 365 * 57)));
  return m;
}

SystemTime createdPlus(Duration d) { return SystemTime(std::chrono::hours(24 * 365 * 57)) + d; }

// Tells whether a text consists of whole UTF-8 characters, so that a label cut in the middle of
// one is found.
bool wholeUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    std::size_t n = utf8Length(p, end);
    // A length of 0 means that no whole character starts here. Returning also keeps the loop from
    // standing still on that byte.
    if (n == 0) return false;
    p += n;
  }
  return true;
}

// --- The spots the meetings make, and their labels ---

struct SpotCase {
  const char* what;
  std::vector<npcs::Meeting> meetings;
  Duration since;                             // from the meetings' creation to now
  std::map<std::string, std::string> labels;  // key -> label
};

// Meetings are grouped by cell: each coordinate is divided by 25 and rounded, halves away from
// zero. 36.5 gives 1.46 and so 1, while 38.5 gives 1.54 and so 2, which puts two people 2 m apart
// on two blips. -37.5 gives -1.5 and so -2.
TEST(MeetSpots, MeetingsMakeOneBlipPerCellWithTheirNamesPlaceAndTime) {
  // Names are cut to the first name and sorted, and a blank one reads "?". The time is that of the
  // first scheduled meeting in the list, 9:05 and not 10:00 PM in the first case, and it is
  // dropped when one meeting of the cell is on now. A point of 0,0 gets no blip. An age of exactly
  // 12 hours still counts; one second more doesn't.
  const std::vector<SpotCase> cases = {
      {"two meetings 10 m apart share a cell",
       {meeting("Bo Diaz", 110, 100, "scheduled", gameAt(21, 5)),
        meeting("Ann Lee", 100, 100, "scheduled", gameAt(22, 0))},
       1h,
       {{"meet@4,4", "Meet Ann and Bo - Ocean Diner - Sat 9:05 PM"}}},
      {"2 m apart across a cell border",
       {meeting("Ann", 36.5, 0.4, "scheduled", gameAt(21, 5)), meeting("Bo", 38.5, 0.4, "scheduled", gameAt(21, 5))},
       1h,
       {{"meet@1,0", "Meet Ann - Ocean Diner - Sat 9:05 PM"}, {"meet@2,0", "Meet Bo - Ocean Diner - Sat 9:05 PM"}}},
      {"halves round away from zero",
       {meeting("Ann", -37.5, 12.5, "scheduled", gameAt(9, 0))},
       1h,
       {{"meet@-2,1", "Meet Ann - Ocean Diner - Sat 9:00 AM"}}},
      {"an unscheduled meeting in the cell makes it now",
       {meeting("Ann", 100, 100, "scheduled", gameAt(21, 5)), meeting("Bo", 101, 100, "pending")},
       1h,
       {{"meet@4,4", "Meet Ann and Bo - Ocean Diner"}}},
      {"a scheduled meeting without a time is now",
       {meeting("Ann", 100, 100, "scheduled")},
       1h,
       {{"meet@4,4", "Meet Ann - Ocean Diner"}}},
      {"three names, a blank name, no place",
       {meeting("Cy", 100, 100, "waiting", {}, "meet", ""), meeting("  ", 100, 100, "traveling"),
        meeting("Ann", 100, 100, "waiting")},
       1h,
       {{"meet@4,4", "Meet ?, Ann and Cy - the meet-up"}}},
      {"visits, rides, closed, pointless and old meetings get none",
       {meeting("Ann", 100, 100, "scheduled", gameAt(21, 5), "visit"),
        meeting("Bo", 200, 100, "scheduled", gameAt(21, 5), "ride"), meeting("Cy", 300, 100, "met"),
        meeting("Di", 400, 100, "cancelled"), meeting("Ed", 0, 0, "pending")},
       1h,
       {}},
      {"created 12 hours ago still shows",
       {meeting("Ann", 100, 100, "pending")},
       12h,
       {{"meet@4,4", "Meet Ann - Ocean Diner"}}},
      {"created more than 12 hours ago does not", {meeting("Ann", 100, 100, "pending")}, 12h + 1s, {}},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> labels;
    for (const auto& [key, spot] : wantedMeetBlips(c.meetings, createdPlus(c.since))) {
      // The key is held twice, in the map and in the spot itself, and the two have to agree.
      EXPECT_EQ(spot.key, key) << c.what;
      labels[key] = meetSpotLabel(spot);
    }
    EXPECT_EQ(labels, c.labels) << c.what;
  }
}

TEST(MeetSpots, TheFirstMeetingGivesThePointAndTheFirstPlanIsKept) {
  // The three points all fall in cell 4,4: 101 and 102 give 4.04 and 4.08, 110 and 95 give 4.4 and
  // 3.8, 104 and 99 give 4.16 and 3.96.
  auto first = meeting("Bo", 101, 102, "scheduled", gameAt(21, 5), "meet", "Pier", "");
  auto second = meeting("Ann", 110, 95, "scheduled", gameAt(20, 0), "meet", "Elsewhere", "Drinks, then the beach");
  auto third = meeting("Cy", 104, 99, "scheduled", gameAt(23, 0), "meet", "", "Pool");
  auto spots = wantedMeetBlips({first, second, third}, createdPlus(1h));
  ASSERT_EQ(spots.size(), 1u);
  const MeetSpot& spot = spots.begin()->second;
  EXPECT_EQ(spot.place, "Pier");
  // List order decides, not the clock: the second meeting is at 8 PM and still doesn't replace the
  // first one's time.
  EXPECT_EQ(spot.when, "Sat 9:05 PM") << "the first scheduled meeting's time";
  // The first meeting has no plan, so the second one's is taken, and the third one's "Pool" no
  // longer changes it.
  EXPECT_EQ(spot.plan, "Drinks, then the beach");
  EXPECT_EQ(spot.names, (std::vector<std::string>{"Ann", "Bo", "Cy"}));
  EXPECT_EQ(std::tie(spot.x, spot.y, spot.z), std::make_tuple(101.0, 102.0, 30.0));
  EXPECT_FALSE(spot.now);
}

struct CutCase {
  const char* what;
  std::string place;
  std::string expected;
};

// Repeats a whole piece, which may be several bytes long, so n counts characters for the accented
// letter and the face.
std::string times(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(MeetSpots, LongLabelsAreCutOnWholeCharacters) {
  const std::string head = "Meet Ann - ";  // 11 characters
  const std::string e = "\u00e9", face = "\U0001F600";
  // With the head's 11 characters, 89 more make exactly 100 and stay. 109 more make 120, which is
  // cut to 97 (the head and 86) plus three dots. In the third case the 97th character is the first
  // of three blanks, so it goes too and the label ends up one shorter.
  const std::vector<CutCase> cases = {
      {"100 characters stay", times("p", 89), head + times("p", 89)},
      {"120 characters become 97 and dots", times("p", 109), head + times("p", 86) + "..."},
      {"the cut is trimmed before the dots", times("p", 85) + "   " + times("q", 21), head + times("p", 85) + "..."},
      {"two-byte characters count as one each", times(e, 109), head + times(e, 86) + "..."},
      // 96 characters of 351 bytes: ten characters off (with the dots) at a time until 250 bytes fit.
      {"four-byte characters keep it under 250 bytes", times(face, 85), head + times(face, 54) + "..."},
  };
  for (const auto& c : cases) {
    // The spot is filled by hand to test the label alone. The time "now" adds nothing to the
    // label, so the expected text is the head and the place.
    MeetSpot spot;
    spot.names = {"Ann"};
    spot.place = c.place;
    spot.when = "now";
    const std::string label = meetSpotLabel(spot);
    EXPECT_EQ(label, c.expected) << c.what;
    EXPECT_TRUE(wholeUtf8(label)) << c.what;
    EXPECT_LE(codePoints(label), 100u) << c.what;
    // The second limit is in bytes and works after the first. The faces start at 96 characters,
    // and taking ten off and adding three dots gives 89, 82, 75 and 68. At 75 there are still 61
    // faces and 258 bytes; at 68 there are 54 faces and 230 bytes, which fits.
    EXPECT_LE(label.size(), 250u) << c.what;
  }
}

// --- The fallback icons ---

struct IconCase {
  const char* what;
  std::vector<npcs::Meeting> meetings;
  npcs::GameWhen now;
  std::vector<std::string> labels;
};

npcs::GameWhen gameNow(int hour, int minute) {
  // The flag says that the game's time is known. A case that gives {} instead stands for an
  // unknown time, and then nothing is left out or worded as past.
  return {std::chrono::time_point_cast<std::chrono::microseconds>(gameAt(hour, minute).at()), true};
}

TEST(MeetupIcons, MeetingsAtOnePlaceAndTimeShareAnIconEarliestFirst) {
  const auto at9 = gameAt(21, 5);
  std::vector<npcs::Meeting> five;
  // The size is read before the new entry is added, so the people stand at x 100, 105, 110, 115
  // and 120, all near enough to the first to share its icon.
  for (const char* name : {"Ann Lee", "Bo Diaz", "Cy Park", "Di Ross", "Ed Moss"})
    five.push_back(meeting(name, 100 + five.size() * 5, 100, "scheduled", at9));
  auto fiveAndLater = five;
  // 9:36 PM is 31 minutes after the others, one more than may share an icon.
  fiveAndLater.push_back(meeting("Flo", 100, 100, "scheduled", gameAt(21, 36)));
  const std::string longPlan(130, 'z');
  // Unlike the labelled blips, icons use full names in list order, three at most and then a count.
  // Sharing needs at most 30 minutes between the times and less than 40 m: 139 joins 100, but 140
  // doesn't. At 9:25 PM a 9:05 meeting reads "since"; at 10:06, 61 minutes after it, the icon is
  // gone. A place called "here" isn't written, while a plan is added at the end.
  const std::vector<IconCase> cases = {
      {"five people: three names and +2",
       five,
       gameNow(20, 0),
       {"Meetup: Ann Lee, Bo Diaz, Cy Park +2 · at 9:05 PM · Ocean Diner"}},
      {"31 minutes later is an icon of its own, sorted after",
       {fiveAndLater.back(), five[0]},
       gameNow(20, 0),
       {"Meetup: Ann Lee · at 9:05 PM · Ocean Diner", "Meetup: Flo · at 9:36 PM · Ocean Diner"}},
      {"30 minutes apart, 39 m off: together",
       {meeting("Ann", 100, 100, "scheduled", at9), meeting("Bo", 139, 100, "scheduled", gameAt(21, 35))},
       gameNow(20, 0),
       {"Meetup: Ann, Bo · at 9:05 PM · Ocean Diner"}},
      {"40 m off: apart",
       {meeting("Ann", 100, 100, "scheduled", at9), meeting("Bo", 140, 100, "scheduled", at9)},
       gameNow(20, 0),
       {"Meetup: Ann · at 9:05 PM · Ocean Diner", "Meetup: Bo · at 9:05 PM · Ocean Diner"}},
      {"passed 20 minutes ago reads since",
       {meeting("Ann", 100, 100, "met", at9)},
       gameNow(21, 25),
       {"Meetup: Ann · since 9:05 PM · Ocean Diner"}},
      {"passed more than an hour ago: none", {meeting("Ann", 100, 100, "scheduled", at9)}, gameNow(22, 6), {}},
      {"game time unknown: the time as it is",
       {meeting("Ann", 100, 100, "scheduled", at9)},
       {},
       {"Meetup: Ann · at 9:05 PM · Ocean Diner"}},
      {"no time: now first; a met one without time goes",
       {meeting("Ann", 100, 100, "scheduled", at9), meeting("Bo", 500, 100, "pending"), meeting("Cy", 900, 100, "met")},
       gameNow(20, 0),
       {"Meetup: Bo · now · Ocean Diner", "Meetup: Ann · at 9:05 PM · Ocean Diner"}},
      {"a visit, a place 'here', a plan; rides and closed ones go",
       {meeting("Ann", 100, 100, "pending", {}, "visit", " here ", "  Pizza night "),
        meeting("Bo", 500, 100, "pending", {}, "ride"), meeting("Cy", 900, 100, "expired")},
       gameNow(20, 0),
       {"Visit: Ann · now · Pizza night"}},
      {"tomorrow's",
       {meeting("Ann", 100, 100, "scheduled", gameAt(9, 0, 20))},
       gameNow(20, 0),
       {"Meetup: Ann · tomorrow at 9:00 AM · Ocean Diner"}},
      {"a long label is cut to 115 bytes and dots",
       {meeting("Ann", 100, 100, "pending", {}, "meet", "Pier", longPlan)},
       gameNow(20, 0),
       {("Meetup: Ann · now · Pier · " + longPlan).substr(0, 115) + "..."}},
  };
  for (const auto& c : cases) {
    // A list and not a set, so the order of the icons is tested as well.
    std::vector<std::string> labels;
    for (const auto& icon : meetupIcons(c.meetings, c.now)) labels.push_back(icon.Label);
    EXPECT_EQ(labels, c.labels) << c.what;
  }
  const auto icons = meetupIcons(five, gameNow(20, 0));
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(std::tie(icons[0].X, icons[0].Y, icons[0].Z), std::make_tuple(100.0, 100.0, 30.0))
      << "the first meeting's point";
}

TEST(MeetupIcons, ALongLabelIsCutOnAWholeCharacter) {
  std::string plan;
  for (int i = 0; i < 60; ++i) plan += "\u00e9";
  // The plan is 60 two-byte letters, and a place of one x moves it by an odd number of bytes. So
  // in one of the two rounds the limit of 115 bytes falls inside a letter.
  for (int lead = 0; lead < 2; ++lead) {
    const auto icons =
        meetupIcons({meeting("Ann", 100, 100, "pending", {}, "meet", std::string(lead, 'x'), plan)}, gameNow(20, 0));
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_TRUE(wholeUtf8(icons[0].Label)) << icons[0].Label;
    EXPECT_LE(icons[0].Label.size(), 118u);
    // Stepping back from the middle of a two-byte letter costs one byte, so the label is 114 or
    // 115 bytes and three dots, and not shorter.
    EXPECT_GE(icons[0].Label.size(), 117u);
    EXPECT_TRUE(icons[0].Label.ends_with("...")) << icons[0].Label;
  }
}

// --- The companions' look and the game memory's log line ---

TEST(CompanionLook, SettingsNamesGiveTheirValuesAndUnknownNamesTheDefaults) {
  // An unknown name and an empty one both give the value of "location".
  const std::vector<std::tuple<std::string, std::uint32_t>> sprites = {{"location", 0xe4229e31u},
                                                                       {"objective", 0x1857a152u},
                                                                       {"dot", 0x9a7fb0bfu},
                                                                       {"zebra", 0xe4229e31u},
                                                                       {"", 0xe4229e31u}};
  for (const auto& [name, value] : sprites) EXPECT_EQ(companionSprite(name), value) << name;
  // "none" is a known name with the value 0, unlike the unknown "pink", which gets the value of
  // "friendly".
  const std::vector<std::tuple<std::string, std::uint32_t>> colours = {
      {"friendly", 0xfaab68a9u}, {"yellow", 0xa0f3c9b8u}, {"blue", 0x29bd62edu}, {"green", 0xa68c5f42u}, {"none", 0u},
      {"pink", 0xfaab68a9u}};
  for (const auto& [name, value] : colours) EXPECT_EQ(companionColour(name), value) << name;
}

TEST(GameMemory, FieldsAreWrittenAsAMapSortedByName) {
  // The order is that of the keys and not of the input, inside nested objects too. List items are
  // parted by blanks, null is written <nil>, and an empty text leaves nothing after the colon.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"why":"","face":true,"blipnames":true})", "map[blipnames:true face:true why:]"},
      {R"({"n":3,"f":1.5,"z":null,"l":[1,"a"],"o":{"b":2,"a":false}})",
       "map[f:1.5 l:[1 a] n:3 o:map[a:false b:2] z:<nil>]"},
      {R"({})", "map[]"},
  };
  for (const auto& [json, text] : cases) EXPECT_EQ(logValueText(Json::parse(json)), text) << json;
}

// --- The installed program against the plug-in stand-in ---

class MeetBlipsTask : public test::CompanionsTest {
 protected:
  // The phone keeps the meetings; the in-game UI's bridge places the blips and shows the cards.
  void installProgram(Program& p) override {
    phone::install(p);
    ui::install(p);
  }
  void SetUp() override {
    CompanionsTest::SetUp();
    // A failed ASSERT in the base set-up returns from that function alone, so without this check
    // the lines below would go on with a half-made fixture.
    if (HasFatalFailure()) return;
    // This task takes requests out of the registry when their wait is over. The test of the
    // unanswered blip depends on it.
    program->startTask("runAnswerExpiry", [](std::stop_token stop) { ui::runAnswerExpiry(stop); });
    auto tasks = startupSteps().tasks.named("runMeetBlips");
    ASSERT_EQ(tasks.size(), 1u);
    // The installed task is wrapped to note its thread. pass() needs that id to know when the task
    // has done its work and sleeps on the test clock again.
    program->startTask("runMeetBlips", [this, run = tasks[0].run](std::stop_token stop) {
      blipTask = std::this_thread::get_id();
      run(stop);
    });
    step(R"(answer WAYPOINT waypoint "ok":true)");
    step(R"(send {"t":"ui_bridge","ready":true,"hint":true,"status":"ready"})");
    ASSERT_TRUE(waitUntil([] { return ui::guiOK(); }));
    // Waits for the task's first sleep. If the clock were moved before that, the task could miss
    // the step and a pass would do nothing.
    ASSERT_TRUE(waitUntil([this] {
      auto id = blipTask.load();
      return id != std::thread::id{} && test::testClock().parked(id);
    }));
    // Commands sent while starting up are skipped, so sent() begins with those of the test.
    commandsSeen = player->commands().size();
    ASSERT_TRUE(waitUntil([this] { return program->background().queued() == 0; }));
    // Counted once nothing is queued: what still runs in the pool now sleeps for the whole test,
    // and answered() takes this number as the pool at rest.
    sleepingPieces = program->background().running();
  }

  // Replaces the whole stored list, so a meeting left out of a later call is gone. Each call gives
  // new ids and the present time as creation, which keeps the meetings within their 12 hours.
  void meetings(std::vector<npcs::Meeting> list) {
    for (auto& m : list) m.Created = timeNow();
    portOf<companions::PhonePort>()->editMeetings([&](std::vector<npcs::Meeting>& stored, std::int64_t& next) {
      stored = list;
      for (auto& m : stored) m.ID = next++;
      return true;
    });
  }
  // One pass of the blip task while the plug-in streams.
  void pass() {
    show(test::Scene{});
    const auto id = blipTask.load();
    // The step wakes the sleeping task, and the wait after it ends when the task is asleep again,
    // with its commands for this pass given out.
    test::testClock().advance(4s);
    ASSERT_TRUE(waitUntil([id] { return test::testClock().parked(id); }));
    // Taken after the pass, so that answered() can tell the piece started by the answer from the
    // pass's own work.
    acceptedBefore = program->background().accepted();
  }
  // The UI, COMPBLIP and WAYPOINT lines that reached the stand-in since the last call.
  std::vector<std::string> sent() {
    // The numbered MARK is a fence: commands arrive in the order they were sent, so once it is
    // there, the earlier ones are too. An empty result then means that nothing was sent, not that
    // it was late.
    sendCmd({"MARK", std::to_string(++marks)});
    step("expect MARK within 20000");
    std::vector<std::string> out;
    const auto& all = player->commands();
    // The position is kept between calls, so each line is looked at once. A test that needs the
    // lines twice has to keep the result.
    for (; commandsSeen < all.size(); ++commandsSeen)
      for (std::string_view word : {"UI\t", "COMPBLIP\t", "WAYPOINT\t"})
        if (all[commandsSeen].starts_with(word)) out.push_back(all[commandsSeen]);
    return out;
  }
  static std::vector<std::string> ofKind(const std::vector<std::string>& lines, std::string_view kind) {
    std::vector<std::string> out;
    for (const auto& line : lines)
      if (line.starts_with("UI\t" + std::string(kind) + "\t")) out.push_back(line);
    return out;
  }
  // Waits until the script's answer (or the time-out) reached the blip's handler.
  // Waits until the script's answer (or the time-out) reached the blip's handler and the handler ran:
  // the request left the registry, the handler's piece was taken by the background pool and the pool is
  // back to the pieces that sleep through the test. The stand-in keeps answering meanwhile (the waypoint
  // a refusal sets waits for the game).
  void answered(const std::string& blipLine) {
    // The request id is the last field of a blip line, and it is also the key in the registry of
    // waiting answers.
    const std::string req = test::fields(blipLine).back();
    auto& pool = program->background();
    ASSERT_TRUE(waitUntil([&] {
      step("wait 20");
      {
        // The lock covers the look into the registry alone and is given back before the pool is
        // asked, so the handler being waited for isn't held up.
        auto& s = ui::gameUiState();
        std::lock_guard lock(s.mutex);
        if (s.pending.contains(req)) return false;
      }
      return pool.accepted() > acceptedBefore && pool.queued() == 0 && pool.running() <= sleepingPieces;
    }));
  }

  // Written by the task's own thread and read by the test's, hence atomic. The empty id means that
  // the task hasn't started yet.
  std::atomic<std::thread::id> blipTask{};
  std::size_t commandsSeen = 0;
  std::uint64_t acceptedBefore = 0;  // the background pool's count when the last pass ended
  int sleepingPieces = 0;            // background pieces asleep on the clock after the start
};

TEST_F(MeetBlipsTask, ANewSpotGetsOneBlipAndOneCardARelabelIsSilentAndAGoneSpotIsRemoved) {
  step(R"(answer-ui blip ui_answer "a":1)");
  meetings({meeting("Ann Lee", 130, 205, "scheduled", gameAt(21, 5), "meet", "Ocean Diner", "Dinner and a walk")});
  pass();
  auto lines = sent();
  auto blips = ofKind(lines, "blip");
  ASSERT_EQ(blips.size(), 1u) << ::testing::PrintToString(lines);
  // The request id differs from run to run, so the line's own last field is put into the expected
  // list and its form is checked separately.
  EXPECT_EQ(test::fields(blips[0]),
            (std::vector<std::string>{"UI", "blip", "Meet Ann - Ocean Diner - Sat 9:05 PM",
                                      "meet@5,8|130.00,205.00,30.00", "0", "", "", test::fields(blips[0]).back()}));
  EXPECT_TRUE(test::fields(blips[0]).back().starts_with("r")) << "a request id of the answer registry";
  auto cards = ofKind(lines, "card");
  ASSERT_EQ(cards.size(), 1u) << ::testing::PrintToString(lines);
  const auto card = test::fields(cards[0]);
  EXPECT_EQ(card[2], "Meet-up: Ocean Diner");
  for (const char* part :
       {"Where: Ocean Diner", "Who: Ann", "When: Sat 9:05 PM", "Plan: Dinner and a walk", "It's on your map."})
    EXPECT_NE(card[3].find(part), std::string::npos) << part << " in " << card[3];
  EXPECT_EQ(card[4], "9");
  ASSERT_GE(card.size(), 7u) << cards[0];
  EXPECT_NE(card[6].find("icon_pin"), std::string::npos) << "the card shows the pin: " << cards[0];
  answered(blips[0]);
  EXPECT_TRUE(failedMeetBlips().empty());
  EXPECT_TRUE(viseMeetBlipsWorking());

  pass();
  EXPECT_TRUE(ofKind(sent(), "blip").empty()) << "an unchanged spot is not placed again";

  // The point and the key stay those of Ann's meeting, which is first in the list and shares cell
  // 5,8 with Bo's. Bo's meeting is on now, so the time leaves the label; that change alone makes
  // the task place the blip again.
  meetings({meeting("Ann Lee", 130, 205, "scheduled", gameAt(21, 5)), meeting("Bo", 120, 210, "pending")});
  pass();
  lines = sent();
  blips = ofKind(lines, "blip");
  ASSERT_EQ(blips.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(test::fields(blips[0])[2], "Meet Ann and Bo - Ocean Diner");
  EXPECT_EQ(test::fields(blips[0])[3], "meet@5,8|130.00,205.00,30.00");
  EXPECT_TRUE(ofKind(lines, "card").empty()) << "a relabelled blip gets no card";

  // Bo is no longer in the list and Ann's meeting is cancelled, so nothing is left in cell 5,8. Cy
  // at 500,500 gives 500 / 25 = 20 for both numbers, a new key.
  meetings({meeting("Ann Lee", 130, 205, "cancelled", gameAt(21, 5)), meeting("Cy", 500, 500, "pending")});
  pass();
  lines = sent();
  // An unblip line has an empty last field where a blip line has its request id: no answer is
  // awaited for it.
  EXPECT_EQ(ofKind(lines, "unblip"), std::vector<std::string>{"UI\tunblip\tmeet@5,8\t-\t0\t\t\t"});
  ASSERT_EQ(ofKind(lines, "blip").size(), 1u);
  EXPECT_EQ(test::fields(ofKind(lines, "blip")[0])[3], "meet@20,20|500.00,500.00,30.00");
  EXPECT_EQ(shownMeetBlips().size(), 1u);

  updateConfig([](Config& c) { c.MeetBlips = false; });
  EXPECT_FALSE(meetBlipsOn());
  // Switching the setting off doesn't clear the map by itself; the next pass takes away what is
  // still shown.
  pass();
  EXPECT_EQ(ofKind(sent(), "unblip"), std::vector<std::string>{"UI\tunblip\tmeet@20,20\t-\t0\t\t\t"});
  EXPECT_TRUE(shownMeetBlips().empty());
}

// A refusal happens in each case. The last field says whether the map's waypoint is expected,
// which needs both a meeting that is on now and the setting.
struct RefusalCase {
  const char* what;
  bool now;
  bool waypointSetting;
  bool waypoint;
};

TEST_F(MeetBlipsTask, ARefusedBlipFailsTheSpotSetsTheWaypointOnlyForNowAndHelloTriesAgain) {
  step(R"(answer-ui blip ui_answer "a":-1)");
  const std::vector<RefusalCase> cases = {
      {"now, waypoints on", true, true, true},
      {"now, waypoints off", true, false, false},
      {"later, waypoints on", false, true, false},
  };
  for (const auto& c : cases) {
    // The cases use the same cell, and a failed spot isn't tried again, so the failure of the case
    // before has to be forgotten first.
    resetMeetBlips();
    updateConfig([&](Config& config) { config.MeetingWaypoint = c.waypointSetting; });
    meetings({c.now ? meeting("Ann", 130, 205, "pending") : meeting("Ann", 130, 205, "scheduled", gameAt(21, 5))});
    pass();
    auto lines = sent();
    auto blips = ofKind(lines, "blip");
    ASSERT_EQ(blips.size(), 1u) << c.what << ::testing::PrintToString(lines);
    // The waypoint is sent by the handler of the refusal. Waiting for it here makes the absence of
    // a WAYPOINT line in the later cases mean something.
    answered(blips[0]);
    ASSERT_TRUE(waitUntil([] { return failedMeetBlips().contains("meet@5,8"); })) << c.what;
    EXPECT_EQ(failedMeetBlips(), std::set<std::string>{"meet@5,8"}) << c.what;
    EXPECT_FALSE(viseMeetBlipsWorking()) << c.what;
    bool waypoint = false;
    // A second call, which gives the lines after the blip and so the waypoint, if there is one.
    for (const auto& line : sent())
      if (line.starts_with("WAYPOINT\t")) {
        waypoint = true;
        EXPECT_EQ(test::fields(line)[2], "130.00,205.00,30.00") << c.what;
      }
    EXPECT_EQ(waypoint, c.waypoint) << c.what;
    pass();
    EXPECT_TRUE(ofKind(sent(), "blip").empty()) << c.what << ": a failed spot is not tried again";
  }

  // The answer is changed before the hello, so the blip placed after it is accepted.
  step(R"(answer-ui blip ui_answer "a":1)");
  step("hello pid=0");
  // The hello is handled on another thread, and the next pass may start only when both lists are
  // empty. Otherwise the spot would still count as failed and be left out.
  ASSERT_TRUE(waitUntil([] { return failedMeetBlips().empty() && shownMeetBlips().empty(); }))
      << "the hello forgets them";
  pass();
  auto blips = ofKind(sent(), "blip");
  ASSERT_EQ(blips.size(), 1u) << "placed again after the hello";
  answered(blips[0]);
  EXPECT_TRUE(failedMeetBlips().empty());
  EXPECT_TRUE(viseMeetBlipsWorking());
}

TEST_F(MeetBlipsTask, AnUnansweredBlipStaysShownAndNotFailedAfterItsWait) {
  // No answer is set for blips in this test, so the request stays open until its time is over.
  meetings({meeting("Ann", 130, 205, "pending")});
  pass();
  auto blips = ofKind(sent(), "blip");
  ASSERT_EQ(blips.size(), 1u);
  // One second past the wait, so the expiry task drops the request and the handler runs without an
  // answer.
  test::testClock().advance(kBlipAnswerWait + 1s);
  answered(blips[0]);
  EXPECT_TRUE(failedMeetBlips().empty());
  EXPECT_TRUE(shownMeetBlips().contains("meet@5,8"));
  // Looks through the commands from the very start, including those sent() has already passed.
  EXPECT_FALSE(std::any_of(player->commands().begin(), player->commands().end(), [](const std::string& l) {
    return l.starts_with("WAYPOINT\t");
  })) << "no waypoint for a blip nobody refused";
}

TEST_F(MeetBlipsTask, TheCompanionLookIsSentOncePerChangeAndAgainAfterHello) {
  sendCompBlipLook();
  sendCompBlipLook();
  // Two calls, one line: the look is sent when it differs from the last one sent. Both values are
  // written as eight hex digits, so a colour of none reads 00000000 below.
  EXPECT_EQ(sent(), std::vector<std::string>{"COMPBLIP\te4229e31\tfaab68a9"});
  updateConfig([](Config& c) {
    c.CompanionIcon = "dot";
    c.CompanionIconColour = "none";
  });
  sendCompBlipLook();
  sendCompBlipLook();
  EXPECT_EQ(sent(), std::vector<std::string>{"COMPBLIP\t9a7fb0bf\t00000000"});
  updateConfig([](Config& c) {
    c.CompanionIcon = "zebra";
    c.CompanionIconColour = "pink";
  });
  sendCompBlipLook();
  // The unknown names give the default values, which differ from the dot and none sent last, so a
  // line goes out again.
  EXPECT_EQ(sent(), std::vector<std::string>{"COMPBLIP\te4229e31\tfaab68a9"}) << "unknown names: the defaults";
  sendCompBlipLook();
  EXPECT_TRUE(sent().empty());
  // A shown blip tells when the hello's steps have run: the blips are reset after the look is forgotten.
  step(R"(answer-ui blip ui_answer "a":1)");
  meetings({meeting("Ann", 130, 205, "pending")});
  pass();
  ASSERT_EQ(shownMeetBlips().size(), 1u);
  step("hello pid=0");
  ASSERT_TRUE(waitUntil([] { return shownMeetBlips().empty(); }));
  // Takes away the lines of the blip and its card, so the next look at the list shows the
  // companion line alone.
  sent();
  sendCompBlipLook();
  EXPECT_EQ(sent(), std::vector<std::string>{"COMPBLIP\te4229e31\tfaab68a9"}) << "the hello forgot the last look";
}

TEST_F(MeetBlipsTask, TheGameMemoryReportsAreKeptLoggedAndShownOnTheDashboard) {
  step(R"(send {"t":"mmem","blipnames":true,"face":true,"why":""})");
  step(R"(send {"t":"mmem","face_fault":true,"face":false})");
  // The first report has three fields and the second two, one of them the same, so four fields
  // mean that both have been taken in.
  ASSERT_TRUE(waitUntil([] { return mapMem().size() == 4; }));
  // Reports are merged: face has the later value, while blipnames and why stay from the first
  // report.
  EXPECT_EQ(web::stateView()["game_mem"], Json::parse(R"({"blipnames":true,"face":false,"face_fault":true,"why":""})"));
  // The log shows each report as it came, not the merged state. The line's beginning is left open,
  // so its end is compared.
  ASSERT_TRUE(waitUntil([] {
    const auto log = recentLog();
    return std::any_of(log.begin(), log.end(), [](const std::string& l) {
      return l.ends_with("game memory features (map icon names, face rig): map[face:false face_fault:true]");
    });
  }));
  const auto log = recentLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.ends_with("game memory features (map icon names, face rig): map[blipnames:true face:true why:]");
  }));
}

TEST_F(MeetBlipsTask, TheInstalledIconsReadTheGameClock) {
  // The points are about 11 m apart and the times are equal, so the two share one icon.
  meetings(
      {meeting("Ann Lee", 130, 205, "scheduled", gameAt(21, 5)), meeting("Bo", 120, 210, "scheduled", gameAt(21, 5))});
  test::Scene scene;
  // Twenty minutes after the meeting's time, which turns "at" into "since" if the scene's clock is
  // the one being read.
  scene.hour = 21, scene.minute = 25;
  show(scene);
  // Without arguments, the stored meetings and the game's present time are used in place of values
  // given by the test.
  const auto icons = meetupIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].Label, "Meetup: Ann Lee, Bo · since 9:05 PM · Ocean Diner");
}

}  // namespace
}  // namespace corvane::companions
