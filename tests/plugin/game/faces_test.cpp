// Facial clips (FACE) and paired animations (PAIR) in a running simulated game with the real plug-in,
// over the real pipe: clips played at once or once their dictionary loads, pairs answered with their
// reasons, the second partner placed and turned, the animation blocks as the game reads them, and the
// ends of a pair by time and on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "program/base/jsonfields.h"
#include "tests/plugin/support/linked_game.h"

namespace corvane::test {
namespace {

using link::EntityId;

constexpr std::uint64_t kRequestDictionary = 0xcde06b4b579d5d52ull;

// Four people: the last is a story character (protected).
simhost::World fourPeople() {
  simhost::World w = simhost::World::standard();
  w.addPerson({98.0f, 204.0f, 30.0f});
  w.people[3].storyCharacter = 0x2b26f456u;
  return w;
}

TEST(Faces, AClipPlaysAtOnceOrOnceItsDictionaryLoadsAndOnlyTheNewestWaits) {
  LinkedGame g(fourPeople());
  simhost::World& w = g.host->world();
  g.send({"FACE\t" + g.id(0) + "\t111\t900\t0"});
  EXPECT_EQ(g.person(0).faceClip, 111u) << "the dictionary loads at once here";
  EXPECT_EQ(g.person(0).faceDictionary, 900u);

  // Refused: a protected person, a zero dictionary or clip, the zero id, someone speaking in the game.
  g.person(2).speakingUntil = simhost::SimHost::now() + 60000;
  g.send({"FACE\t" + g.id(3) + "\t112\t900\t1", "FACE\t" + g.id(1) + "\t112\t0\t0", "FACE\t" + g.id(1) + "\t0\t900\t0",
          "FACE\t" + std::string(32, '0') + "\t112\t900\t0", "FACE\t" + g.id(2) + "\t112\t900\t0"});
  for (int i = 1; i < 4; ++i) EXPECT_EQ(g.person(i).faceClip, 0u) << "person " << i;

  // A dictionary that takes a second: the newer of two waiting clips plays, the older never.
  w.dictionaryLoadMs = 1000;
  g.send({"FACE\t" + g.id(0) + "\t121\t901\t0", "FACE\t" + g.id(1) + "\t122\t901\t1"});
  EXPECT_EQ(g.person(1).faceClip, 0u);
  std::uint64_t asked = simhost::SimHost::now();
  ASSERT_TRUE(runFramesUntil(*g.host, [&] { return g.person(1).faceClip == 122u; }));
  EXPECT_GE(simhost::SimHost::now() - asked, 900u);
  EXPECT_EQ(g.person(0).faceClip, 111u);

  // Loading for longer than 1.5 s: dropped.
  w.dictionaryLoadMs = 2000;
  g.send({"FACE\t" + g.id(0) + "\t131\t902\t0"});
  g.runFor(2500);
  EXPECT_EQ(g.person(0).faceClip, 111u);
}

struct Pair {
  std::string req, first, second;
  std::uint32_t dictA = 0x1001, clipA = 0x2001, dictB = 0x1002, clipB = 0x2002;
  int forward = 100, side = 50, heading = 180;  // hundredths of a metre, degrees
  bool loop = false;
  int duration = 2000;
  std::string line() const {
    return "PAIR\t" + req + "\t" + first + "\t" + second + "\t" + std::to_string(dictA) + "\t" + std::to_string(clipA) +
           "\t" + std::to_string(dictB) + "\t" + std::to_string(clipB) + "\t" + std::to_string(forward) + "\t" +
           std::to_string(side) + "\t" + std::to_string(heading) + "\t" + (loop ? "1" : "0") + "\t" +
           std::to_string(duration);
  }
};

// The "paired" answers so far, as {req, ok, why}.
std::vector<std::string> answers(LinkedGame& g) {
  std::vector<std::string> out;
  for (const std::string& line : g.server.linesOfType("paired")) {
    Json j = Json::parse(line);
    out.push_back(j["req"].get<std::string>() + " " + (j["ok"].get<bool>() ? "ok" : "refused") + " " +
                  j["why"].get<std::string>());
  }
  return out;
}

bool answered(LinkedGame& g, std::size_t count) {
  return runFramesUntil(*g.host, [&] { return g.server.linesOfType("paired").size() >= count; });
}

TEST(Faces, PairsAreRefusedWithTheirFourReasonsAndReplacedOrStoppedPendingPairsGetNoAnswer) {
  LinkedGame g(fourPeople());
  simhost::World& w = g.host->world();
  Pair same{"r1", g.id(0), g.id(0)};
  Pair guarded{"r2", g.id(0), g.id(3)};
  Pair noClip{"r3", g.id(0), "player"};
  noClip.clipA = 0;
  g.send({same.line(), guarded.line(), noClip.line()});
  w.dictionaryLoadMs = 3500;
  Pair slow{"r4", "player", g.id(1)};
  g.send({slow.line()});
  ASSERT_TRUE(answered(g, 4));
  w.dictionaryLoadMs = 1000;
  w.loadedDictionaries.clear();
  Pair leaving{"r5", g.id(0), g.id(1)};
  g.send({leaving.line()});
  w.people.erase(w.people.begin() + 1);
  ASSERT_TRUE(answered(g, 5));
  // A pending pair that is replaced, and one stopped, end without an answer: the answer to the pair
  // after them comes next. A pair refused for want of the natives leaves nothing pending that could
  // answer later under its id.
  Pair replaced{"r6", g.id(0), g.id(1)}, replacing{"r7", g.id(0), g.id(1)}, pendingAgain{"r9", g.id(0), g.id(1)};
  g.send({replaced.line(), replacing.line(), "PAIR\tstop", pendingAgain.line()});
  g.send({"NATOFF\tb818030e885e113a"});
  Pair unavailable{"r8", g.id(0), g.id(1)};
  g.send({unavailable.line()});
  ASSERT_TRUE(runFramesUntil(*g.host, [&] { return answers(g).back().rfind("r8 ", 0) == 0; }));
  std::uint64_t from = simhost::SimHost::now();
  runFramesUntil(*g.host, [&] { return simhost::SimHost::now() - from >= 3500; });
  EXPECT_EQ(answers(g), (std::vector<std::string>{
                            "r1 refused bad partners or animation",
                            "r2 refused bad partners or animation",
                            "r3 refused bad partners or animation",
                            "r4 refused the animation didn't load",
                            "r5 refused someone left",
                            "r8 refused this game build has no scripted-animation command",
                        }));
}

TEST(Faces, TheSecondPartnerIsPlacedInFrontOfTheFirstForEveryHeading) {
  LinkedGame g;
  simhost::World& w = g.host->world();
  const float headings[] = {0.0f, 90.0f, 180.0f, 270.0f, -45.0f, 400.0f};
  int n = 0;
  for (float degrees : headings) {
    SCOPED_TRACE(degrees);
    g.person(0).heading = degrees;
    Pair p{"h" + std::to_string(n++), g.id(0), g.id(1)};
    p.forward = 120;
    p.side = -40;
    p.heading = 170;
    g.send({p.line()});
    ASSERT_TRUE(answered(g, static_cast<std::size_t>(n)));
    const simhost::Person& first = w.people[0];
    const simhost::Person& second = w.people[1];
    double h = degrees * 3.14159265358979 / 180.0;
    EXPECT_NEAR(second.position.x, first.position.x - 0.4 * std::cos(h) - 1.2 * std::sin(h), 0.01);
    EXPECT_NEAR(second.position.y, first.position.y - 0.4 * std::sin(h) + 1.2 * std::cos(h), 0.01);
    EXPECT_EQ(second.position.z, first.position.z);
    double turned = std::remainder(second.heading - (degrees + 170.0), 360.0);
    EXPECT_NEAR(turned, 0.0, 0.01);
    for (const simhost::Person* partner : {&first, &second}) {
      EXPECT_TRUE(partner->animWellFormed);
      EXPECT_EQ(partner->animDuration, 2000);
      EXPECT_FALSE(partner->animLoop);
    }
    EXPECT_EQ(first.animDictionary, p.dictA);
    EXPECT_EQ(first.animClip, p.clipA);
    EXPECT_EQ(second.animDictionary, p.dictB);
    EXPECT_EQ(second.animClip, p.clipB);
  }
  EXPECT_EQ(answers(g).back(), "h5 ok ");
}

// Runs frames one at a time until the first partner plays; answers that frame's start.
std::uint64_t startOf(LinkedGame& g, const Pair& p) {
  g.person(0).animPlaying = false;
  g.server.send(p.line() + "\n");
  std::uint64_t at = 0;
  EXPECT_TRUE(runFramesUntil(*g.host, [&] {
    at = simhost::SimHost::now() - g.host->frameMs();  // the frame that just ran started here
    return g.person(0).animPlaying;
  })) << "the pair did not start";
  return at;
}

// Frames until the first partner's animation is stopped; answers the stopping frame's start, or 0 when
// it still played after ms.
std::uint64_t stopWithin(LinkedGame& g, std::uint64_t ms) {
  std::uint64_t until = simhost::SimHost::now() + ms;
  while (simhost::SimHost::now() < until) {
    std::uint64_t at = simhost::SimHost::now();
    g.host->runFrame();
    if (!g.person(0).animPlaying) return at;
  }
  return 0;
}

TEST(Faces, PairsEndByTheirTimeOrOnRequest) {
  LinkedGame g;
  struct Case {
    const char* what;
    bool loop;
    int duration;
    std::uint64_t endsAfter;  // 0: never by time
  };
  const Case cases[] = {
      {"2000 ms", false, 2000, 2400},
      {"a loop without a duration", true, 0, 12000},
      {"a loop with one", true, 1000, 1400},
      {"a one-shot without a duration", false, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair p{"e" + std::to_string(n++), g.id(0), "player"};
    p.loop = c.loop;
    p.duration = c.duration;
    std::uint64_t started = startOf(g, p);
    EXPECT_EQ(g.person(0).animDuration, c.duration > 0 ? c.duration : -1);
    EXPECT_EQ(g.person(0).animLoop, c.loop);
    std::uint64_t stopped = stopWithin(g, c.endsAfter ? c.endsAfter + 100 : 20000);
    if (c.endsAfter) {
      EXPECT_GE(stopped - started, c.endsAfter);
      EXPECT_LT(stopped - started, c.endsAfter + 16);
      EXPECT_EQ(g.person(0).animStopBlend, -4.0f);
    } else {
      EXPECT_EQ(stopped, 0u);
      g.send({"PAIR\tstop"});
      EXPECT_FALSE(g.person(0).animPlaying) << "PAIR stop ends it";
      EXPECT_EQ(g.host->world().player.animPlaying, false);
    }
  }
}

TEST(Faces, EqualDictionariesAreAskedForOncePerFrame) {
  LinkedGame g;
  g.host->world().dictionaryLoadMs = 400;
  for (bool equal : {true, false}) {
    SCOPED_TRACE(equal ? "equal" : "different");
    g.host->world().loadedDictionaries.clear();
    Pair p{equal ? "same" : "two", g.id(0), g.id(1)};
    if (equal) p.dictB = p.dictA;
    g.server.send(p.line() + "\n");
    std::size_t most = 0, frames = 0, before = g.host->callCount(kRequestDictionary);
    EXPECT_TRUE(runFramesUntil(*g.host, [&] {
      std::size_t asked = g.host->callCount(kRequestDictionary) - before;
      before += asked;
      most = std::max(most, asked);
      frames += asked > 0;
      return g.person(1).animPlaying;
    }));
    EXPECT_GT(frames, 20u) << "pending while the dictionaries load";
    EXPECT_EQ(most, equal ? 1u : 2u);
    g.send({"PAIR\tstop"});
  }
}

}  // namespace
}  // namespace corvane::test
