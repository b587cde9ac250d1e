// The game link end to end: the pipe task on a private pipe, the scripted stand-in (or a raw client)
// on the plug-in's side.
#include "program/link/link_server.h"

#include <future>
#include <sstream>

#include <gtest/gtest.h>

#include "program/base/background.h"
#include "program/link/commands.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/link/messages.h"
#include "program/base/startup.h"
#include "tests/program/link/link_fixture.h"
#include "tests/support/wait.h"
#include "tools/plugin-standin/standin.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Runs a script on its own thread from construction on. That thread holds this and writes to
// trace, so the object must stay where it is, and trace may be read only after result() has
// returned. result() can be called once, since it empties the future.
struct StandIn {
  std::ostringstream trace;
  // Declared after trace, so it is destroyed first; a future from std::async waits for its task
  // there, which keeps trace alive until the script has ended.
  std::future<Result<void>> done;
  StandIn(std::string script, const std::string& pipe) {
    done = std::async(std::launch::async,
                      [this, script = std::move(script), pipe] { return standin::runScript(script, pipe, trace); });
  }
  // The script's result (waits for it to end).
  Result<void> result() { return done.get(); }
};

std::size_t logCount(std::string_view text) {
  std::size_t n = 0;
  for (const auto& line : recentLog())
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

// Wants the item's whole text, unlike logCount(), which accepts a part of a line.
bool feedHas(std::string_view text) {
  for (const auto& item : feedSnapshot())
    if (item.Text == text) return true;
  return false;
}

class Link : public testing::Test {
 protected:
  test::LinkHarness link_;  // a program of its own: every test starts from defaults
};

TEST_F(Link, HelloBringsTheStartUpCommandsInOrder) {
  // This one entry is what the NATOFF line in the script comes from.
  updateConfig([](Config& c) { c.DisabledNatives = {"0x45784518C096EBA4"}; });
  onHello(HelloPart::AfterConnected, "formation", [](const HelloMsg&) { sendCmd(cmd::form({})); });
  StandIn standIn(R"(
connect 10
hello pid=4321
expect KEYS	114,0,78,113,0,116
expect MUTE	1	0	list
expect LIPSYNC	1
expect HEADLOOK	1
expect VOICELOS	1
expect THREATEV	0
expect CALMNEAR	1
expect OVERHEAD	3	18.0	0.20
expect RADIUS	45
expect NATOFF	0x45784518C096EBA4
expect FORM	0	20	0	0	0	0	0
disconnect
)",
                  link_.pipe());
  // Waits for the whole script, so the log, the feed and the process id below can be checked
  // without polling.
  auto r = standIn.result();
  EXPECT_TRUE(r) << r.error().message << "\n" << standIn.trace.str();
  EXPECT_EQ(logCount("game connected: Corvane.asi 2.1.26, game build 1794606036, VeviVari 65792"), 1u);
  EXPECT_TRUE(feedHas("Game connected (Corvane.asi 2.1.26)"));
  EXPECT_EQ(gamePid(), 4321);
}

TEST_F(Link, SnapshotsMakeItPlayingAFrozenTimerPausedAndLeavingNotRunning) {
  // Each stretch lasts 3 s. The timer has to stand still for 1.5 s before the game counts as
  // paused, which leaves roughly the other half of the second stretch for the test to see it.
  StandIn standIn(R"(
connect 10
hello
snapshots 12 every 250 peds=4 vehs=2
snapshots 12 every 250 gt=frozen peds=4 vehs=2
wait 200
disconnect
)",
                  link_.pipe());
  // The three waits follow the order in which the states come, and each state lasts long enough
  // for polling to catch it.
  EXPECT_TRUE(test::waitUntil([] { return gameState() == kPlaying; }));
  EXPECT_TRUE(isConnected());
  EXPECT_TRUE(test::waitUntil([] { return gameState() == kPaused; }));
  EXPECT_TRUE(test::waitUntil([] { return gameState() == kNotRunning; }));
  EXPECT_TRUE(standIn.result());
  EXPECT_FALSE(isConnected());
  // Polled because the feed item and the log line may come a moment after the state has changed.
  EXPECT_TRUE(test::waitUntil([] { return feedHas("Game disconnected") && logCount("game disconnected") > 0; }));
  ASSERT_TRUE(currentWorld());
  EXPECT_EQ(currentWorld()->Peds.size(), 4u) << "the last picture stays readable";
}

TEST_F(Link, RequestsGetTheirRepliesAndLateRepliesAreDropped) {
  std::size_t hellos = logCount("game connected");
  StandIn standIn(R"(
connect 10
hello
answer EXISTS exists "exists":true,"x":1.5,"y":2,"z":3,"mk":"00000000643ab47d","veh":false
answer-after 600 WPGET wpget "active":true,"x":9,"y":9,"z":9
wait 2500
disconnect
)",
                  link_.pipe());
  // A request sent before the connection is served would be thrown away with the other early
  // commands and never answered.
  ASSERT_TRUE(test::waitUntil([&] { return logCount("game connected") > hellos; }));
  std::string person = standin::entityId(1, 7);
  // request() passes in the id that the command must carry, and the answer is matched to the
  // caller by it.
  auto line = request([&](std::string_view req) { return cmd::exists(req, person); });
  ASSERT_TRUE(line) << line.error().message;
  auto reply = parseReply<ExistsReply>(*line);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->Exists);
  EXPECT_EQ(reply->X, 1.5);
  EXPECT_EQ(reply->MK, "00000000643ab47d");

  // Read after the first reply has come in. The script sends no snapshots, so the next line to
  // raise this count is the late reply.
  std::uint64_t before = linkCounters().linesIn;
  auto late = request([](std::string_view req) { return cmd::wpGet(req); }, 200ms);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, kNoAnswer);
  EXPECT_TRUE(test::waitUntil([&] { return linkCounters().linesIn > before; })) << "the late reply arrives";
  // A fresh request is not answered by the dropped line.
  auto next = request([&](std::string_view req) { return cmd::exists(req, person); });
  ASSERT_TRUE(next);
  // The late WPGET reply has no such field, so finding it shows that this answer belongs to the
  // new request.
  EXPECT_NE(next->find("\"exists\""), std::string::npos);
  EXPECT_TRUE(standIn.result());
}

TEST_F(Link, BadInputIsSkippedAndTheNextGoodLineIsHandled) {
  test::RawClient client;
  ASSERT_TRUE(client.connect(link_.pipe()));
  // Counters and log lines are compared with their values from before the bad input, or by texts
  // that occur only here.
  MessageCounters before = messageCounters();
  std::uint64_t tailsBefore = linkCounters().tailsDropped;
  ASSERT_TRUE(client.send("{\"t\":\"snap\",\"ms\":\n"));                       // truncated
  // The length is given because the first byte is zero, which would otherwise end the string at
  // once. The 13 bytes include the line feed.
  ASSERT_TRUE(client.send(std::string("\x00\xff\x10\xfe\x80garbage\n", 13)));  // binary garbage
  ASSERT_TRUE(client.send("{\"t\":\"teleport_cow\",\"id\":\"x\"}\n"));         // unknown type
  // The types have 1 and 16 letters. Both count as bad types and not as unknown ones, which is why
  // the unknown count below stays at 1.
  ASSERT_TRUE(client.send("{\"t\":\"x\"}\n{\"t\":\"sixteen_letters_\"}\n"));   // type too short, too long
  ASSERT_TRUE(client.send(std::string(kMaxPendingTail + 1'000'000, 'y')));     // over the limit by more than one read
  // Its line feed must come in a later read: a line that ends in the read that crosses the limit is
  // still whole and is handed on.
  ASSERT_TRUE(test::waitUntil([&] { return linkCounters().tailsDropped > tailsBefore; }));
  // Ends the line that was thrown away. Without it the next message would be taken as more of the
  // same line and be lost with it.
  ASSERT_TRUE(client.send("\n"));
  ASSERT_TRUE(client.send("{\"t\":\"snap\",\"ms\":\"late\",\"peds\":[]}\n"));  // wrong types
  ASSERT_TRUE(client.send("{\"t\":\"lost\",\"id\":17}\n"));                    // wrong field type
  ASSERT_TRUE(client.send("\r\n\n"));                                          // empty lines
  ASSERT_TRUE(client.send("{\"t\":\"snap\",\"ms\":4242}\r\n"));                // good, with CR LF
  // Lines are handled in the order they were sent, so once this last one shows, everything before
  // it has been counted.
  ASSERT_TRUE(test::waitUntil([] { return currentWorld() && currentWorld()->MS == 4242; }));
  MessageCounters after = messageCounters();
  EXPECT_GE(after.notObjects - before.notObjects, 4u);
  EXPECT_EQ(after.unknownTypes - before.unknownTypes, 1u);
  EXPECT_EQ(after.badTypes - before.badTypes, 2u);
  EXPECT_EQ(after.badSnapshots - before.badSnapshots, 1u);
  EXPECT_EQ(after.badFields - before.badFields, 1u);
  EXPECT_EQ(linkCounters().tailsDropped - tailsBefore, 1u);
  EXPECT_EQ(logCount("game link: skipped a message of the unknown type \"teleport_cow\""), 1u);
  // Several such lines were counted above, but the log gets a single entry for them.
  EXPECT_EQ(logCount("game link: skipped a line that is not a message"), 1u) << "logged once";
  EXPECT_EQ(logCount("bad snapshot from the game: "), 1u);
  EXPECT_EQ(logCount("game link: a line over 8388608 bytes was thrown away"), 1u);
  // The link is still up and answers.
  sendCmd({"VEHCTL", "lights_on"});
  EXPECT_EQ(client.nextLine(), std::optional<std::string>("VEHCTL\tlights_on"));
}

TEST_F(Link, LinesAreCutAtLineFeedsWhateverTheWrites) {
  test::RawClient client;
  ASSERT_TRUE(client.connect(link_.pipe()));
  // One write with two whole lines and the start of a third. The first two are handled without
  // waiting for the rest.
  ASSERT_TRUE(client.send("{\"t\":\"snap\",\"ms\":1}\n{\"t\":\"snap\",\"ms\":2}\n{\"t\":\"snap\",\"ms\":"));
  ASSERT_TRUE(test::waitUntil([] { return currentWorld() && currentWorld()->MS == 2; }));
  // The unfinished line is kept outside the queue, which holds whole lines.
  EXPECT_EQ(lineQueueSize(), 0u);
  // Completes the kept part to a snapshot with ms 3.
  ASSERT_TRUE(client.send("3}\n"));
  EXPECT_TRUE(test::waitUntil([] { return currentWorld()->MS == 3; }));
}

TEST_F(Link, CommandsQueuedWithoutAClientAreNeverSent) {
  sendCmd({"VEHCTL", "stale"});
  test::RawClient client;
  ASSERT_TRUE(client.connect(link_.pipe()));
  ASSERT_TRUE(client.send("{\"t\":\"snap\",\"ms\":5}\n"));
  // Once this snapshot is handled the connection is served and the stale command has been
  // discarded, so what is queued next does get sent. Reading the fresh one as the very first line
  // proves that the stale one never went out.
  ASSERT_TRUE(test::waitUntil([] { return currentWorld() && currentWorld()->MS == 5; }));
  sendCmd({"VEHCTL", "fresh"});
  EXPECT_EQ(client.nextLine(), std::optional<std::string>("VEHCTL\tfresh"));
}

TEST_F(Link, ANewClientCanConnectAfterTheFirstHasGone) {
  {
    test::RawClient first;
    ASSERT_TRUE(first.connect(link_.pipe()));
    ASSERT_TRUE(first.send("{\"t\":\"snap\",\"ms\":6}\n"));
    ASSERT_TRUE(test::waitUntil([] { return currentWorld() && currentWorld()->MS == 6; }));
    auto connections = linkCounters().connections;
    test::RawClient second;
    // connect() keeps trying every 10 ms for the whole 300 ms, so this is a lasting refusal and
    // not one unlucky attempt.
    EXPECT_FALSE(second.connect(link_.pipe(), 300ms)) << "one client at a time";
    // The first is still served after the attempt, and the second was never taken on.
    ASSERT_TRUE(first.send("{\"t\":\"snap\",\"ms\":61}\n"));
    ASSERT_TRUE(test::waitUntil([] { return currentWorld()->MS == 61; }));
    EXPECT_EQ(linkCounters().connections, connections);
  }
  // Both clients were closed at the end of the block above. Waiting here lets the link notice that
  // before the next client comes.
  EXPECT_TRUE(test::waitUntil([] { return gameState() == kNotRunning; }));
  test::RawClient again;
  ASSERT_TRUE(again.connect(link_.pipe()));
  ASSERT_TRUE(again.send("{\"t\":\"snap\",\"ms\":7}\n"));
  EXPECT_TRUE(test::waitUntil([] { return currentWorld()->MS == 7; }));
}

TEST_F(Link, NatfaultSwitchesTheNativeOffOnce) {
  // Starts from an empty list, so that the entry checked at the end can come only from the fault
  // message.
  updateConfig([](Config& c) { c.DisabledNatives.clear(); });
  // The hash comes in small letters without a prefix and goes out as 0x with capitals. Both NATOFF
  // lines are expected before the fault is sent again, so they belong to the first message.
  StandIn standIn(R"(
connect 10
send {"t":"natfault","h":"45784518c096eba5"}
expect NATOFF	0x45784518C096EBA5 within 10000
expect NATOFF	0x45784518C096EBA5 within 10000
send {"t":"natfault","h":"45784518C096EBA5"}
send {"t":"natfault","h":""}
wait 500
disconnect
)",
                  link_.pipe());
  auto r = standIn.result();
  EXPECT_TRUE(r) << r.error().message << "\n" << standIn.trace.str();
  // Three fault messages leave one entry: the repeat in capitals is recognised as the same
  // function, and the empty hash adds nothing.
  EXPECT_EQ(C()->DisabledNatives, (StringList{"0x45784518C096EBA5"}));
  // Lets background work finish before the log and the feed are checked.
  EXPECT_TRUE(test::waitUntil([] { return backgroundRunning() == 0; }));
  EXPECT_EQ(logCount("native guard: 0x45784518C096EBA5 crashed in this game build (DOVU caught a fault in it); "
                     "Corvane won't call it again"),
            1u);
  EXPECT_TRUE(feedHas("A game function (0x45784518C096EBA5) crashed and was switched off for good (see Settings > "
                      "Game safety)"));
}

}  // namespace
}  // namespace corvane
