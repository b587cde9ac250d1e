// Ambient talk through the real reply road, bus and turn queue on the injected clock: the shout of a
// reply heard by the bystanders, someone muttering, staff who speak first, a lone person muttering and
// the weather's remarks.
#include "program/dialogue/ambient.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "program/base/port.h"
#include "program/base/random.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/reply.h"
#include "program/npcs/npcstore.h"
#include "program/persona/companions_port.h"
#include "program/templates/companions_port.h"
#include "tests/program/dialogue/narration_fixture.h"

namespace corvane::dialogue::test {
namespace {

using corvane::test::waitUntil;

class Ambient : public NarrationTest {
 protected:
  std::size_t waitingOf(std::string_view priority) {
    std::size_t n = 0;
    for (const auto& w : waiting()) n += w.starts_with(priority);
    return n;
  }
  // Once the background is quiet and the task sleeps on the clock.
  ::testing::AssertionResult quiet(const corvane::test::WatchedTask& task) {
    return corvane::test::waitBackgroundQuiet(program, testClock(), {task});
  }
  bool remembers(const std::string& id, std::string_view text) {
    for (const auto& m : npcs::npcSnapshot(id).Memories)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }
  std::string a = entity(1), b = entity(2), c = entity(3), d = entity(4), e = entity(5);
};

TEST(WeatherSeverity, TheFirstRuleThatMatches) {
  const std::pair<const char*, int> cases[] = {
      {"Thunderstorm", 5},
      {"HURRICANE", 5},
      {"heavy rain, storm", 5},
      {"Heavy Rain", 4},
      {"downpour", 4},
      {"Rain", 3},
      {"light drizzle", 3},
      {"Showers", 3},
      {"Foggy", 2},
      {"overcast", 2},
      {"heavy clouds", 2},
      {"Mist", 2},
      {"Clouds", 1},
      {"haze", 1},
      {"Clear", 0},
      {"", 0},
      {"Extra sunny", 0},
  };
  for (const auto& [text, severity] : cases) EXPECT_EQ(weatherSeverity(text), severity) << text;
}

TEST(SelfTalkChance, FamiliarityAndChattiness) {
  const std::array<double, 3> cases[] = {
      {0, 1, 0.15}, {1, 2, 1.3}, {1, 5, 1.3}, {0.5, 1, 0.4}, {0, 0.5, 0.075}, {0, 0, 0},
  };
  for (const auto& [f, c, chance] : cases) EXPECT_NEAR(selfTalkChance(f, c), chance, 1e-9) << f << " " << c;
}

// Out together is the companions' answer, and they are not installed here: the test's answer stands in.
struct TogetherStandIn final : persona::CompanionsPort {
  explicit TogetherStandIn(std::function<bool(std::string_view, std::string_view)> answer)
      : answer(std::move(answer)) {}
  bool isTogether(std::string_view a, std::string_view b) override { return answer(a, b); }
  std::function<bool(std::string_view, std::string_view)> answer;
};

TEST_F(Ambient, AReactionGoesToThePlayerSomeoneKnownACompanionOrOneself) {
  world({person(a, 1, 0), person(b, 2, 0), person(c, 3, 0)});
  portOf<persona::CompanionsPort>().replace(std::make_shared<TogetherStandIn>(
      [&](std::string_view x, std::string_view y) { return (x == a && y == b) || (x == b && y == a); }));
  struct OutTogether : templates::CompanionsPort {
    std::string c, b;
    std::vector<std::string> companionsOf(const Snapshot&, std::string_view id) override {
      return id == c ? std::vector<std::string>{b} : std::vector<std::string>{};
    }
  };
  auto together = std::make_shared<OutTogether>();
  together->c = c;
  together->b = b;
  portOf<templates::CompanionsPort>().replace(together);
  const Ped& pa = *currentWorld()->ped(a);
  const Ped& pc = *currentWorld()->ped(c);
  struct Case {
    const Ped* reactor;
    std::string preferred, expected;
  } cases[] = {
      {&pa, "player", "player"},
      {&pa, b, b},  // out together: familiarity 1
      {&pa, c, "self"},
      {&pc, a, b},  // a stranger: the companion instead
      {&pc, "", b},
      {&pa, "", "self"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(reactTarget(*currentWorld(), k.preferred, *k.reactor), k.expected) << k.reactor->ID << " " << k.preferred;
}

TEST_F(Ambient, ReactorsAreTheHumansAroundTheSpeakerBestFirst) {
  world({person(a, 0, 0), person(b, 6, 0), person(c, 2, 0).set("z", 3).inVehicle(false),
         person(d, 3, 0).set("prot", true), person(e, 4, 0).dead(), person(entity(6), 5, 0).human(false),
         person(entity(7), 30, 0)});
  auto around = reactorsAround(*currentWorld(), {b}, 40, *currentWorld()->ped(a));
  std::vector<std::string> ids;
  for (const auto& p : around) ids.push_back(p.ID);
  // c stands on another floor (3 m up, 2 m away): last; the far one is past the nearby radius + 5.
  EXPECT_EQ(ids, (std::vector<std::string>{c}));
  around = reactorsAround(*currentWorld(), {}, 40, *currentWorld()->ped(a));
  ids.clear();
  for (const auto& p : around) ids.push_back(p.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{b, c}));
}

TEST_F(Ambient, AShoutedReplyIsHeardRememberedAndReactedToAtMostTwiceInTenSeconds) {
  server.addRule({{"api", "chat"}, {"match", "says to you"}, {"reply", "Back off, now!\nTONE: shouting"}});
  server.addRule({{"api", "chat"}, {"reply", "Whoa, easy.\nTONE: nervous"}});
  updateConfig([](Config& cfg) { cfg.SpeakerFollowUps = 0; });
  world({person(a, 2, 0), person(b, 4, 0), person(c, 5, 0), person(d, 6, 0)});
  auto events = events::subscribeEvents();
  playerSays(a, "Hey you.", "api");
  ASSERT_NE(nextSpokenLine(), nullptr);
  std::shared_ptr<const events::Event> shout;
  ASSERT_TRUE(waitUntil([&] {
    while (auto ev = events->tryPop())
      if ((*ev)->Type == "npc_shout") shout = *ev;
    return shout != nullptr;
  }));
  const std::string name = npcs::npcName(a);
  EXPECT_EQ(shout->Text, name + " shouted: \"Back off, now!\"");
  EXPECT_EQ((*shout->Data)["line"], "Back off, now!");
  EXPECT_EQ(shout->Originator, a);
  EXPECT_EQ(shout->Importance, 2);
  for (const auto& id : {b, c, d}) EXPECT_TRUE(remembers(id, "heard " + name + " shout: \"Back off, now!\"")) << id;
  // Two reactions, 0.7 s and 1.4 s after the shout.
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(program, testClock(), {700ms, 1400ms}));
  // They wait as jobs: a shared worker is not held while a reaction waits its turn.
  const auto jobs = corvane::test::jobsDueIn(program, testClock());
  for (Duration due : {Duration(700ms), Duration(1400ms)})
    EXPECT_NE(std::ranges::find(jobs, due), jobs.end()) << corvane::test::describeBackground(program, testClock());
  testClock().advance(700ms);
  ASSERT_TRUE(waitUntil([&] { return waitingOf("P3-reaction") == 1; }));
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(program, testClock(), {700ms}));
  testClock().advance(700ms);
  ASSERT_TRUE(waitUntil([&] { return waitingOf("P3-reaction") == 2; }));
  // The reaction's turn answers with the shout as its trigger (the queue folds both into one turn).
  auto turn = nextTurn();
  ASSERT_TRUE(turn.has_value());
  turn->run(std::make_shared<SpeechTurn>());
  EXPECT_FALSE(chatsWith("just SHOUTED 2 m from you").empty() && chatsWith("just SHOUTED 3 m from you").empty());

  // A second shout within 10 s: the event and the memories, but nobody reacts aloud.
  testClock().advance(5s);
  world({person(a, 2, 0), person(b, 4, 0), person(c, 5, 0), person(d, 6, 0)});
  shoutHeard(a, "", "I said back off!");
  EXPECT_TRUE(remembers(b, "I said back off!"));
  testClock().advance(3s);
  EXPECT_EQ(waitingOf("P3-reaction"), 0u);
  bool second = false;
  while (auto ev = events->tryPop()) second = second || (*ev)->Text.find("I said back off!") != std::string::npos;
  EXPECT_TRUE(second);
}

TEST_F(Ambient, NobodyReactsAloudWhenTheNearestBystanderFights) {
  world({person(a, 2, 0), person(b, 3, 0).combat(), person(c, 6, 0)});
  shoutHeard(a, "", "Hey!");
  EXPECT_TRUE(remembers(c, "heard"));
  testClock().advance(2s);
  EXPECT_EQ(waitingOf("P3-reaction"), 0u);
}

TEST_F(Ambient, MutteringIsOverheardByTheBystandersClose) {
  server.addRule({{"api", "chat"}, {"reply", "Where did I leave those keys.\nTONE: tired"}});
  world({person(a, 2, 0), person(b, 5, 0), person(c, 12, 0)});
  std::thread([&] { npcRespondT(a, "self", "(Mutter something.)", 1, nullptr); }).join();
  ASSERT_TRUE(waitUntil([&] { return remembers(b, "muttering to themselves: \"Where did I leave those keys.\""); }));
  EXPECT_FALSE(remembers(c, "muttering"));  // 10 m from the mutterer
}

// Every draw comes out 0: a chance is always taken, and a random wait is the shortest.
class LowestDraws final : public Random {
 public:
  std::uint64_t next() override { return 0; }
};

TEST_F(Ambient, AtWorkStaffSpeakFirstOnceThePlayerIsQuietAndALonePersonMutters) {
  LowestDraws lowest;
  setRandom(&lowest);
  // The clerk with a clipboard (the fixture's scenario 0xDEF) 3 m away; the lone man 10 m off, with nobody within 5 m of him.
  const std::vector<corvane::test::SnapPerson> people = {person(a, 3, 0).set("scnt", 0xDEF), person(b, -10, 0)};
  world(people);
  setPlayerLineAt();
  auto task = corvane::test::startWatchedTask(program, "runAmbient", runAmbient);
  // A second at a time, the game's timer moving on with it, once the ambient task sleeps on the clock.
  auto tick = [&](int seconds) {
    for (int i = 0; i < seconds; ++i) {
      ASSERT_TRUE(quiet(task));
      world(people);
      testClock().advance(1s);
    }
  };

  // The player just spoke: no staff approach yet, but the lone man mutters.
  tick(3);
  ASSERT_TRUE(waitUntil([&] { return waitingOf("P4-continuation") == 1; }));
  EXPECT_TRUE(waiting()[0].starts_with("P4-continuation: (You're on your own right now. Mutter something"))
      << waiting()[0];
  EXPECT_TRUE(feed("gm").empty());
  purgeTurns();

  // Quiet for more than 15 s: the clerk greets the player first, and the self talk waits its 45 s.
  tick(12);
  EXPECT_EQ(waiting().size(), 0u) << "15 s after the line is not more than 15 s";
  tick(3);
  ASSERT_TRUE(waitUntil([&] { return waitingOf("P3-reaction") == 1; }));
  EXPECT_TRUE(waiting()[0].starts_with("P3-reaction: (You're at work. Jason is right here, 3 m from you"))
      << waiting()[0];
  EXPECT_EQ(feed("gm"), (std::vector<std::string>{"Game Master: " + npcs::npcName(a) + " (at work) talks to Jason"}));
  purgeTurns();

  // Within 40 s of the approach nobody at work comes again, and the next self talk is 45 s off.
  tick(6);
  ASSERT_TRUE(quiet(task));
  EXPECT_EQ(waiting().size(), 0u);
  setRandom(&random);
}

// Whether the thread (by its kernel id) waits in the kernel for a lock now.
bool waitsOnALock(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long call = -1;
  return in >> call && call == SYS_futex;
}

// Looking for staff to approach the player reads people's roles, which reads their records: while the
// NPC store is busy, a line of the player is still noted at once.
TEST_F(Ambient, APlayersLineIsNotHeldUpByTheLookForStaff) {
  world({person(entity(61), 3, 0).set("scnt", 0xDEF)});
  std::promise<void> release;
  std::atomic<bool> holding{false};
  std::jthread store([&, done = release.get_future()] {
    std::lock_guard lock(npcs::storeMutex());
    holding = true;
    done.wait();
  });
  ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
  std::atomic<pid_t> looker{0};
  std::jthread look([&, snapshot = currentWorld()] {
    looker = static_cast<pid_t>(::syscall(SYS_gettid));
    (void)staffApproach(*snapshot);
  });
  // The look waits for the store, on its lock.
  ASSERT_TRUE(waitUntil([&] { return looker != 0 && waitsOnALock(looker); }));
  std::atomic<bool> noted{false};
  std::jthread line([&] {
    setPlayerLineAt();
    noted = true;
  });
  EXPECT_TRUE(waitUntil([&] { return noted.load(); }, 10s)) << "the player's line waited for the NPC store";
  release.set_value();
}

TEST_F(Ambient, TheWeatherGetsRemarksFromOneToThreePeople) {
  auto weather = corvane::test::startWatchedTask(program, "runWeatherReactions", runWeatherReactions);
  // Subscribed once it waits for its first event.
  ASSERT_TRUE(quiet(weather));
  std::vector<corvane::test::SnapPerson> people = {person(a, 2, 0), person(b, 3, 0).inVehicle(), person(c, 6, 0)};
  auto change = [&](std::string from, std::string to) {
    testClock().advance(46s);
    world(people);
    events::EventArgs args;
    args.Type = "weather_change";
    args.Data = Json{{"from", from}, {"to", to}};
    args.Importance = 1;
    events::emitEvent(std::move(args));
  };
  struct Case {
    std::string from, to;
    std::size_t speakers;
    std::string what;
  } cases[] = {{"Clear", "Rain", 2, "just started raining"},
               {"Clear", "Thunder", 3, "just started raining"},
               {"Clear", "Clouds", 2, "just got worse"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.to);
    purgeTurns();
    change(k.from, k.to);
    ASSERT_TRUE(waitUntil([&] { return waitingOf("P3-reaction") == 1; }));
    for (std::size_t j = 1; j < k.speakers; ++j) {
      // The weather task waits for its next event, and the next remark is due in 2 s.
      ASSERT_TRUE(corvane::test::waitForPiecesDueIn(program, testClock(), {2s}, {weather}));
      testClock().advance(2s);
      ASSERT_TRUE(waitUntil([&] { return waitingOf("P3-reaction") == j + 1; }));
    }
    testClock().advance(3s);
    EXPECT_EQ(waitingOf("P3-reaction"), k.speakers);
    for (const auto& w : waiting()) EXPECT_NE(w.find(k.what), std::string::npos) << w;
    // The one in the car sees it from inside: the sheltered text, and last among the outdoor people.
    if (k.speakers == 3) {
      EXPECT_NE(waiting().back().find("(Outside, the weather"), std::string::npos);
    }
  }
  // With the Game Master off nobody remarks on it.
  updateConfig([](Config& cfg) { cfg.GameMaster = false; });
  purgeTurns();
  change("Clear", "Rain");
  testClock().advance(5s);
  EXPECT_EQ(waitingOf("P3-reaction"), 0u);
}

}  // namespace
}  // namespace corvane::dialogue::test
