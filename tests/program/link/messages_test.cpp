#include "program/link/messages.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/startup.h"
#include "program/link/npcs_port.h"
#include "program/link/ui_port.h"
#include "tests/support/wait.h"

namespace corvane {
namespace {

// Counts lines, not hits: a line that holds the text twice adds one. It sees only what recentLog
// still keeps.
std::size_t logCount(std::string_view text) {
  std::size_t n = 0;
  for (const auto& line : recentLog())
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

TEST(Messages, KeyCharacters) {
  // A ch other than 0 is taken as it stands, so vk 65 with 'q' gives 'q' and not 'a'. With ch 0
  // the character is worked out from vk and shift. An expected 0 means no character, as for a key
  // going up, Enter (13) or a shifted digit of the top row (49), while vk 105 gives '9' even with
  // shift.
  struct Case {
    std::int64_t vk;
    bool down, shift;
    std::int64_t ch, expected;
  } cases[] = {
      {65, true, false, 0, 'a'}, {65, true, true, 0, 'A'},  {90, true, false, 0, 'z'},   {49, true, false, 0, '1'},
      {49, true, true, 0, 0},    {32, true, false, 0, ' '}, {96, true, false, 0, '0'},   {105, true, true, 0, '9'},
      {13, true, false, 0, 0},   {65, false, false, 0, 0},  {65, true, false, 'q', 'q'},
  };
  for (const auto& c : cases) EXPECT_EQ(keyCharacter(c.vk, c.down, c.shift, c.ch), c.expected) << c.vk;
}

TEST(Messages, KeyHandlerGetsTheCharacter) {
  Program program;
  std::vector<std::int64_t> seen;
  onMessage<KeyMsg>("test", [&](const KeyMsg& k, const std::string&) { seen.push_back(k.Ch); });
  // The line carries ch 0, yet the handler sees 'A': the character is filled in before the handler
  // runs.
  handleGameLine(R"({"t":"key","vk":65,"down":true,"shift":true,"ch":0})");
  // Keys match in either case, and the absent shift and ch count as false and 0, which makes 66 a
  // small 'b'.
  handleGameLine(R"({"T":"key","VK":66,"Down":true})");
  EXPECT_EQ(seen, (std::vector<std::int64_t>{'A', 'b'}));
}

TEST(Messages, SpeakerPositions) {
  ManualClock clock;
  setClock(&clock);
  // Offsets of 0.3 and 0.4 put the player 0.5 m away on the ground, too near to take a direction
  // from, so the heading stays the camera's own rz of 33.
  handleGameLine(
      R"({"t":"spos","cam":{"x":0,"y":0,"z":1,"rz":33},"pl":{"x":0.3,"y":0.4,"z":0},"p":[{"id":"a","x":1,"y":2,"z":3}]})");
  EXPECT_EQ(speakerCamera().Heading, 33) << "the player is only 0.5 m away";
  // The player now stands 3 m away along -x. With heading 0 along +y and angles growing
  // counter-clockwise, that is 90, and rz 33 no longer counts.
  handleGameLine(
      R"({"t":"spos","cam":{"x":0,"y":0,"z":1,"rz":33},"pl":{"x":-3,"y":0,"z":0},"p":[{"id":"b","x":4,"y":5,"z":6}]})");
  EXPECT_NEAR(speakerCamera().Heading, 90, 1e-9) << "towards the player, to the west";
  EXPECT_EQ(speakerCamera().At, clock.now());
  // The second line names only b. The fix of a stays because no time has passed on the manual
  // clock.
  ASSERT_TRUE(speakerPosition("a")) << "older fixes are kept";
  EXPECT_EQ(speakerPosition("b")->Z, 6);
  EXPECT_FALSE(speakerPosition("c"));
  setClock(nullptr);
}

// A flood of long texts from the plug-in never reaches the log, the feed or a handler whole.
TEST(Messages, LongTextsAreCutAndBadBytesEscaped) {
  Program program;
  // 7 MiB in a single field, far beyond what a log line or a feed entry may carry.
  std::string huge(7 << 20, 'v');
  handleGameLine(R"({"t":"hello","v":")" + huge + R"(","pid":1})");
  std::size_t longest = 0;
  for (const auto& line : recentLog()) longest = std::max(longest, line.size());
  // The limit leaves some room above the 4096 bytes a text field keeps, for the words logged
  // around it.
  EXPECT_LT(longest, 5000u);
  ASSERT_FALSE(feedSnapshot().empty());
  EXPECT_LT(feedSnapshot().back().Text.size(), 5000u);

  std::string seen;
  onMessage<Prompt2Msg>("test", [&](const Prompt2Msg& m, const std::string&) { seen = m.Text; });
  // 5000 letters and then a two-byte character. The cut at 4096 leaves only the letters.
  handleGameLine(R"({"t":"prompt2","id":"p","text":")" + std::string(5000, 'x') + "\u00e9" + R"("})");
  EXPECT_EQ(seen, std::string(4096, 'x'));

  // 0xff and 0xfe can't occur in UTF-8. The log must show them as the four characters \xff and
  // \xfe, which is why the text searched for below doubles its backslashes.
  handleGameLine("\xff\xfe not json");
  bool escaped = false;
  for (const auto& line : recentLog())
    if (line.find("skipped a line that is not a message: \"\\xff\\xfe not json\"") != std::string::npos) escaped = true;
  EXPECT_TRUE(escaped);
}

TEST(Messages, SpeakerFixesOfPeopleLongGoneAreForgotten) {
  ManualClock clock;
  setClock(&clock);
  Program program;
  handleGameLine(R"({"t":"spos","cam":{"x":0,"y":0,"z":0,"rz":0},"p":[{"id":"a","x":1,"y":2,"z":3}]})");
  // Only the clock moves between the two lines. The fix of a is then 11 s old and goes, where
  // SpeakerPositions keeps an older fix because its clock stands still.
  clock.advance(std::chrono::seconds(11));
  handleGameLine(R"({"t":"spos","cam":{"x":0,"y":0,"z":0,"rz":0},"p":[{"id":"b","x":1,"y":2,"z":3}]})");
  EXPECT_FALSE(speakerPosition("a"));
  EXPECT_TRUE(speakerPosition("b"));
  // The clock is a local of this test, so the pointer to it must not stay set once the test is
  // over.
  setClock(nullptr);
}

TEST(Messages, HandlersOfOneTypeRunInTheOrderAdded) {
  Program program;
  std::vector<std::string> calls;
  onMessage<VSpeechMsg>("vanilla",
                        [&](const VSpeechMsg& m, const std::string&) { calls.push_back("vanilla " + m.ID); });
  onMessage<VSpeechMsg>("harvest",
                        [&](const VSpeechMsg& m, const std::string&) { calls.push_back("harvest " + m.ID); });
  handleGameLine(R"({"t":"vspeech","id":"p1","h":5,"player":false})");
  EXPECT_EQ(calls, (std::vector<std::string>{"vanilla p1", "harvest p1"}));
}

TEST(Messages, UnhandledTypesAreCountedAndLoggedOnce) {
  Program program;
  // Earlier tests in the same process may have sent this type, so only the difference is checked.
  auto before = messageCounters().unhandled["lost"];
  handleGameLine(R"({"t":"lost","id":"a"})");
  handleGameLine(R"({"t":"lost","id":"b"})");
  EXPECT_EQ(messageCounters().unhandled["lost"] - before, 2u);
  EXPECT_EQ(logCount("game link: \"lost\" messages are not handled yet (counted and skipped)"), 1u);
  std::string line;
  // Once a handler exists the type counts as handled. The two lines skipped before are not
  // delivered late: the handler sees only c.
  onMessage<LostMsg>("test", [&](const LostMsg& m, const std::string& whole) {
    line = whole;
    EXPECT_EQ(m.ID, "c");
  });
  handleGameLine(R"({"t":"lost","id":"c"})");
  EXPECT_EQ(line, R"({"t":"lost","id":"c"})") << "handlers get the whole line too";
}

// A key of the game's list menu reaches the list-menu key handler with the row highlighted after it.
TEST(Messages, AListMenuKeyReachesTheListMenu) {
  Program program;
  std::vector<std::pair<std::string, std::int64_t>> keys;
  struct ListMenu final : link::UiPort {
    explicit ListMenu(std::vector<std::pair<std::string, std::int64_t>>& keys) : keys(keys) {}
    void listMenuKey(const std::string& key, std::int64_t highlighted) override { keys.emplace_back(key, highlighted); }
    std::vector<std::pair<std::string, std::int64_t>>& keys;
  };
  portOf<link::UiPort>().set(std::make_shared<ListMenu>(keys));
  // In the third line hi is a text where a number belongs. It brings no call to the list menu, and
  // it isn't counted as unhandled either.
  for (const char* line : {R"({"t":"lkey","k":"down","hi":3})", R"({"t":"lkey","k":"accept","hi":3})",
                           R"({"t":"lkey","k":"up","hi":"two"})"})
    handleGameLine(line);
  EXPECT_EQ(keys, (std::vector<std::pair<std::string, std::int64_t>>{{"down", 3}, {"accept", 3}}));
  EXPECT_EQ(messageCounters().unhandled["lkey"], 0u);
}

TEST(Messages, ALineNestedTooDeepIsSkippedAndTheLinkGoesOn) {
  Program program;
  std::vector<std::size_t> args;
  onMessage<VevMsg>("test", [&](const VevMsg& m, const std::string&) { args.push_back(m.Args.size()); });
  auto before = messageCounters().notObjects;
  // This line opens 100000 lists and closes one, so it is also broken JSON.
  std::string deep = R"({"t":"vev","from":"x","name":"n","args":[)" + std::string(100000, '[') + "]}";
  handleGameLine(deep);
  // Here every bracket is closed. Only the depth can be the reason this line is refused.
  std::string closed =
      R"({"t":"vev","from":"x","name":"n","args":[)" + std::string(100000, '[') + std::string(100000, ']') + "]}";
  handleGameLine(closed);
  EXPECT_EQ(messageCounters().notObjects - before, 2u);
  EXPECT_TRUE(args.empty());
  // Nesting within the limit is a message like any other, and the next line is read as ever.
  handleGameLine(R"({"t":"vev","from":"x","name":"n","args":[)" + std::string(100, '[') + std::string(100, ']') +
                 R"(,1]})");
  // The 100 nested lists are one argument and the 1 is the other, hence 2.
  EXPECT_EQ(args, (std::vector<std::size_t>{2}));
}

TEST(Messages, IgnoredTypesLeaveNoTrace) {
  auto before = messageCounters();
  // No handler is registered for these types, and still none of them may count as unknown.
  for (const char* type : {"blipnames", "came_out", "far", "busy_end", "step_out_end", "vevivari"})
    handleGameLine(std::string(R"({"t":")") + type + "\"}");
  EXPECT_EQ(messageCounters().unknownTypes, before.unknownTypes);
}

TEST(Messages, BackgroundHandlersLeaveTheConsumerFree) {
  Program program;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  // Written by a background thread and polled by the test's thread, so it has to be atomic.
  std::atomic<bool> done{false};
  onMessage<WeaponMsg>("test", [&](const WeaponMsg& w, const std::string&) {
    // Blocks until the test sets release, which happens only after handleGameLine has returned. A
    // handler run on the calling thread would hang the test here.
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
    done = w.OK;
  });
  handleGameLine(R"({"t":"weapon","from":"p","hash":1,"ok":true})");  // returns although the handler waits
  {
    // Setting the flag under the lock keeps the wake-up from being lost between the handler's
    // check of release and its going to sleep.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // done alone isn't enough: the handler uses the mutex and the flags of this test, so it must
  // have finished before they are destroyed.
  EXPECT_TRUE(test::waitUntil([&] { return done.load() && backgroundRunning() == 0; }));
}

TEST(Messages, AFloodOfBackgroundMessagesKeepsTheThreadsBounded) {
  Program program(ProgramLimits{.backgroundWorkers = 2, .backgroundQueue = 8});
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> handled{0};
  onMessage<WeaponMsg>("test", [&](const WeaponMsg&, const std::string&) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
    ++handled;
  });
  for (int i = 0; i < 2; ++i) handleGameLine(R"({"t":"weapon","from":"p","hash":1,"ok":true})");
  // Both workers must be busy before the flood starts. Otherwise one of the first two messages
  // could still take a place in the queue, and the number dropped would vary.
  ASSERT_TRUE(test::waitUntil([&] { return backgroundRunning() == 2; }));
  for (int i = 0; i < 3000; ++i) handleGameLine(R"({"t":"weapon","from":"p","hash":1,"ok":true})");
  EXPECT_EQ(program.background().threads(), 2);
  // With both workers blocked, 8 of the 3000 messages fit in the queue and 2992 are dropped.
  EXPECT_EQ(program.background().dropped(), 3000u - 8u);
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // The 2 messages held by the workers and the 8 queued ones are handled. Dropped ones don't come
  // back.
  EXPECT_TRUE(test::waitUntil([&] { return handled == 10; }));
}

// Static storage lets the session log writer below reach the lines without capturing a local.
std::vector<std::string>& docs() {
  static std::vector<std::string> lines;
  return lines;
}

TEST(Messages, SessionLogLinesOfPromptYieldAndHopIn) {
  Program program;
  sessionLogWriter().set([](std::string_view kind, std::string_view text) {
    // Lines of kind "log" are left out, so the list holds only what was written to the session log
    // under a kind of its own.
    if (kind != "log") docs().push_back(std::string(kind) + ": " + std::string(text));
  });
  struct Names final : link::NpcsPort {
    // Turns the id d1 into a name, so the expected texts show that ids are looked up and not
    // printed as they came.
    std::string npcName(std::string_view id) override { return id == "d1" ? std::string("Rico") : std::string("?"); }
  };
  portOf<link::NpcsPort>().replace(std::make_shared<Names>());
  handleGameLine(R"({"t":"prompt_yield"})");
  handleGameLine(R"({"t":"hop_in","driver":"d1"})");
  handleGameLine(R"({"t":"infight_stopped","id":"d1"})");
  sessionLogWriter().set(nullptr);
  EXPECT_EQ(docs(),
            (std::vector<std::string>{"ui: the interact key went to the game's own prompt: no TALK prompt for 20 s",
                                      "vehicle: you got in as a passenger with Rico (not a carjack)"}));
  // The stopped fight shows up in the log and is absent from the lines collected above.
  EXPECT_EQ(logCount("combat: Rico turned on you or another companion (the game's combat AI): stopped"), 1u);
}

TEST(Messages, HelloStepsRunInTheirPartInTheOrderAddedEveryTime) {
  Program program;
  std::vector<std::string> steps;
  // Makes a step that records its name. The name is captured by value because the parameter is
  // gone by the time the step runs.
  auto note = [&](const char* name) { return [&steps, name](const HelloMsg&) { steps.push_back(name); }; };
  // The parts interleaved on purpose: every step before the announcement runs before any after it.
  onHello(HelloPart::AfterConnected, "ui", note("ui"));
  // Runs only for a hello that carries exe, which the first line below does and the second does
  // not.
  onHello(HelloPart::BeforeConnected, "exe", note("exe"), HelloRun::WithExe);
  onHello(
      HelloPart::BeforeConnected, "loopback",
      [&](const HelloMsg&) { steps.push_back("loopback for " + std::to_string(gamePid())); }, HelloRun::WhenPidChanged);
  onHello(HelloPart::BeforeConnected, "app", note("app"));
  onHello(HelloPart::AfterConnected, "formation", [&](const HelloMsg&) {
    // Counts the announcements logged so far. The second hello is announced with game build 0, so
    // both texts are added up: 1 after the first hello, 2 after the second.
    auto announced = logCount("game connected: Corvane.asi 2.1.26, game build 1, VeviVari 2") +
                     logCount("game connected: Corvane.asi 2.1.26, game build 0, VeviVari 2");
    steps.push_back("formation after " + std::to_string(announced));
  });
  onHello(HelloPart::BeforeConnected, "area", note("area"));
  // Makes 77 the known pid, so the first hello doesn't count as a change.
  setGamePid(77);
  handleGameLine(R"({"t":"hello","v":"2.1.26","pid":77,"game":1,"hook":2,"exe":"C:\\game.exe"})");
  handleGameLine(R"({"t":"hello","v":"2.1.26","pid":78,"game":"bad","hook":2})");
  EXPECT_EQ(steps,
            (std::vector<std::string>{"exe", "app", "area", "ui", "formation after 1",  // same pid: capture untouched
                                      "loopback for 78", "app", "area", "ui", "formation after 2"}));
  EXPECT_EQ(gamePid(), 78);
  EXPECT_EQ(logCount("game connected: Corvane.asi 2.1.26, game build 0, VeviVari 2"), 1u)
      << "a field that does not decode is left empty";
}

}  // namespace
}  // namespace corvane
