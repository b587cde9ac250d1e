// Who answers a line: the person spoken to, or the decision among those who pass the tests.
#include "tests/program/dialogue/dialogue_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "program/ai/calllog.h"
#include "program/base/port.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/next_speaker.h"
#include "program/link/game_state.h"
#include "program/memory/relations.h"
#include "program/dialogue/turns.h"
#include "program/npcs/npcstore.h"
#include "program/persona/companions_port.h"
#include "program/persona/familiarity.h"
#include "tools/model-server/model_server.h"

namespace corvane::dialogue::test {
namespace {

// A reply as the reply road made it: who spoke to whom (the dialogue log's line) and the trigger, the line
// of its prompt's "Your turn" after the one that names whom it speaks to.
struct Reply {
  std::string speaker, target, trigger;
};

std::string triggerIn(const std::string& prompt) {
  std::size_t at = prompt.find("## Your turn\n");
  if (at == std::string::npos) return "(no turn in the prompt)";
  at += 13;
  if (prompt.compare(at, 20, "You are speaking to ") == 0) at = prompt.find('\n', at) + 1;
  return prompt.substr(at, prompt.find('\n', at) - at);
}

// A decision as the Decisions API received it.
struct Ask {
  std::string kind, answerField, instructions;
  std::map<std::string, std::string> options;
  Json state;
};

class NextSpeaker : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    // The decisions and the meta role go to the model test server.
    updateConfig([&](Config& c) {
      c.PlayerName = "Jason";
      c.UseDecisions = true;
      // A reply's only model call is its own prompt: no quick profile first, no mood decision after.
      c.QuickBios = false;
      c.DecisionMoods = false;
      for (auto& p : c.Providers) {
        if (p.ID == "openrouter") {
          p.APIKey = "sk-test";
          p.BaseURL = server.url("/v1");
        }
        if (p.ID == "openrouter_decisions") p.BaseURL = server.url("/alpha");
      }
    });
    decideWith("");
  }

  // The Decisions API answers this option; "" makes the decision fail: the answer is no option, and the
  // meta role's fallback (metaReply) names none either. Whoever is chosen answers with a line of its own
  // each time, so that no answer is held back as a repeat.
  void decideWith(const std::string& choice, const std::string& metaReply = "I cannot tell.") {
    Json rules = Json::array({{{"api", "decisions"}, {"choice", choice.empty() ? "nobody" : choice}},
                              {{"api", "chat"}, {"match", "Reply with exactly one option key"}, {"reply", metaReply}}});
    static constexpr std::string_view kLines[] = {"Sure.",
                                                  "On my way.",
                                                  "Fine by me.",
                                                  "Give me a second.",
                                                  "Not now.",
                                                  "Why ask me?",
                                                  "I'm hungry.",
                                                  "Look at the sky.",
                                                  "Nice shoes.",
                                                  "Whatever works.",
                                                  "Count me in.",
                                                  "Ask someone else.",
                                                  "That's the plan.",
                                                  "My feet hurt.",
                                                  "Good question.",
                                                  "Hold that thought.",
                                                  "Maybe later.",
                                                  "No idea, really.",
                                                  "Keep your voice down.",
                                                  "Sounds risky.",
                                                  "I heard that."};
    for (int i = 0; i < 3; ++i) {
      const std::string line(kLines[linesUsed_++ % std::size(kLines)]);
      rules.push_back({{"api", "chat"}, {"times", 1}, {"reply", line}});
    }
    server.setScript({{"rules", rules}});
  }

  // The replies made since the last clearReplies(), oldest first: the dialogue log's lines from the model,
  // each with the prompt that was sent for it.
  std::vector<Reply> replies() const {
    std::vector<std::string> prompts;
    const auto requests = server.requests();
    for (std::size_t i = requestsSeen_; i < requests.size(); ++i) {
      Json body = requests[i].json();
      if (requests[i].api == "chat" && body.contains("messages") && body["messages"][0]["role"] == "system")
        prompts.push_back(body["messages"].back()["content"].get<std::string>());
    }
    std::vector<Reply> out;
    const auto log = dialogueLog();
    for (std::size_t i = linesSeen_; i < log.size(); ++i)
      if (log[i].Source == "ai") out.push_back({log[i].SpeakerID, log[i].TargetID, ""});
    EXPECT_EQ(out.size(), prompts.size()) << "every reply prompt gave one line";
    for (std::size_t i = 0; i < out.size() && i < prompts.size(); ++i) out[i].trigger = triggerIn(prompts[i]);
    return out;
  }
  // Leaves the replies so far out of replies().
  void clearReplies() {
    requestsSeen_ = server.requests().size();
    linesSeen_ = dialogueLog().size();
  }

  // The decisions asked so far, oldest first.
  std::vector<Ask> asks() const {
    std::vector<Ask> out;
    for (const auto& r : server.requests()) {
      if (r.api != "decisions") continue;
      Json body = r.json();
      for (const auto& [kind, question] : body["questions"].items()) {
        Ask ask{kind, question.value("type", ""), question.value("instructions", ""), {}, body["state"]};
        for (const auto& [key, text] : question["criteria"].items()) ask.options[key] = text.get<std::string>();
        out.push_back(std::move(ask));
      }
    }
    return out;
  }

  std::string name(const std::string& id) { return npcs::npcName(id); }
  void run(const std::string& speaker, const std::string& target, const std::string& line, int depth = 1) {
    nextSpeakerT(speaker, target, line, depth, std::make_shared<SpeechTurn>());
  }

  tools::ModelServer server;
  DashboardHold hold;  // lets the decisions pass the AI gate with no game running
  std::size_t requestsSeen_ = 0, linesSeen_ = 0;
  std::size_t linesUsed_ = 0;
};

TEST_F(NextSpeaker, ThePersonSpokenToAnswersWithoutADecision) {
  SessionCapture log;
  updateConfig([](Config& c) { c.SpeakerFollowUps = 3; });
  std::string speaker = entity(1), listener = entity(2);
  publish({{.id = speaker, .y = 5}, {.id = listener, .x = 1, .y = 5}});
  run(speaker, listener, "Hand me the keys.", 2);
  ASSERT_EQ(replies().size(), 1u);
  EXPECT_EQ(replies()[0].speaker, listener);
  EXPECT_EQ(replies()[0].target, speaker);
  EXPECT_EQ(replies()[0].trigger, name(speaker) + " just said to you: \"Hand me the keys.\"");
  // The reply was made at depth 2: its follow-up is asked at depth 3.
  auto followUp = nextTurn();
  ASSERT_TRUE(followUp.has_value());
  EXPECT_EQ(followUp->depth, 3);
  EXPECT_TRUE(asks().empty());
  EXPECT_EQ(log.of("decision"), (std::vector<std::string>{"after \"Hand me the keys.\": " + name(listener) +
                                                          " answers (it was said to them)"}));
}

TEST_F(NextSpeaker, ARemarkToNobodyGoesToWhomTheSpeakerFaces) {
  std::string speaker = entity(3), ahead = entity(4), far = entity(5);
  // Heading 0 faces +y.
  publish({{.id = speaker, .y = 1, .h = 0}, {.id = ahead, .y = 4}, {.id = far, .x = 8, .y = 1}});
  run(speaker, "", "Nice weather.");
  ASSERT_EQ(replies().size(), 1u);
  EXPECT_EQ(replies()[0].speaker, ahead);
  EXPECT_TRUE(asks().empty());

  // Someone 5 m ahead is too far to be the addressee.
  clearReplies();
  decideWith("none");
  publish({{.id = speaker, .y = 1, .h = 0}, {.id = ahead, .y = 6}});
  run(speaker, "", "Nice weather.");
  EXPECT_TRUE(replies().empty());
}

TEST_F(NextSpeaker, FacingLooksWithinAConeAndPrefersTheNearestThenTheLater) {
  std::string self = entity(6), tooClose = entity(7), left = entity(8), right = entity(9), aside = entity(10);
  publish({{.id = self, .h = 0},
           {.id = tooClose, .y = 0.2},
           {.id = left, .x = -1, .y = 3},
           {.id = right, .x = 1, .y = 3},
           {.id = aside, .x = 3, .y = 1}});
  EXPECT_EQ(npcFacing(currentWorld(), self, 4.5), right);
  EXPECT_EQ(npcFacing(currentWorld(), self, 3.0), "");
  EXPECT_EQ(npcFacing(currentWorld(), entity(99), 4.5), "");
  EXPECT_EQ(npcFacing(nullptr, self, 4.5), "");
}

TEST_F(NextSpeaker, OtherFloors) {
  struct Case {
    double dz, horizontal;
    bool other;
  };
  for (const Case& c :
       {Case{1.2, 0, false}, Case{2, 5, true}, Case{2, 10, false}, Case{1.3, 0, true}, Case{-3, 9, true}})
    EXPECT_EQ(otherFloor(0, 0, 0, c.horizontal, 0, c.dz), c.other) << c.dz << " over " << c.horizontal;
}

TEST_F(NextSpeaker, ALineToThePlayerKeepsTheNamedAndTheFollowers) {
  std::string speaker = entity(11), named = entity(12), follower = entity(13), stranger = entity(14);
  publish({{.id = speaker, .y = 2},
           {.id = named, .y = 3},
           {.id = follower, .y = 4, .follower = true},
           {.id = stranger, .y = 2.5}});
  ASSERT_TRUE(npcs::getNPC(named));
  npcs::withNPC(named, [](npcs::NPC& n) { n.Name = "Marisol Vega"; });
  decideWith("none");
  for (int i = 0; i < 20; ++i) run(speaker, "player", "Ask marisol about it.");
  ASSERT_EQ(asks().size(), 20u);
  const Ask ask = asks().front();
  std::vector<std::string> candidates;
  for (const auto& [key, profile] : ask.state["candidates"].items()) candidates.push_back(profile["name"]);
  EXPECT_EQ(candidates, (std::vector<std::string>{"Marisol Vega", name(follower)}));
  EXPECT_EQ(ask.options.size(), 5u);
  EXPECT_EQ(ask.options.at("s1_tplayer"), "Marisol Vega speaks to the player, Jason");
  EXPECT_EQ(ask.options.at("s2_tlast"), name(follower) + " speaks to " + name(speaker));
  EXPECT_EQ(ask.options.at("none"),
            "No one speaks: nobody has a concrete reason to, or the exchange has run its course.");
  EXPECT_EQ(ask.kind, "speaker");
  EXPECT_EQ(ask.answerField, "choice");
  auto calls = ai::listCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back()->Kind, "decision");
  EXPECT_EQ(calls.back()->Who, "next speaker");
  EXPECT_TRUE(ask.instructions.ends_with(
      " Candidates are listed closest to the speaker first (c1 is closest): with equal reasons, the closer one speaks."));
  for (const char* key : {"location", "player", "recent_dialogue", "last_exchange", "candidates"})
    EXPECT_TRUE(ask.state.contains(key)) << key;
  EXPECT_TRUE(ask.state["player"].get<std::string>().starts_with("Jason: "));
  EXPECT_TRUE(replies().empty());
}

TEST_F(NextSpeaker, TheDecisionPicksOrEndsTheExchange) {
  SessionCapture log;
  std::string speaker = entity(15), near = entity(16), follower = entity(17);
  publish({{.id = speaker, .y = 1}, {.id = follower, .y = 6, .follower = true}, {.id = near, .y = 3, .guard = true}});
  decideWith("s2_tplayer");
  run(speaker, "player", "We should go.");
  ASSERT_EQ(replies().size(), 1u);
  EXPECT_EQ(replies()[0].speaker, follower);  // c1 is the guard, 2 m from the speaker
  EXPECT_EQ(replies()[0].target, "player");
  EXPECT_EQ(replies()[0].trigger, name(speaker) + " just said: \"We should go.\"");
  EXPECT_EQ(log.of("decision").back(), "after \"We should go.\": " + name(follower) + " speaks to Jason");

  clearReplies();
  decideWith("s1_tlast");
  run(speaker, near, "You heard me.");  // said to the guard, who answers directly
  ASSERT_EQ(replies().size(), 1u);
  clearReplies();
  run(speaker, follower + "x", "You heard me.");
  ASSERT_EQ(replies().size(), 1u);
  EXPECT_EQ(replies()[0].speaker, near);
  EXPECT_EQ(replies()[0].target, speaker);
  EXPECT_EQ(replies()[0].trigger, name(speaker) + " just said to " + name(follower + "x") +
                                      ": \"You heard me.\". You answer " + name(speaker) + ".");

  // An answer that is no option goes to the meta role, whose "none" ends it too.
  for (std::string end : {"none", "s9_tplayer"}) {
    clearReplies();
    decideWith(end, "none");
    run(speaker, "player", "Anyway.");
    EXPECT_TRUE(replies().empty()) << end;
  }
  EXPECT_EQ(server.requests().back().api, "chat");
}

TEST_F(NextSpeaker, AFailedDecisionLetsTheClosestAnswer) {
  std::string speaker = entity(18), guard = entity(19), follower = entity(20);
  publish({{.id = speaker, .y = 1}, {.id = follower, .y = 9, .follower = true}, {.id = guard, .y = 4, .guard = true}});
  decideWith("");  // the decision fails
  run(speaker, "player", "Let's move.");
  ASSERT_EQ(replies().size(), 1u);
  EXPECT_EQ(replies()[0].speaker, guard);
  EXPECT_EQ(replies()[0].target, speaker);
  // After the player's own line, the closest answers the player.
  clearReplies();
  run("player", "", "Let's move.");
  ASSERT_EQ(replies().size(), 1u);
  EXPECT_EQ(replies()[0].target, "player");
  EXPECT_EQ(asks().back().options.count("s1_tlast"), 0u);
}

TEST_F(NextSpeaker, ARemarkToNobodyIsNotPassedOffAsSaidToThePlayer) {
  std::string speaker = entity(21), follower = entity(22);
  publish({{.id = speaker, .y = 1, .h = 180}, {.id = follower, .y = 3, .follower = true}});
  decideWith("s1_tlast");
  run(speaker, "", "What a day.");
  ASSERT_EQ(replies().size(), 1u);
  EXPECT_EQ(replies()[0].trigger, name(speaker) + " just said: \"What a day.\". You answer " + name(speaker) + ".");
  EXPECT_EQ(replies()[0].trigger.find("Jason"), std::string::npos);
}

// Out together is the companions' answer, and they are not installed here: the test's answer stands in.
struct TogetherStandIn final : persona::CompanionsPort {
  explicit TogetherStandIn(std::function<bool(std::string_view, std::string_view)> answer)
      : answer(std::move(answer)) {}
  bool isTogether(std::string_view a, std::string_view b) override { return answer(a, b); }
  std::function<bool(std::string_view, std::string_view)> answer;
};

TEST_F(NextSpeaker, CloseCompanyComesFirstAndOtherFloorsLast) {
  std::string speaker = entity(23), upstairs = entity(24), friendOf = entity(25), near = entity(26);
  publish({{.id = speaker, .y = 1},
           {.id = upstairs, .y = 1.5, .z = 4, .follower = true},
           {.id = friendOf, .y = 8, .follower = true},
           {.id = near, .y = 3, .follower = true}});
  portOf<persona::CompanionsPort>().replace(
      std::make_shared<TogetherStandIn>([&](std::string_view a, std::string_view b) {
        return (a == friendOf && b == speaker) || (a == speaker && b == friendOf);
      }));
  decideWith("none");
  run(speaker, "player", "Hm.");
  const std::vector<Ask> got = asks();
  ASSERT_EQ(got.size(), 1u);
  std::vector<std::string> order;
  for (const auto& [key, profile] : got[0].state["candidates"].items()) order.push_back(profile["name"]);
  EXPECT_EQ(order, (std::vector<std::string>{name(friendOf), name(near), name(upstairs)}));
}

TEST_F(NextSpeaker, PeopleCutOffFromTheSpeakerDoNotHearUnlessSpokenTo) {
  std::string speaker = entity(27), inCar = entity(28);
  // In a closed car: the personas' earshot test cuts the person off.
  publish({{.id = speaker, .y = 1}, {.id = inCar, .y = 3, .follower = true, .veh = true}});
  decideWith("s1_tplayer");
  run(speaker, "player", "Can you hear me?");
  EXPECT_TRUE(replies().empty());
  EXPECT_TRUE(asks().empty());
  run(speaker, inCar, "Can you hear me?");
  ASSERT_EQ(replies().size(), 1u);
  EXPECT_EQ(replies()[0].speaker, inCar);
}

TEST_F(NextSpeaker, WithoutAnyDecisionModelNobodyFollowsUp) {
  updateConfig([](Config& c) {
    for (auto& p : c.Providers) p.APIKey.clear();
  });
  std::string speaker = entity(29), listener = entity(30);
  publish({{.id = speaker, .y = 1}, {.id = listener, .y = 2}});
  run(speaker, listener, "Hello?");
  EXPECT_TRUE(replies().empty());
  EXPECT_TRUE(asks().empty());
}

TEST_F(NextSpeaker, TheChanceTestsKeepTheirShares) {
  std::string speaker = entity(31), upstairs = entity(32), together = entity(33);
  publish({{.id = speaker, .y = 1, .h = 180}, {.id = upstairs, .y = 2, .z = 4}, {.id = together, .y = 9}});
  // Upstairs is a close friend of the speaker in the relation store (familiarity 1 for the personas).
  (void)memory::bumpRelation(upstairs, speaker, "grew up together", 1000, 90);
  ASSERT_EQ(persona::familiarity(upstairs, speaker), 1.0);
  portOf<persona::CompanionsPort>().replace(
      std::make_shared<TogetherStandIn>([&](std::string_view a, std::string_view) { return a == together; }));
  decideWith("none");
  auto share = [&](const std::string& target, const std::string& who) {
    server.clearRequests();
    int kept = 0;
    const int runs = 4000;
    for (int i = 0; i < runs; ++i) run(speaker, target, "Hm.");
    for (const auto& ask : asks())
      for (const auto& [key, profile] : ask.state["candidates"].items())
        if (profile["name"] == name(who)) ++kept;
    return static_cast<double>(kept) / runs;
  };
  // Another floor: dropped 85 % of the time, then kept by familiarity 1 with 0.95.
  EXPECT_NEAR(share("", upstairs), 0.15 * 0.95, 0.02);
  // Out together with the speaker: 80 %, and of the rest 95 % by familiarity 1 (people out together know
  // each other); 30 % when the line was for the player.
  EXPECT_NEAR(share("", together), 0.8 + 0.2 * 0.95, 0.02);
  EXPECT_NEAR(share("player", together), 0.3, 0.02);
  EXPECT_EQ(share("player", upstairs), 0.0);
}

}  // namespace
}  // namespace corvane::dialogue::test
