// Game Master scenes through the real turn queue, reply texts, dialogue log, feed and speech player on
// the injected clock, with the model test server writing the plans and the exchanges.
#include "program/dialogue/gamemaster.h"

#include <thread>

#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/points.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/replying.h"
#include "program/speech/player.h"
#include "program/base/background.h"
#include "tests/program/dialogue/narration_fixture.h"

namespace corvane::dialogue::test {
namespace {

using corvane::test::waitUntil;

// A thought is held back until its letter next says something, even when other lines come between.
// In the second reply B's thought skips the lower-case "b:" line, which is no line at all, and
// lands on "Yeah.". In the third, "A: [angry]" has a tone but no words: it gives no line, does not
// count towards the maximum of 2, and its tone does not carry over to "One.".
TEST(GMLines, ThoughtsAttachToTheNextLineOfTheirLetter) {
  struct Line {
    bool b;
    std::string text, tone, thought;
    // Compares all four fields, so the vector comparison below also fails on a thought or tone
    // that landed on the wrong line.
    bool operator==(const Line&) const = default;
  };
  struct Case {
    std::string reply;
    std::size_t max;
    std::vector<Line> lines;
  } cases[] = {
      {"A-THOUGHT: \"He's late again.\"\nA: [annoyed] You're late.\nB: [tired] Traffic.\nA: Sure it was.",
       6,
       {{false, "You're late.", "annoyed", "He's late again."},
        {true, "Traffic.", "tired", ""},
        {false, "Sure it was.", "", ""}}},
      {"**A:** Hot one.\nB (thinks): *Not this again.*\nb: lower case is no line\nB - Yeah.",
       6,
       {{false, "Hot one.", "", ""}, {true, "Yeah.", "", "Not this again."}}},
      {"A: [angry]\nA: One.\nB: Two.\nA: Three.", 2, {{false, "One.", "", ""}, {true, "Two.", "", ""}}},
      {"Narrator: nothing\n\nC: who?", 6, {}},
  };
  for (const auto& c : cases) {
    std::vector<Line> got;
    for (const auto& l : parseGMLines(c.reply, c.max)) got.push_back({l.b, l.text, l.tone, l.thought});
    EXPECT_EQ(got, c.lines) << c.reply;
  }
}

// Runs scenes against scripted model replies. A scene waits for its lines to be played, and
// playing needs both the speech task and a clock that moves, so the fixture starts the former in
// SetUp and moves the latter in playScene. Tests publish a world first, then call playScene and
// read the log, the feed and the requests the model server received.
class GameMaster : public NarrationTest {
 protected:
  void SetUp() override {
    NarrationTest::SetUp();
    updateConfig([&](Config& c) {
      c.Roles["gamemaster_evaluation"] = c.Roles["default"];
      c.TTSEngine = "off";
    });
    program.startTask("runSpeech", speech::runSpeech);
  }
  // Runs one scene on a task of its own while the speech player plays its lines on the moving clock.
  bool playScene(std::function<void()> whilePlaying = {}) {
    // Both flags are atomic because the scene's thread writes them while this one polls. The
    // result is stored before done is set, so it is final once done is seen. They are declared
    // ahead of the thread, which joins on leaving the function, and so outlive it.
    std::atomic<bool> done{false}, found{false};
    std::jthread scene([&] {
      found = gmConversation(std::make_shared<SpeechTurn>());
      done = true;
    });
    bool once = false;
    // Each poll moves the clock by 250 ms, otherwise the scene would wait for ever on its own
    // lines. The callback runs once, at the first poll that finds a scene line in the log, and
    // before the clock moves on.
    EXPECT_TRUE(waitUntil(
        [&] {
          if (!once && whilePlaying && !gmLines().empty()) {
            once = true;
            whilePlaying();
          }
          testClock().advance(250ms);
          return done.load();
        },
        std::chrono::milliseconds(60000)));
    // True means that a pair was found, not that anyone spoke: a scene whose plan is "none"
    // returns true as well.
    return found;
  }
  static std::vector<DLine> gmLines() {
    std::vector<DLine> out;
    for (const auto& l : dialogueLog())
      if (l.Source == "gm") out.push_back(l);
    return out;
  }
  // The two requests of a scene are told apart by a phrase from each prompt. The same pair of
  // replies serves every scene a test plays, so a test with two scenes hears the same exchange
  // twice.
  void sceneRules(std::string plan, std::string exchange) {
    server.setScript({{"rules",
                       {{{"api", "chat"}, {"match", "decide whether they start a short conversation"}, {"reply", plan}},
                        {{"api", "chat"}, {"match", "write a short conversation"}, {"reply", exchange}}}}});
  }
  std::string a = entity(1), b = entity(2), c = entity(3), d = entity(4);
};

TEST_F(GameMaster, WhoMayTakePart) {
  struct Case {
    corvane::test::SnapPerson ped;
    bool eligible;
  } cases[] = {
      {person(a, 3, 0), true},
      {person(a, 3, 0).combat(), false},
      {person(a, 3, 0).set("flee", true), false},
      {person(a, 3, 0).set("ragdoll", true), false},
      {person(a, 3, 0).set("shoot", true), false},
      {person(a, 3, 0).set("prot", true), false},
      {person(a, 3, 0).dead(), false},
      {person(a, 3, 0).set("ds", 4), false},  // down, not dead
      {person(a, 3, 0).human(false), false},
      {person(a, 16, 0), true},
      {person(a, 16.5, 0), false},
  };
  // Each row is the only person in its world and differs from the first row in one respect. The
  // two distance rows show that 16 m still counts and 16.5 m does not.
  for (const auto& k : cases) {
    world({k.ped});
    EXPECT_EQ(eligibleForGM(*currentWorld(), *currentWorld()->ped(a)), k.eligible) << k.ped.fields.dump();
  }
}

TEST_F(GameMaster, PairsStandTogetherOnFootOrInACarAndTheClosestComeFirst) {
  // Only a and b qualify, 2 m apart. The one in the car is about 2.2 m from both of them, so it is
  // the car and not the distance that rules those pairs out.
  world({person(a, 2, 0), person(b, 4, 0), person(c, 13.5, 0), person(d, 3, 2).inVehicle()});
  auto pairs = gmPairs(*currentWorld());
  std::vector<std::string> found;
  for (const auto& p : pairs) found.push_back(p.a->ID + "|" + p.b->ID);
  // c is 9.5 m from b; d sits in a car next to people on foot.
  ASSERT_EQ(found, (std::vector<std::string>{a + "|" + b}));
  // Four people make six pairs, 2, 2, 4, 6, 8 and 10 m apart. Five are expected, so 8 m is still
  // near enough and the 10 m pair of a and d drops out.
  world({person(a, 2, 0), person(b, 4, 0), person(c, 6, 0), person(d, 12, 0)});
  pairs = gmPairs(*currentWorld());
  ASSERT_EQ(pairs.size(), 5u);
  // The pairs a-b and b-c are both 2 m apart; the one that comes first in the snapshot is expected
  // to lead.
  EXPECT_EQ(pairs[0].a->ID + pairs[0].b->ID, a + b);
  for (std::size_t i = 1; i < pairs.size(); ++i) EXPECT_LE(pairs[i - 1].d, pairs[i].d);
}

TEST_F(GameMaster, ASceneIsPlannedWrittenSaidInOrderAndRemembered) {
  sceneRules("TOPIC: the heat wave",
             "A-THOUGHT: He never stops.\nA: [tired] Hot one today.\nB: [neutral] Tell me about it.\nA: I'm melting.\n"
             "B: [shouting] Then get inside.");
  world({person(a, 2, 0), person(b, 5, 0)});
  // As they are before the scene: people who have spoken twice go by their full names.
  const std::string nameA = npcs::npcName(a), nameB = npcs::npcName(b);
  // Also taken before the scene, since the planning prompt describes the person as the record
  // stood then, and the scene adds to that record.
  const std::string personaA = npcs::describePersona(npcs::npcSnapshot(a));
  ASSERT_TRUE(playScene());
  auto plan = chatsWith("decide whether they start a short conversation");
  ASSERT_EQ(plan.size(), 1u);
  std::string planText = plan[0]["messages"][0]["content"];
  EXPECT_NE(planText.find("Person A: " + personaA), std::string::npos) << planText;
  EXPECT_NE(planText.find("Recent events: "), std::string::npos);
  auto talk = chatsWith("write a short conversation");
  ASSERT_EQ(talk.size(), 1u);
  std::string talkText = talk[0]["messages"][0]["content"];
  for (const char* part : {"Topic: the heat wave", "## Person A", "## Person B", "Right now: ", "2 to 6 lines",
                           "A-THOUGHT: what A thinks", "# Setting"})
    EXPECT_NE(talkText.find(part), std::string::npos) << part;

  auto lines = gmLines();
  std::vector<std::string> said;
  for (const auto& l : lines) said.push_back(l.SpeakerID + ">" + l.TargetID + ": " + l.Text);
  // Speaker and target alternate, and tones and the thought are gone from the spoken text. The
  // last line was written with a full stop, but its shouting tone turns that into an exclamation
  // mark.
  EXPECT_EQ(said, (std::vector<std::string>{a + ">" + b + ": Hot one today.", b + ">" + a + ": Tell me about it.",
                                            a + ">" + b + ": I'm melting.", b + ">" + a + ": Then get inside!"}));
  EXPECT_EQ(feed("gm"),
            (std::vector<std::string>{"Game Master: Scene: " + nameA + " and " + nameB + " — the heat wave"}));
  // Each of the four lines also shows in the feed as speech marked as the Game Master's. Speech
  // items without the mark count as false.
  int gmSpeech = 0;
  for (const auto& item : feedSnapshot()) gmSpeech += item.Kind == "speech" && item.Data.value("gm", false);
  EXPECT_EQ(gmSpeech, 4);
  auto memories = npcs::npcSnapshot(a).Memories;
  // Stops the test here if nothing was remembered, because back() on an empty list is undefined.
  ASSERT_FALSE(memories.empty());
  EXPECT_NE(memories.back().find("chatted with " + nameB), std::string::npos);
  EXPECT_NE(npcs::npcSnapshot(b).Memories.back().find("chatted with " + nameA), std::string::npos);
  ASSERT_FALSE(npcs::npcSnapshot(a).Thoughts.empty());
  EXPECT_EQ(npcs::npcSnapshot(a).Thoughts.back().Text, "He never stops.");

  // The pair's next scene knows what they said.
  testClock().advance(400s);
  // The clock has just moved 400 s, so the people are published again to give the next scene a
  // current snapshot.
  world({person(a, 2, 0), person(b, 5, 0)});
  ASSERT_TRUE(playScene());
  auto again = chatsWith("write a short conversation");
  // The server still holds the first scene's request, so the new prompt is the second one, at
  // index 1.
  ASSERT_EQ(again.size(), 2u);
  std::string history = again[1]["messages"][0]["content"];
  EXPECT_NE(history.find("## They said earlier\nA: Hot one today.\nB: Tell me about it."), std::string::npos);
}

TEST_F(GameMaster, APlanOfNoneEndsTheScene) {
  // The plan is lower case and ends in a full stop, and must still be read as no scene. The
  // exchange is there only to show up if it were asked for by mistake.
  sceneRules("none.", "A: Never said.");
  world({person(a, 2, 0), person(b, 5, 0)});
  ASSERT_TRUE(playScene());
  EXPECT_EQ(feed("gm"), (std::vector<std::string>{"Game Master: No scene between " + npcs::npcName(a) + " and " +
                                                  npcs::npcName(b)}));
  EXPECT_TRUE(chatsWith("write a short conversation").empty());
}

TEST_F(GameMaster, APlayerLineStopsTheSceneAfterTheLineBeingSaid) {
  sceneRules("TOPIC: boats", "A: One.\nB: Two.\nA: Three.\nB: Four.");
  world({person(a, 2, 0), person(b, 5, 0)});
  std::atomic<bool> release{false};
  // The player's turn is requested when the first scene line is in the log, so three of the four
  // scripted lines are still to come. A player's turn waiting in the queue is enough to end the
  // scene.
  ASSERT_TRUE(playScene([&] {
    // Should this turn be run, it holds until released, so the player's line cannot be over while
    // the scene is still deciding whether to go on.
    requestSpeak(kPlayer, "", "the player speaks", 0, [&](const auto&) { waitUntil([&] { return release.load(); }); });
  }));
  release = true;
  EXPECT_EQ(gmLines().size(), 1u);
  // The scene is over for both: memories and marks as after any scene.
  EXPECT_FALSE(npcs::speaking(a));
  EXPECT_NE(npcs::npcSnapshot(a).Memories.back().find("chatted with"), std::string::npos);
}

TEST_F(GameMaster, AStoryCharacterNearbyPreventsScenesUnlessWithThePlayer) {
  // A plan of "none" is enough here: playScene only tells whether a pair was picked, and these
  // cases turn on that alone.
  sceneRules("none", "");
  // The three worlds differ only in c. At 19 m c prevents the scene, at 19 m as a follower c does
  // not, and at 21 m c is too far away to matter.
  world({person(a, 2, 0), person(b, 5, 0), person(c, 19, 0).set("pc", 1234)});
  EXPECT_FALSE(playScene());
  world({person(a, 2, 0), person(b, 5, 0), person(c, 19, 0).set("pc", 1234).follower()});
  EXPECT_TRUE(playScene());
  world({person(a, 2, 0), person(b, 5, 0), person(c, 21, 0).set("pc", 1234)});
  EXPECT_TRUE(playScene());
}

TEST_F(GameMaster, ThePickIsOneOfTheBestThreePairs) {
  // With no scene played nobody speaks, so the names stay as they are while the expected texts are
  // collected and compared.
  sceneRules("NONE", "");
  world({person(a, 2, 0), person(b, 4, 0), person(c, 6, 0), person(d, 12, 0)});
  auto pairs = gmPairs(*currentWorld());
  ASSERT_EQ(pairs.size(), 5u);
  std::set<std::string> best;
  // The pairs are sorted closest first, so the first three are the ones allowed. The texts lack
  // the "Game Master: " prefix because they are compared with the feed items themselves and not
  // with what feed() returns.
  for (int i = 0; i < 3; ++i)
    best.insert("No scene between " + npcs::npcName(pairs[i].a->ID) + " and " + npcs::npcName(pairs[i].b->ID));
  std::set<std::string> picked;
  // Were the three pairs equally likely, 24 picks would miss one of them only about once in 5600
  // runs. A scene without lines leaves its "No scene" text as the newest feed item.
  for (int i = 0; i < 24; ++i) {
    ASSERT_TRUE(playScene());
    picked.insert(feedSnapshot().back().Text);
  }
  for (const auto& p : picked) EXPECT_TRUE(best.contains(p)) << p;
  EXPECT_EQ(picked.size(), 3u);
}

TEST_F(GameMaster, ATopicRequestStartsASceneAtOnceBetweenItsPair) {
  // With the Game Master switched off no timed scene can get into the queue, and a requested one
  // must still come through.
  updateConfig([](Config& cfg) { cfg.GameMaster = false; });
  sceneRules("TOPIC: never asked", "A: About the boat.\nB: What boat?");
  world({person(a, 2, 0), person(b, 3, 0), person(c, 5, 0)});
  program.startTask("runGameMaster", runGameMaster);
  // The pair is given as c and b, the reverse of their order in the snapshot, so that the check of
  // who speaks first means something. Person a stands closer to b and must not be picked instead.
  triggerGameMasterTopic("the boat they share", c, b);
  ASSERT_TRUE(waitUntil([] { return !waiting().empty(); }));
  EXPECT_EQ(waiting(), (std::vector<std::string>{"P1-directed: Game Master scene"}));
  auto turn = nextTurn();
  ASSERT_TRUE(turn.has_value());
  // The turn runs on a thread of its own because it blocks until its lines are played, and this
  // thread has to move the clock meanwhile.
  std::jthread scene([&] { turn->run(std::make_shared<SpeechTurn>()); });
  ASSERT_TRUE(waitUntil(
      [&] {
        testClock().advance(250ms);
        return gmLines().size() == 2 && !npcs::speaking();
      },
      std::chrono::milliseconds(60000)));
  // The topic came with the request, so the planning question is skipped and the scripted "never
  // asked" topic goes unused.
  EXPECT_TRUE(chatsWith("decide whether they start a short conversation").empty());
  EXPECT_FALSE(chatsWith("Topic: the boat they share").empty());
  auto lines = gmLines();
  EXPECT_EQ(lines[0].SpeakerID, b);  // b comes first in the snapshot, so b is A
  EXPECT_EQ(lines[1].SpeakerID, c);
}

TEST_F(GameMaster, TimedScenesWaitTheirTimeAndTheGameMastersSwitch) {
  world({person(a, 2, 0), person(b, 3, 0)});
  auto gm = corvane::test::startWatchedTask(program, "runGameMaster", runGameMaster);
  // The Game Master's own pause between looks.
  auto paused = [&] { return testClock().dueIn(gm.thread()) == 2s; };
  auto sceneQueued = [] {
    for (const auto& w : waiting())
      if (w == "P1-directed: Game Master scene") return true;
    return false;
  };
  // Twenty-two steps of 2 s bring the clock to 44 s. Each step first waits until the task is back
  // in its pause; advancing while it is still busy would make it miss a look. The people are
  // published again after each step so that the snapshot does not grow old.
  for (int t = 2; t <= 44; t += 2) {
    ASSERT_TRUE(waitUntil(paused));
    testClock().advance(2s);
    world({person(a, 2, 0), person(b, 3, 0)});
  }
  EXPECT_FALSE(sceneQueued());
  // Allows the looks at 46 s and 48 s, and stops as soon as the scene is queued.
  for (int t = 0; t < 2 && !sceneQueued(); ++t) {
    ASSERT_TRUE(waitUntil(paused));
    testClock().advance(2s);
    world({person(a, 2, 0), person(b, 3, 0)});
  }
  // The task works on its own thread, so the scene may reach the queue a moment after the last
  // step.
  EXPECT_TRUE(waitUntil(sceneQueued));
}

}  // namespace
}  // namespace corvane::dialogue::test
