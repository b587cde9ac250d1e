// Narration through the mod API's route and the event bus, the narrator's line and the witnesses'
// reactions, through the real turn queue, reply road and model test server on the injected clock.
#include "program/dialogue/narration.h"

#include "program/base/background.h"
#include "program/base/port.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/points.h"
#include "program/events/dialogue_port.h"
#include "program/npcs/npcstore.h"
#include "program/web/modapi/dialogue_api_routes.h"
#include "program/web/routes.h"
#include "tests/program/dialogue/narration_fixture.h"
#include "tests/program/dialogue/stand_ins.h"
#include "tests/program/speech/subtitle_catcher.h"

namespace corvane::dialogue::test {
namespace {

using corvane::test::waitUntil;

// Scripts the model server with two fixed replies and collects every subtitle as one string. A
// test publishes people with world(), starts a narration, event or reaction, and runs the queued
// turn on its own thread through runNextTurn(), so the result can be read as soon as the call
// returns.
class Narration : public NarrationTest {
 protected:
  void SetUp() override {
    NarrationTest::SetUp();
    // The narrator's request fits both chat rules. The one with a match text stands before the
    // catch-all, and its reply is the one the narrator's test expects.
    server.addRule({{"api", "chat"}, {"match", "write ONE line of narration"}, {"reply", "The city shrugs. Again."}});
    server.addRule({{"api", "chat"}, {"reply", "Huh, wild.\nTONE: surprised"}});
    speech::test::catchSubtitles([this](const std::string& id, const std::string& name, const std::string& text,
                                        std::uint32_t colour, const std::string&) {
      std::lock_guard lock(mutex);
      // The colour is written as eight hex digits. A line without a speaker has an empty id and
      // name, so it starts with "||", as in "||A car alarm goes off.|9FD8FFFF".
      subtitles.push_back(fmt::format("{}|{}|{}|{:08X}", id, name, text, colour));
    });
  }
  // Returns a copy taken under the lock, so a test can compare it while the catcher may still add
  // lines.
  std::vector<std::string> shown() {
    std::lock_guard lock(mutex);
    return subtitles;
  }
  // Counts by prefix, because waiting() gives "priority: text"; each comparison adds 0 or 1.
  std::size_t waitingOf(std::string_view priority) {
    std::size_t n = 0;
    for (const auto& w : waiting()) n += w.starts_with(priority);
    return n;
  }
  // Runs the next queued turn here; the speaker of the line it said, "" when it said none.
  std::string runNextTurn() {
    // The log may already hold lines from earlier turns, so only growth counts as a line said by
    // this one. That keeps three results apart: "none" for an empty queue, "" for a turn that
    // logged nothing, and "speaker>target" for a line.
    std::size_t before = dialogueLog().size();
    auto turn = nextTurn();
    if (!turn) return "none";
    turn->run(std::make_shared<SpeechTurn>());
    auto log = dialogueLog();
    return log.size() > before ? log.back().SpeakerID + ">" + log.back().TargetID : "";
  }

  // Past the repeat guard's window, every delayed reaction run, an empty queue. The clock moves on each
  // look: a reaction of the last case whose pause began after one move waits for the next.
  void settle() {
    ASSERT_TRUE(waitUntil([] {
      testClock().advance(301s);
      return backgroundIdle();
    }));
    // Purging comes after the background is idle: a delayed reaction that ran later would put its
    // turn into the queue just emptied, and the next case would take it for its own.
    purgeTurns();
  }

  std::mutex mutex;  // guards subtitles
  std::vector<std::string> subtitles;
  std::string a = entity(1), b = entity(2), c = entity(3), d = entity(4), e = entity(5);
};

TEST_F(Narration, TheModApiRouteShowsRecordsAndLetsTheSpeakerAndTwoBystandersAnswer) {
  // With a radius of 30 even the person 20 m away is in range, so the number of reactions below is
  // not held down by distance alone.
  updateConfig([](Config& cfg) { cfg.NearbyRadius = 30; });
  world({person(a, 2, 0), person(b, 4, 0), person(c, 6, 0), person(d, 20, 0), person(e, 10, 0)});
  web::Routes routes;
  web::dialogueApiRoutes(routes);
  auto events = events::subscribeEvents();
  // The content is padded with spaces on purpose; the feed, subtitle and event below must all
  // carry it trimmed.
  auto request = web::Request::make("POST", "/api/v1/narration", R"({"content":"  A car alarm goes off.  "})");
  web::Reply reply;
  routes.dispatch(request, reply);
  ASSERT_EQ(reply.status(), 200) << reply.body();

  // The reply to the request does not prove that the turn is queued yet, hence the wait.
  ASSERT_TRUE(waitUntil([&] { return waitingOf("P1-directed") == 1; }));
  EXPECT_EQ(feed("narration"), (std::vector<std::string>{"Narration: A car alarm goes off."}));
  EXPECT_EQ(shown(), (std::vector<std::string>{"||A car alarm goes off.|9FD8FFFF"}));
  std::shared_ptr<const events::Event> narrated;
  while (auto ev = events->tryPop())
    if ((*ev)->Type == "direct_narration") narrated = *ev;
  ASSERT_NE(narrated, nullptr);
  EXPECT_EQ((*narrated->Data)["narration"], "A car alarm goes off.");
  EXPECT_EQ(narrated->Text, "A car alarm goes off.");
  EXPECT_EQ(narrated->Importance, 3);
  EXPECT_TRUE(narrated->ShortLived);
  EXPECT_EQ(narrated->Source, "builtin");

  // The bystanders come 2 s and 5 s later: the two nearest after the speaker, never the one 20 m away.
  EXPECT_EQ(waitingOf("P3-reaction"), 0u);
  // Both pauses must have begun before the clock moves. One that began after the advance would
  // count from the later time and miss the moments checked below.
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(program, testClock(), {2s, 5s}));
  testClock().advance(2s);
  ASSERT_TRUE(waitUntil([&] { return waitingOf("P3-reaction") == 1; }));
  // 2 s and 2.9 s make 4.9 s, just short of the second bystander's 5 s, so the count must still be
  // 1. The last 100 ms then bring it to 2.
  testClock().advance(2900ms);
  EXPECT_EQ(waitingOf("P3-reaction"), 1u);
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(program, testClock(), {100ms}));
  testClock().advance(100ms);
  ASSERT_TRUE(waitUntil([&] { return waitingOf("P3-reaction") == 2; }));
  for (const auto& w : waiting())
    if (w.starts_with("P3")) {
      EXPECT_TRUE(w.starts_with("P3-reaction: (This just happened right where you are: A car"));
    }
  // The speaker's own turn: the person nearest the player answers the player with the narration.
  EXPECT_EQ(runNextTurn(), a + ">player");
  // The speaker's prompt carries the narration between asterisks, which tells it apart from the
  // plain text.
  EXPECT_FALSE(chatsWith("*A car alarm goes off.*").empty());
}

TEST_F(Narration, WhoAnswersANarration) {
  struct Case {
    std::string name;
    std::vector<corvane::test::SnapPerson> people;
    std::string originator, target, expected;
  };
  // Each case has people of its own: the repeat guard keeps anyone from saying the same line twice.
  std::vector<Case> cases;
  for (int i = 0; i < 5; ++i) {
    // Case 0 gets entities 1 and 2, case 1 gets 11 and 12, and so on up to 41. Entity 99 is
    // therefore never in a snapshot and can stand for someone absent.
    std::string x = entity(10 * i + 1), y = entity(10 * i + 2);
    switch (i) {
      case 0:
        cases.push_back({"the originator to the target", {person(x, 2, 0), person(y, 4, 0)}, y, x, y + ">" + x});
        break;
      case 1:
        cases.push_back({"a dead originator: the target answers the player",
                         {person(x, 2, 0).dead(), person(y, 4, 0)},
                         x,
                         y,
                         y + ">player"});
        break;
      case 2:
        // Here y stands at 2 m and x at 3 m, the reverse of the other cases, so picking the first
        // person of the list would fail.
        cases.push_back({"the player and someone absent: the nearest answers the player",
                         {person(x, 3, 0), person(y, 2, 0)},
                         "player",
                         entity(99),
                         y + ">player"});
        break;
      case 3:
        cases.push_back({"no originator is the player", {person(x, 2, 0), person(y, 4, 0)}, "", x, x + ">player"});
        break;
      default: cases.push_back({"nobody in earshot", {person(x, 40, 0)}, "", "", "none"}); break;
    }
  }
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The narrated text is the same in each case, so the clock has to pass the repeat guard's
    // window and the queue has to be empty before the next one.
    settle();
    world(k.people);
    directNarration("Something happens.", k.originator, k.target, kDirected, "");
    EXPECT_EQ(runNextTurn(), k.expected);
  }
  // With nobody around it is still shown and recorded.
  EXPECT_EQ(shown().size(), cases.size());
}

TEST_F(Narration, BlankContentDoesNothingAtAll) {
  world({person(a, 2, 0)});
  // Subscribed before the calls, since the check below relies on this queue holding whatever they
  // would publish.
  auto events = events::subscribeEvents();
  directNarration("   ", "", "", kUrgent, "trigger:x");
  portOf<events::DialoguePort>()->directNarration(" \n", "", "", kUrgent, "trigger:x");
  EXPECT_TRUE(feed("narration").empty());
  EXPECT_TRUE(shown().empty());
  EXPECT_FALSE(events->tryPop().has_value());
  EXPECT_TRUE(waiting().empty());
}

TEST_F(Narration, ATriggersNarrationKeepsItsPriorityAndKey) {
  world({person(a, 2, 0)});
  EXPECT_TRUE(
      portOf<events::DialoguePort>()->directNarration("The lights flicker.", "", "", kUrgent, "trigger:lights"));
  // The text differs and only the key is the same, so the merge checked below cannot come from
  // equal texts.
  EXPECT_TRUE(
      portOf<events::DialoguePort>()->directNarration("The lights flicker again.", "", "", kUrgent, "trigger:lights"));
  // Urgent turns of one key merge into one.
  auto status = turnsStatus();
  ASSERT_EQ(status["waiting"].size(), 1u);
  EXPECT_EQ(status["waiting"][0]["priority"], "P2-urgent");
  EXPECT_EQ(status["waiting"][0]["merged"], 2);
}

TEST_F(Narration, TheNarratorSaysOneLineShownOrSpoken) {
  world({person(a, 2, 0)});
  events::Event event;
  event.Text = "A car crashed into a palm tree.";
  // narrate() has the model's answer by the time it returns: the feed is read right after it
  // without a wait.
  portOf<events::DialoguePort>()->narrate(event);
  EXPECT_EQ(feed("narration"), (std::vector<std::string>{"Narrator: The city shrugs. Again."}));
  for (const auto& item : feedSnapshot())
    if (item.Kind == "narration") {
      EXPECT_EQ(item.Data["event"], "A car crashed into a palm tree.");
    }
  EXPECT_EQ(shown(), (std::vector<std::string>{"||The city shrugs. Again.|9FD8FFFF"}));
  auto prompt = chatsWith("write ONE line of narration");
  ASSERT_EQ(prompt.size(), 1u);
  EXPECT_NE(prompt[0].dump().find("A car crashed into a palm tree."), std::string::npos);
  // Spoken by the narrator's voice instead of shown.
  updateConfig([](Config& cfg) { cfg.NarrationSpoken = true; });
  portOf<events::DialoguePort>()->narrate(event);
  auto spoken = nextSpokenLine();
  ASSERT_NE(spoken, nullptr);
  EXPECT_TRUE(spoken->narrator);
  EXPECT_EQ(spoken->text, "The city shrugs. Again.");
  // Still the one subtitle from the first call: a spoken narration goes to the utterance queue and
  // is not shown as well.
  EXPECT_EQ(shown().size(), 1u);
  // A model error: nothing at all.
  server.setScript({{"rules", {{{"api", "chat"}, {"status", 500}}}}});
  portOf<events::DialoguePort>()->narrate(event);
  EXPECT_EQ(feed("narration").size(), 2u);
}

TEST_F(Narration, TheClosestSuitableWitnessReacts) {
  struct Case {
    std::string name;
    std::vector<corvane::test::SnapPerson> people;
    std::vector<std::string> witnesses, actors;
    int importance;
    // The event's place along x, where 0 counts as no position. At 8 the person at 6 is 2 m away
    // and the one at 3 is 5 m away, so the first reacts although the second is nearer the player.
    double x;
    corvane::test::SnapPlayer player;
    int expected;  // 0 nobody, 1 the first person, 2 the second
  } cases[] = {
      {"no position: the closest to the player", {person("", 6, 0), person("", 3, 0)}, {}, {}, 3, 0, {}, 2},
      {"the closest to the event", {person("", 6, 0), person("", 3, 0)}, {}, {}, 3, 8, {}, 1},
      {"in a car only for importance 3 or more", {person("", 6, 0), person("", 3, 0).inVehicle()}, {}, {}, 2, 0, {}, 1},
      {"an actor never", {person("", 6, 0), person("", 3, 0)}, {}, {"second"}, 3, 0, {}, 1},
      {"no companion while the player fights",
       {person("", 6, 0), person("", 3, 0).follower()},
       {},
       {},
       3,
       0,
       corvane::test::SnapPlayer().combat(),
       1},
      {"nobody within the nearby radius", {person("", 17, 0)}, {}, {}, 3, 0, {}, 0},
  };
  int n = 0;
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    settle();
    std::vector<std::string> ids;
    for (auto& p : k.people) {
      // The counter runs on across the cases, giving ids from entity(100) upwards, so nobody
      // appears in two cases and the repeat guard cannot silence a reaction.
      ids.push_back(entity(100 + n++));
      p.id(ids.back());
    }
    // The table is built before the ids exist, so its "second" is only a mark, replaced here by
    // the second person's id. A case that names an actor needs at least two people.
    for (auto& actor : k.actors) actor = ids[1];
    world(k.people, {}, k.player);
    events::Event event;
    event.Text = "Two cars collided.";
    event.Importance = k.importance;
    event.X = k.x;
    event.Actors = k.actors;
    // Everyone in the case is a witness, the actor too. Whoever is passed over is therefore ruled
    // out by the choice itself and not by missing from this list.
    event.Witnesses = events::Frozen<std::vector<std::string>>(ids);
    std::size_t before = dialogueLog().size();
    portOf<events::DialoguePort>()->witnessReaction(event);
    auto turn = nextTurn();
    // A turn is queued even when nobody suitable is near; that case shows only when the turn runs
    // and logs no line.
    ASSERT_TRUE(turn.has_value());
    turn->run(std::make_shared<SpeechTurn>());
    auto log = dialogueLog();
    std::string reacted = log.size() > before ? log.back().SpeakerID : "";
    // Expected counts people from 1, so 0 has to be handled before the index is taken.
    EXPECT_EQ(reacted, k.expected == 0 ? "" : ids[k.expected - 1]);
    if (!reacted.empty()) {
      EXPECT_EQ(log.back().Source, "reaction");
    }
  }
}

TEST_F(Narration, AReactionOfAThoughtAndAnActionActsWithoutWords) {
  // This reply has a thought and an action but no line to say, so the action must run while the
  // log and the utterance queue stay empty.
  server.setScript({{"rules", {{{"api", "chat"}, {"reply", "THOUGHT: Not my problem.\nACTION: Flee"}}}}});
  std::vector<std::string> ran;
  replacePort<EligibleActionsStandIn>().eligible = {"Flee"};
  replacePort<ActionsStandIn>().run = [&](const SnapshotPtr&, const std::string& action, const auto&,
                                          const npcs::NPC& npc) { ran.push_back(npc.ID + " " + action); };
  world({person(a, 3, 0)});
  reactAs(*currentWorld(), "Shots were fired.", false, *currentWorld()->ped(a));
  EXPECT_EQ(ran, (std::vector<std::string>{a + " Flee"}));
  EXPECT_TRUE(dialogueLog().empty());
  EXPECT_EQ(speech::speechWaiting(), 0u);
  auto asked = chatsWith("Shots were fired.");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].dump().find("`Flee`"), std::string::npos);
}

TEST_F(Narration, AShoutedReactionIsHeardAround) {
  // The model's tone "shouting" is what becomes the volume "shout" on the utterance and the
  // npc_shout event.
  server.setScript({{"rules", {{{"api", "chat"}, {"reply", "Get down!\nTONE: shouting"}}}}});
  world({person(a, 3, 0), person(b, 5, 0)});
  auto events = events::subscribeEvents();
  reactAs(*currentWorld(), "Shots were fired.", false, *currentWorld()->ped(a));
  auto spoken = nextSpokenLine();
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->text, "Get down!");
  EXPECT_EQ(spoken->vol, "shout");
  // Each look drains the queue and drops other events, so the search goes on with whatever arrives
  // next.
  ASSERT_TRUE(waitUntil([&] {
    while (auto ev = events->tryPop())
      if ((*ev)->Type == "npc_shout" && (*ev)->Originator == a) return true;
    return false;
  }));
  bool item = false;
  for (const auto& f : feedSnapshot())
    if (f.Kind == "speech" && f.Text == "Get down!") item = f.Data["reaction_to"] == "Shots were fired.";
  EXPECT_TRUE(item);
}

}  // namespace
}  // namespace corvane::dialogue::test
