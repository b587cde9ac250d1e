// The Game Master's reactions to the bus and the companions' chatter, through the real bus, decision
// road, turn queue and model test server, on the injected clock and random source.
#include "program/dialogue/gm_chatter.h"

#include "program/dialogue/dialogue_log.h"
#include "program/npcs/npcstore.h"
#include "tests/program/dialogue/narration_fixture.h"

namespace corvane::dialogue::test {
namespace {

using corvane::test::waitUntil;

class Chatter : public NarrationTest {
 protected:
  void emit(std::string type, int importance, std::string originator = {}, std::string source = {}) {
    events::EventArgs args;
    args.Type = std::move(type);
    args.Importance = importance;
    args.Originator = std::move(originator);
    args.Text = "Something loud happened.";
    args.ShortLived = true;
    args.Source = std::move(source);
    events::emitEvent(std::move(args));
  }
  std::size_t reactions() {
    std::size_t n = 0;
    for (const auto& w : waiting()) n += w.starts_with("P3-reaction: Something loud happened.");
    return n;
  }
  std::string a = entity(1), b = entity(2), c = entity(3), d = entity(4);
};

TEST_F(Chatter, WhatCountsAsSomethingHappening) {
  world({person(a, 2, 0)});
  struct Step {
    std::string type;
    int importance;
    bool happened;
  } steps[] = {
      {"dialogue", 3, false},        {"dialogue_npc", 4, false}, {"memory_created", 3, false},
      {"package_started", 3, false}, {"npc_shout", 1, false},    {"npc_shout", 2, true},
  };
  for (const auto& s : steps) {
    emit(s.type, s.importance);
    EXPECT_EQ(somethingHappened(90s), s.happened) << s.type << " " << s.importance;
  }
  testClock().advance(91s);
  EXPECT_FALSE(somethingHappened(90s));
}

TEST_F(Chatter, TheBestPlacedBystanderReactsToANotableEventNearby) {
  auto task = corvane::test::startWatchedTask(program, "runGMReactions", runGMReactions);
  // Subscribed once it waits for its first event: an event before that is not its to see.
  ASSERT_TRUE(waitUntil([&] { return task.parked(testClock()); }));
  // The event happens where a stands; c is 12 m from it, b 11.9 m.
  world({person(a, 0, 0), person(c, 12, 0), person(b, 0, 11.9)});
  struct Step {
    std::string type;
    int importance;
    std::string source;
    std::size_t reactions;
  } steps[] = {
      {"npc_shout", 1, "", 0},            // too small
      {"npc_shout", 2, "mod:sirens", 0},  // a mod's event
      {"npc_shout", 2, "", 1},
  };
  for (const auto& s : steps) {
    emit(s.type, s.importance, a, s.source);
    if (s.reactions) {
      ASSERT_TRUE(waitUntil([&] { return reactions() == s.reactions; }));
    }
  }
  EXPECT_EQ(reactions(), 1u);
  auto turn = nextTurn();
  ASSERT_TRUE(turn.has_value());
  server.addRule({{"api", "chat"}, {"reply", "What was that?\nTONE: nervous"}});
  turn->run(std::make_shared<SpeechTurn>());
  speech::interruptSpeech();  // the line was said; the Game Master waits for no speech
  auto log = dialogueLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().SpeakerID, b);
  EXPECT_EQ(log.back().TargetID, a);  // the originator, who is there and alive
  // Within the 5 s gap two more events get nothing; the one after it does. The task takes events in
  // order, so once the last one's reaction is there the two before it were passed over.
  for (auto step : {3s, 1s, 2s}) {
    testClock().advance(step);
    world({person(a, 0, 0), person(c, 12, 0), person(b, 0, 11.9)});
    emit("npc_shout", 3, a);
  }
  ASSERT_TRUE(waitUntil([&] { return reactions() >= 1; }));
  EXPECT_EQ(reactions(), 1u);
}

TEST_F(Chatter, TheDecisionIsAskedWithEveryOptionAndItsChoiceSpeaks) {
  useDecisions();
  server.addRule({{"api", "chat"}, {"match", "c1_player"}, {"reply", R"({"choice": "c1_c2", "confidence": 0.9})"}});
  world({person(a, 2, 0).follower(), person(b, 3, 0).follower().inVehicle(), person(c, 5, 0), person(d, 30, 0)});
  updateConfig([](Config& cfg) { cfg.GMFollowersChance = 1; });
  ASSERT_TRUE(companionsTalk());
  auto asked = chatsWith("c1_player");
  ASSERT_FALSE(asked.empty());
  std::string body = asked.back().dump();
  for (const char* key :
       {"c1_player", "c1_c2", "c1_phone", "c1_self", "c1_o1", "none", "Nobody says anything right now"})
    EXPECT_NE(body.find(key), std::string::npos) << key;
  EXPECT_EQ(body.find("c2_phone"), std::string::npos) << "b sits in a car";
  EXPECT_EQ(body.find("c1_o2"), std::string::npos) << "d is 30 m away";
  auto queued = waiting();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_TRUE(queued[0].starts_with("P1-directed: (You're spending time with Jason. Say something to " +
                                    npcs::npcName(b).substr(0, 20)))
      << queued[0];
  EXPECT_EQ(feed("gm"),
            (std::vector<std::string>{"Game Master: " + npcs::npcName(a) + " talks to " + npcs::npcName(b)}));
  // In the lull that follows, the next look stays quiet.
  purgeTurns();
  EXPECT_FALSE(companionsTalk());
}

TEST_F(Chatter, WithoutADecisionModelATalkerSpeaksToThePlayerFourTimesInFive) {
  updateConfig([](Config& cfg) { cfg.GMFollowersChance = 1; });
  int spoke = 0;
  const int looks = 100;
  for (int i = 0; i < looks; ++i) {
    testClock().advance(241s);
    world({person(a, 2, 0).follower()});
    purgeTurns();
    if (companionsTalk()) {
      ++spoke;
      auto queued = waiting();
      ASSERT_EQ(queued.size(), 1u);
      EXPECT_TRUE(queued[0].starts_with("P1-directed: (You're spending time with Jason. Say something to Jason"));
    }
  }
  // A talker 95 times in 100 and then four times in five: about 76.
  EXPECT_GT(spoke, 60);
  EXPECT_LT(spoke, 90);
}

TEST_F(Chatter, APhoneCallIsStagedAndSaidAsACall) {
  PipeCommands pipe(program);
  ASSERT_TRUE(pipe.served());
  world({person(a, 2, 0).follower()});
  companionAside(a, true);
  std::vector<std::string> acts;
  for (const auto& line : pipe.take())
    if (line.starts_with("ACT\tscenario")) acts.push_back(line);
  EXPECT_EQ(acts,
            (std::vector<std::string>{"ACT\tscenario\t" + a + "\t" + std::string(kPlayerId) + "\t2844230641:22000"}));
  EXPECT_EQ(feed("gm"), (std::vector<std::string>{"Game Master: " + npcs::npcName(a) + " takes a call"}));
  auto queued = waiting();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_TRUE(queued[0].starts_with("P1-directed: (Your phone: you're on a short call")) << queued[0];
}

}  // namespace
}  // namespace corvane::dialogue::test
