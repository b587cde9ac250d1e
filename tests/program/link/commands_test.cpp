#include "program/link/commands.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "common/joaat.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/link/messages.h"
#include "program/link/npcs_port.h"
#include "program/link/web_port.h"
#include "tests/program/link/link_fixture.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/wait.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Kept outside the fixture because captureDoc is a plain function and has no access to its
// members.
std::vector<std::string>& docLines() {
  static std::vector<std::string> lines;
  return lines;
}
void captureDoc(std::string_view kind, std::string_view text) {
  if (kind == "refused") docLines().push_back(std::string(text));
}

// Commands reach a raw client on a private pipe; time is manual.
class Commands : public testing::Test {
 protected:
  void SetUp() override {
    // The clock is replaced before the client connects, so that the connection already runs on
    // manual time.
    setClock(&clock_);
    ASSERT_TRUE(client_.connect(link_.pipe()));
    ASSERT_TRUE(client_.awaitServed());
    snapshot(true);
    // Lines captured by an earlier test of the same process would still be here.
    docLines().clear();
    sessionLogWriter().set(captureDoc);
  }
  void TearDown() override {
    sessionLogWriter().set(nullptr);
    // The pointer leads to a member of this fixture and must not outlive it.
    setClock(nullptr);
  }
  // A snapshot with a protected person "prot1" and a free person "free1"; the timer moves or not.
  void snapshot(bool moving, int extraPersistent = 0) {
    // A call without the step repeats the last timer value, which is how a paused game looks to
    // the program.
    if (moving) gt_ += 250;
    corvane::test::SnapshotLine line;
    line.gameTimer(gt_)
        .focused()
        .person(corvane::test::SnapPerson("prot1").set("prot", true))
        .person(corvane::test::SnapPerson("free1"));
    for (int i = 0; i < extraPersistent; ++i) line.person(corvane::test::SnapPerson("p" + std::to_string(i)));
    handleGameLine(line.line());
  }
  void pause() {
    // Time has to pass while the game timer stands still; the repeated timer value of the next
    // snapshot then makes the state kPaused.
    clock_.advance(2s);
    snapshot(false);
    ASSERT_EQ(gameState(), kPaused);
  }
  // The lines sent since the last call.
  std::vector<std::string> sent() {
    // The marker travels behind everything sent before it, so an empty result proves that nothing
    // was sent, without waiting for a time-out. Its running number keeps it apart from earlier
    // markers.
    std::string mark = "m" + std::to_string(++marks_);
    sendCmd({"MARK", mark});
    std::vector<std::string> lines;
    while (auto line = client_.nextLine()) {
      if (*line == "MARK\t" + mark) break;
      lines.push_back(*line);
    }
    return lines;
  }
  ManualClock clock_;  // first: the harness's tasks may wait on it until they are joined
  test::LinkHarness link_;
  test::RawClient client_;
  long long gt_ = 1000;
  int marks_ = 0;
};

// One row of the table below: the command, whether the game is paused first, and whether the line
// is expected to reach the client.
struct RuleCase {
  const char* name;
  bool paused;
  Command command;
  bool sent;
};

class SendRules : public Commands, public testing::WithParamInterface<RuleCase> {};

TEST_P(SendRules, DropOrSend) {
  if (GetParam().paused) pause();
  sendCmd(GetParam().command);
  auto lines = sent();
  if (GetParam().sent) {
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], commandLine(GetParam().command));
  } else {
    // GoogleTest evaluates the streamed part only when the check fails, so lines[0] is read only
    // if there is a line.
    EXPECT_TRUE(lines.empty()) << lines[0];
  }
}

// Two rules meet here. While paused, ACT, SPAWN and SAMPLE are dropped but PKG goes out. For a
// protected person most orders are dropped, though a PKG clear and clear_wanted pass. Commands too
// short to hold their usual fields, like ACT with one, are sent unchecked.
INSTANTIATE_TEST_SUITE_P(
    Table, SendRules,
    testing::Values(RuleCase{"ActWhilePlaying", false, {"ACT", "goto", "free1", "", "1,2,3"}, true},
                    RuleCase{"ActWhilePaused", true, {"ACT", "goto", "free1", "", ""}, false},
                    RuleCase{"SpawnWhilePaused", true, {"SPAWN", "r9", "MK", "1.00,2.00,3.00", "0.000"}, false},
                    RuleCase{"SampleWhilePaused", true, {"SAMPLE", "free1", "GENERIC_HI"}, false},
                    RuleCase{"PkgWhilePaused", true, {"PKG", "free1", "follow", "0", "run"}, true},
                    RuleCase{"ShortActWhilePaused", true, {"ACT", "x"}, true},
                    RuleCase{"PkgClearForProtected", false, {"PKG", "prot1", "clear", "0"}, true},
                    RuleCase{"PkgFollowForProtected", false, {"PKG", "prot1", "follow", "0", "walk"}, false},
                    RuleCase{"ActFaceForProtected", false, {"ACT", "face", "prot1", "", ""}, false},
                    RuleCase{"ClearWantedNamingProtected", false, {"ACT", "clear_wanted", "prot1", "", ""}, true},
                    RuleCase{"FaceWithTwoFields", false, {"FACE", "prot1"}, true},
                    RuleCase{"FaceForProtected", false, {"FACE", "prot1", "1", "2", "1"}, false},
                    RuleCase{"SampleForProtected", false, {"SAMPLE", "prot1", "GENERIC_HI"}, false},
                    RuleCase{"OtherWordsHaveNoTarget", false, {"INTOVEH", "prot1", "veh", "-1"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, FieldsNeverSplitTheLine) {
  // Tabs separate fields and a line break ends the command, so inside a field each of them becomes
  // a blank. The empty field stays, as two tabs in a row, to keep the later ones in their places.
  sendCmd({"UI", "card", "a\tb\nc\rd", "", "6.0"});
  EXPECT_EQ(sent(), (std::vector<std::string>{"UI\tcard\ta b c d\t\t6.0"}));
}

TEST_F(Commands, RefusalNoticeAtMostOncePer30Seconds) {
  struct Names final : link::NpcsPort {
    std::string npcName(std::string_view id) override {
      return id == "prot1" ? std::string("Ann Lee") : std::string(id);
    }
  };
  // Without this port the notice couldn't be expected to say "Ann Lee" for the id prot1.
  portOf<link::NpcsPort>().replace(std::make_shared<Names>());
  sendCmd(cmd::actWord("sit_down", "prot1"));
  // The first notice comes at 0 s, so the refusal at 10 s is silent and the one at 45 s is told
  // again. The Face order at the same moment is silent too: the limit holds across different
  // orders.
  clock_.advance(10s);
  sendCmd(cmd::actWord("sit_down", "prot1"));
  clock_.advance(35s);
  sendCmd(cmd::act(ActVerb::HandsUp, "prot1"));
  sendCmd(cmd::act(ActVerb::Face, "prot1"));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(docLines(),
            (std::vector<std::string>{"Ann Lee can't sit down right now: they're part of a story scene or mission.",
                                      "Ann Lee can't hands up right now: they're part of a story scene or mission."}));
}

TEST_F(Commands, RepliesArriveOrTimeOut) {
  Request r = newReq();
  // The reply arrives before anyone waits for it and is kept in the request, so awaitReply can
  // return it without any movement of the clock.
  deliverReply(r.ID, R"({"t":"node","req":")" + r.ID + R"(","ok":true})");
  auto line = awaitReply(r, 3s);
  ASSERT_TRUE(line);
  EXPECT_NE(line->find("\"ok\":true"), std::string::npos);

  Request slow = newReq();
  EXPECT_NE(slow.ID, r.ID);
  std::atomic<std::thread::id> waiter;
  auto pending = std::async(std::launch::async, [&] {
    waiter = std::this_thread::get_id();
    return awaitReply(slow, 3s);
  });
  // The other thread must already be waiting on the clock. If time moved before that, its three
  // seconds would start afterwards and never run out.
  ASSERT_TRUE(test::waitUntil([&] { return clock_.parked(waiter); }));
  clock_.advance(3500ms);
  auto late = pending.get();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, kNoAnswer);
  deliverReply(slow.ID, "{}");  // dropped: nobody waits any more
  EXPECT_FALSE(slow.Slot->line);
  deliverReply("r999999", "{}");  // never asked for
}

// A handler of the game's lines runs on the task that delivers replies: a request made there is refused
// at once and nothing goes to the game, where waiting would only run out the time-out. The clock here
// never moves, so a request that waited would never end.
TEST_F(Commands, RequestsOnTheLineConsumerAreRefusedAtOnce) {
  // Carries the result from the task that handles the game's lines to the test's thread.
  std::promise<Result<std::string>> onConsumer;
  onMessage<LostMsg>("test", [&](const LostMsg& m, const std::string&) {
    onConsumer.set_value(request([&](std::string_view req) { return Command{"EXISTS", std::string(req), m.ID}; }));
  });
  ASSERT_TRUE(client_.send(R"({"t":"lost","id":"free1"})"
                           "\n"));
  auto answered = onConsumer.get_future();
  // This limit is in real time, so a handler that got stuck fails the test instead of hanging it
  // here.
  ASSERT_EQ(answered.wait_for(60s), std::future_status::ready);
  auto result = answered.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kOnLineConsumer);
  EXPECT_TRUE(sent().empty());
  // The same request from another task goes out and waits for its answer.
  auto elsewhere = std::async(std::launch::async, [] {
    return request([](std::string_view req) { return Command{"EXISTS", std::string(req), "free1"}; });
  });
  auto line = client_.nextLine(60s);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->starts_with("EXISTS\t")) << *line;
  // "EXISTS" and its tab take seven characters, so the id runs from index 7 up to the next tab.
  // The answer must carry the same id to reach the waiting request.
  std::string req = line->substr(7, line->find('\t', 7) - 7);
  ASSERT_TRUE(client_.send(R"({"t":"exists","req":")" + req +
                           R"(","exists":true})"
                           "\n"));
  auto reply = elsewhere.get();
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_NE(reply->find("\"exists\":true"), std::string::npos);
}

TEST_F(Commands, RequestIdsAreRunningNumbers) {
  // The counter goes on from test to test, so only the step from one id to the next can be
  // checked.
  Request a = newReq(), b = newReq();
  EXPECT_EQ(a.ID[0], 'r');
  EXPECT_EQ(std::stoll(b.ID.substr(1)), std::stoll(a.ID.substr(1)) + 1);
}

TEST_F(Commands, MuteListOfPersistentPeopleInSnapshotOrder) {
  // Seventy more people, p0 to p69, go past the limit of 64, so the list is expected to end at
  // p63.
  snapshot(true, 70);
  struct Known final : link::NpcsPort {
    link::MuteInfo muteInfo(std::string_view id) override {
      // The id prot1 also begins with "p" and so counts as persistent. Only its protection in the
      // snapshot keeps it off the list.
      return link::MuteInfo{true, id != "free1" && id.starts_with("p"), id == "free1"};
    }
  };
  portOf<link::NpcsPort>().replace(std::make_shared<Known>());
  sendMuteIDs();
  sendMuteIDs();  // unchanged: not sent again
  auto lines = sent();
  ASSERT_EQ(lines.size(), 1u);
  std::string expected = "MUTEIDS\t";
  for (int i = 0; i < 64; ++i) expected += (i ? ",p" : "p") + std::to_string(i);
  EXPECT_EQ(lines[0], expected) << "the protected person is skipped, 64 at most";
  updateConfig([](Config& c) { c.VanillaMute = "talked"; });
  // Read until the pipe has been quiet for 100 ms, so that these lines aren't counted as part of
  // the mute list.
  while (client_.nextLine(100ms)) {
  }  // the settings sent by the change
  sendMuteIDs();
  lines = sent();
  ASSERT_EQ(lines.size(), 1u);
  // With "talked", free1 joins the list, and it stands first because it comes before p0 in the
  // snapshot.
  EXPECT_TRUE(lines[0].starts_with("MUTEIDS\tfree1,p0,p1")) << lines[0];
  updateConfig([](Config& c) { c.VanillaMute = "all"; });
  while (client_.nextLine(100ms)) {
  }
  // With "all" no list of ids goes out, not even an empty one.
  sendMuteIDs();
  EXPECT_TRUE(sent().empty());
}

// A change of the configuration reaches the plug-in at once: the installed link sends the game-side
// settings again, with the changed one in them.
TEST_F(Commands, AConfigurationChangeSendsTheGameSettingsAgain) {
  struct Case {
    const char* name;
    std::function<void(Config&)> change;
    std::string line;
  } cases[] = {
      {"the hearing radius", [](Config& c) { c.HearingRadius = 40.6; }, "RADIUS\t51"},
      {"a switched-off native", [](Config& c) { c.DisabledNatives = {"0x45784518C096EBA4"}; },
       "NATOFF\t0x45784518C096EBA4"},
      {"the lip sync", [](Config& c) { c.LipsyncGame = false; }, "LIPSYNC\t0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)sent();
    // The settings are expected ahead of the marker that sent() adds next, so they have to go out
    // before updateConfig returns.
    updateConfig(c.change);
    auto lines = sent();
    ASSERT_FALSE(lines.empty()) << "nothing was sent";
    EXPECT_TRUE(lines[0].starts_with("KEYS\t")) << lines[0];
    // The changed line may stand anywhere in the block; only the KEYS line has a fixed place, at
    // the start.
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << ::testing::PrintToString(lines);
  }
}

TEST_F(Commands, KeysCarryTheWatchedModKeys) {
  struct Watched final : link::WebPort {
    // The cut to ten comes before the filter: sorted, the first ten are -3, 0 and 70 to 77, and
    // dropping the two that aren't positive leaves eight. That is why 78, 79 and 90 are missing
    // from the line.
    std::vector<int> modWatchKeys() override { return {90, 0, 70, -3, 71, 72, 73, 74, 75, 76, 77, 78, 79}; }
  };
  portOf<link::WebPort>().replace(std::make_shared<Watched>());
  sendGameSettings();
  auto lines = sent();
  ASSERT_FALSE(lines.empty());
  // Sorted, the first ten kept, positive codes only.
  EXPECT_EQ(lines[0], "KEYS\t114,0,78,113,0,116,70,71,72,73,74,75,76,77");
  // The stored list is the text of the line without the word KEYS and its tab.
  EXPECT_EQ(lastKeyList(), "114,0,78,113,0,116,70,71,72,73,74,75,76,77");
}

TEST(Notify, IconsByWords) {
  // Words count only as a whole, so "Carson" doesn't give the car icon. A symbol at the start is
  // taken off the shown text together with the blanks around it, and the warning sign alone
  // doesn't make a notice an alert.
  struct Case {
    const char* text;
    const char* kind;
    const char* shown;
  } cases[] = {
      {"\xF0\x9F\x93\xB1 Ann sent you her number", "sms", "Ann sent you her number"},
      {"You got $200", "money", "You got $200"},
      {"Couldn't reach the car", "alert", "Couldn't reach the car"},
      {"Let's meet later, error aside", "alert", "Let's meet later, error aside"},
      {"\xF0\x9F\x93\x8D Heads off to the beach", "pin", "Heads off to the beach"},
      {"Get in the car", "car", "Get in the car"},
      {"Carson waves", "info", "Carson waves"},
      {"Ann will follow you", "people", "Ann will follow you"},
      {"  \xE2\x9A\xA0\xEF\xB8\x8F  Watch out ", "info", "Watch out"},
  };
  for (const auto& c : cases) {
    auto [kind, text] = noticeOf(c.text);
    EXPECT_EQ(kind, c.kind) << c.text;
    EXPECT_EQ(text, c.shown) << c.text;
  }
}

TEST(Catalogue, WireForms) {
  // The rows also fix the rounding and the limits: -20.6 becomes -21, a volume of 5 is cut to 4.00
  // and a negative count in FORM becomes 0. Weapon hashes are sorted as numbers, and the colour
  // 280 is written as 00000118 in hex.
  struct Case {
    Command command;
    const char* line;
  } cases[] = {
      {cmd::spawn("r3", "00000000643AB47D", {1, 2.345, -3}, 90.5),
       "SPAWN\tr3\t00000000643AB47D\t1.00,2.35,-3.00\t90.500"},
      {cmd::spawn("r3", "MK", {}, 0, "abcdefghijklmnopqrstuvwx"),
       "SPAWN\tr3\tMK\t0.00,0.00,0.00\t0.000\tabcdefghijklmnopqrstuvwx"},
      {cmd::takeCar("r4", 10.4, -20.6), "TAKECAR\tr4\t10\t-21\t1"},
      {cmd::pkgClear("p"), "PKG\tp\tclear\t00000000000000000000000000000000"},
      {cmd::overhead(4, 1.7), "OVERHEAD\t3\t6.0\t1.00"},
      {cmd::radius(30), "RADIUS\t45"},
      {cmd::radius(40.6), "RADIUS\t51"},
      {cmd::form({2, 0, 3, true, false, -5, true}), "FORM\t2\t20\t3\t1\t0\t0\t1"},
      {cmd::hasWpn("r5", "p", {453432689, 1593441988, 100}), "HASWPN\tr5\tp\t100,1593441988,453432689"},
      {cmd::vplay(2, "p", 7, "shout", 5), "VPLAY\t2\tp\tcorvane_voice/v7.wav\t4.0\t70.0\t4.00"},
      {cmd::blip(3, {1, 2, 3}, 280, 0x2a, "Home"), "BLIP\t3\t1.0,2.0,3.0,00000118,0000002a\tHome"},
      {cmd::jawOff("p"), "JAW\tp\t0\t"},
      {cmd::mute(true, false, false), "MUTE\t1\t0\tlist"},
      {cmd::pairStop(), "PAIR\tstop"},
  };
  for (const auto& c : cases) EXPECT_EQ(commandLine(c.command), c.line);
  auto face = cmd::face("p", "mic_chatter@mp_facial", true);
  // The text is split at the "@", and each part is sent as its own hash in decimal.
  EXPECT_EQ(face[2], std::to_string(joaat("mic_chatter")));
  EXPECT_EQ(face[3], std::to_string(joaat("mp_facial")));
}

TEST(Catalogue, OutfitKeysNeedExactly24Characters) {
  // Wraps the key in a whole reply, so that parsing and the length check are tested together. A
  // key of 23 or 25 characters gives an empty text, and a valid one comes back in lower case.
  auto reply = [](std::string_view k) {
    return parseReply<OutfitReply>(R"({"t":"outfit","req":"r1","ok":true,"k":")" + std::string(k) + "\"}")->key();
  };
  EXPECT_EQ(reply("ABCDEFGHIJKLMNOPQRSTUVWX"), "abcdefghijklmnopqrstuvwx");
  EXPECT_EQ(reply("ABCDEFGHIJKLMNOPQRSTUVW"), "");
  EXPECT_EQ(reply("ABCDEFGHIJKLMNOPQRSTUVWXY"), "");
  EXPECT_FALSE(parseReply<SpawnedReply>("not json"));
  // A reply without a reason is still valid: the missing field is simply left empty. Only text
  // that isn't JSON gives no reply at all.
  auto spawned = parseReply<SpawnedReply>(R"({"t":"spawned","req":"r2","ok":false})");
  ASSERT_TRUE(spawned);
  EXPECT_FALSE(spawned->OK);
  EXPECT_EQ(spawned->Why, "");
}

}  // namespace
}  // namespace corvane
