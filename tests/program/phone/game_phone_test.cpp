// Texting and meeting in the simulated game with the real plug-in: the installed phone (and every area
// below it) serves the plug-in's pipe, on the injected clock and random source, against the model test
// server. The game's own answers come from the plug-in: a person out of sight but still in the game, a
// person gone for good, the player walking to the meeting point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "platform/pipe.h"
#include "program/base/hub.h"
#include "program/base/random.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/gamedata/data.h"
#include "program/link/game_state.h"
#include "program/link/link_server.h"
#include "program/link/snapshot.h"
#include "program/memory/relations.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/phone/group_replies.h"
#include "program/phone/groups.h"
#include "program/phone/install.h"
#include "program/phone/meetings.h"
#include "program/phone/store.h"
#include "program/phone/texting.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/program/config/test_models.h"
#include "tests/support/game_scene.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"
#include "tools/simhost/scenario.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;

using corvane::test::testClock;

std::string idText(const link::EntityId& id) { return fmt::format("{:016x}{:016x}", id.first, id.second); }

class GamePhone : public ::testing::Test {
 protected:
  void SetUp() override {
    scene.installProgram(phone::install);
    Place pier;
    pier.X = 300, pier.Y = 200, pier.Z = 30, pier.Name = "Vice Pier";
    addPlaces({pier});
    events.emplace(events::subscribeEvents());
    scene.serveLink();
    scene.startGame();
    scenario("no-people\nperson 105 202 30\n");
    ASSERT_TRUE(playUntil([] {
      auto world = currentWorld();
      return isConnected() && world && !world->Peds.empty();
    }));
    dee = makeContact(idText(host->world().people[0].id));
  }
  void TearDown() override {
    settle();
    scene.stopGame();
    events.reset();
    scene.stopProgram();
  }

  void scenario(const std::string& steps) {
    auto result = simhost::runScenario(*host, steps);
    for (const auto& e : result.errors) ADD_FAILURE() << e;
  }
  // The game runs for ms (its frames, its snapshots every 250 ms) and the program's clock with it.
  void play(std::chrono::milliseconds ms) {
    for (auto done = 0ms; done < ms; done += 16ms) {
      host->runFrame();
      testClock().advance(16ms);
    }
  }
  bool playUntil(const std::function<bool()>& done) {
    return waitUntil([&] {
      play(250ms);
      return done();
    });
  }
  // Plays on until the snapshot has the player at that x.
  bool playerAt(double x) {
    return playUntil([x] { return std::abs(currentWorld()->PlayerState.X - x) < 1; });
  }
  void settle() {
    auto& pool = program.background();
    EXPECT_TRUE(playUntil([&] { return pool.running() == 0 && pool.queued() == 0; }));
  }
  // One pass of the meetings task on its own thread while the game runs its frames (the plug-in answers
  // the program's questions from them).
  void pass() {
    std::atomic<bool> done{false};
    std::jthread task([&] {
      runMeetingsOnce();
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] {
      host->runFrame();
      return done.load();
    }));
  }
  std::string makeContact(const std::string& id, const std::string& name = "Dee") {
    EXPECT_TRUE(waitUntil([&] { return npcs::personaOrNPC(id).has_value(); }));
    auto cvid = npcs::persistNPC(id, "test");
    EXPECT_TRUE(cvid);
    const std::string key = npcs::npcKeyFor(id);
    EXPECT_TRUE(playUntil([&] { return npcs::npcSnapshot(key).Bio.has_value(); }));
    settle();
    npcs::withNPC(key, [&](npcs::NPC& npc) {
      npc.Name = npc.First = name;
      npc.Middle.clear();
      npc.Last.clear();
      npc.KeepFirst = true;
    });
    memory::setContact(key);
    return key;
  }
  std::vector<tools::Json> phonePrompts() const {
    std::vector<tools::Json> out;
    for (const auto& r : server.requests())
      if (r.api == "chat" && r.body.find("texting Jason on your phone") != std::string::npos) out.push_back(r.json());
    return out;
  }
  bool sawEvent(std::string_view type) {
    while (auto e = (*events)->tryPop()) types.push_back((*e)->Type);
    return std::find(types.begin(), types.end(), type) != types.end();
  }
  std::string stateOf(std::int64_t id) {
    for (const auto& m : meetings())
      if (m.ID == id) return m.State;
    return {};
  }
  std::string noteOf(std::int64_t id) {
    for (const auto& m : meetings())
      if (m.ID == id) return m.Note;
    return {};
  }

  corvane::test::GameScene scene{"phone-game", 5};
  Program& program = scene.program;
  tools::ModelServer& server = scene.server;
  std::unique_ptr<simhost::SimHost>& host = scene.host;
  std::optional<events::EventStream> events;
  std::vector<std::string> types;
  std::string dee;
};

TEST_F(GamePhone, ATextTo200MetresAwayIsAnsweredAndTheMeetingHappens) {
  server.setScript(
      {{"rules",
        {{{"api", "chat"},
          {"match", "texting Jason on your phone"},
          {"delay_ms", 300},
          {"reply", "Sure, the pier. Heading there now. *grins*\nACTION: MeetPlayer PARAMS: {\"place\": \"Vice "
                    "Pier\", \"time\": \"now\"}"}}}}});
  // Far off: out of the snapshot, still in the game. The contact is kept by the plug-in, and kept people
  // stay in the snapshot within 300 m.
  scenario("move 1 560 200 30\n");
  ASSERT_TRUE(playUntil([] { return currentWorld()->Peds.empty(); }));
  ASSERT_TRUE(playerTexts("Dee", "meet me at the pier?", "phone"));
  ASSERT_TRUE(playUntil([&] { return isTyping(dee); }));
  EXPECT_TRUE(contacts().front().Typing);
  ASSERT_TRUE(waitUntil([&] { return !phonePrompts().empty(); }));
  std::string prompt = phonePrompts().front()["messages"][0]["content"];
  EXPECT_NE(prompt.find("You are somewhere in Vice City, not near Jason"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("] Jason: meet me at the pier?"), std::string::npos);
  EXPECT_NE(prompt.find("- MeetPlayer: Agree (or offer) to meet the player somewhere."), std::string::npos);
  ASSERT_TRUE(playUntil([&] { return thread(dee).size() == 2; }));
  ASSERT_TRUE(waitUntil([&] { return !isTyping(dee); })) << "the mark goes once the reply is stored";
  EXPECT_EQ(thread(dee).back().Text, "Sure, the pier. Heading there now. *grins*");
  EXPECT_EQ(thread(dee).back().Action, "MeetPlayer: Vice Pier (time: now)");

  auto m = pendingMeeting(dee);
  ASSERT_TRUE(m);
  pass();
  EXPECT_EQ(stateOf(m->ID), "pending") << "the player is 200 m from the point: the person is left alone";
  scenario("player-walk 240 200 30\n");  // 60 m from the point; the person, 320 m off, is still out of the snapshot
  ASSERT_TRUE(playerAt(240));
  pass();
  EXPECT_EQ(stateOf(m->ID), "waiting") << "the game said the person exists: moved to the point";
  EXPECT_EQ(noteOf(m->ID), "moved to the meeting point");
  scenario("player-walk 285 200 30\n");
  ASSERT_TRUE(playUntil([] { return !currentWorld()->Peds.empty(); }));
  pass();
  EXPECT_EQ(stateOf(m->ID), "met");
  EXPECT_TRUE(sawEvent("meeting_started"));
  EXPECT_TRUE(sawEvent("meeting_planned"));
}

// A phone is answered later when it cannot be answered now: a text sent while the game is paused waits,
// without asking the model, and the answer comes once the game plays again.
TEST_F(GamePhone, ATextSentWhileTheGameIsPausedIsAnsweredOncePlayResumes) {
  server.setScript(
      {{"rules", {{{"api", "chat"}, {"match", "texting Jason on your phone"}, {"reply", "back now, what's up?"}}}}});
  scenario("move 1 560 200 30\n");
  ASSERT_TRUE(playUntil([] { return currentWorld()->Peds.empty(); }));
  scene.hold.reset();  // nobody works in the dashboard: the game's state decides
  scenario("freeze 1\n");
  ASSERT_TRUE(playUntil([] { return gameState() == kPaused; }));
  ASSERT_TRUE(playerTexts("Dee", "are you up?", "phone"));
  auto fed = [](std::string_view line) {
    for (const auto& item : feedSnapshot())
      if (item.Text.starts_with(line)) return true;
    return false;
  };
  const std::string held = "Dee will answer your text once the game plays again";
  ASSERT_TRUE(playUntil([&] { return fed(held) || fed("Text reply failed: "); }));
  EXPECT_TRUE(fed(held));
  EXPECT_FALSE(fed("Text reply failed: "));
  EXPECT_TRUE(phonePrompts().empty());
  EXPECT_EQ(thread(dee).size(), 1u);

  scenario("freeze 0\n");
  ASSERT_TRUE(playUntil([&] { return thread(dee).size() == 2; }));
  EXPECT_EQ(thread(dee).back().From, "npc");
  EXPECT_EQ(thread(dee).back().Text, "back now, what's up?");
}

TEST_F(GamePhone, BesideThePlayerTheTextIsAnsweredAloud) {
  scenario("move 1 108 200 30\n");  // 8 m away
  play(500ms);
  ASSERT_TRUE(playerTexts("Dee", "turn around", "phone"));
  std::optional<dialogue::speakReq> turn;
  ASSERT_TRUE(playUntil([&] { return (turn = dialogue::nextTurn()).has_value(); }));
  EXPECT_EQ(turn->prio, 1);
  EXPECT_EQ(turn->key, "text-in-person");
  settle();
  EXPECT_EQ(thread(dee).size(), 1u);
  EXPECT_TRUE(phonePrompts().empty());
}

TEST_F(GamePhone, SomeoneGoneFromTheGameIsAskedForAgain) {
  auto m = scheduleMeeting("Vice Pier", *personByKey(dee));
  ASSERT_TRUE(m);
  scenario("drop 1\nplayer-walk 240 200 30\n");
  ASSERT_TRUE(playerAt(240));
  ASSERT_TRUE(playUntil([] { return currentWorld()->Peds.empty(); }));
  settle();
  pass();
  // The plug-in answers that the entity is gone; the record keeps the model the snapshots named, so the
  // person is asked for again: the plug-in's spawn queue brings the person back at the meeting point.
  ASSERT_NE(npcs::npcSnapshot(dee).ModelKey.find_first_not_of('0'), std::string::npos);
  EXPECT_EQ(stateOf(m->ID), "waiting");
  EXPECT_EQ(noteOf(m->ID), "respawned at the meeting point");
}

// A group whose members are away from the player starts talking on its own: the chatter task, on the
// program's clock, has one of them open with a subject of their own and others answer, each message in
// the group's thread, no two in a row from one person, and the time of the chatter kept in the store.
TEST_F(GamePhone, AGroupWhoseMembersAreAwayChattersOnItsOwn) {
  const std::vector<std::string> follows = {"Only if Dee drives", "Count me in", "Bring the cooler"};
  tools::Json rules = tools::Json::array();
  rules.push_back({{"api", "chat"},
                   {"match", "Nobody has written for a while: start something about [a-z]"},
                   {"reply", "Beach tomorrow, anyone?"}});
  for (const auto& text : follows)
    rules.push_back({{"api", "chat"}, {"match", "in the group chat"}, {"times", 1}, {"reply", text}});
  rules.push_back({{"api", "chat"}, {"reply", "NOTHING"}});
  server.setScript({{"rules", rules}});
  updateConfig([](Config& c) {
    c.GroupChatter = true;
    c.GroupChatterMin = 3;
  });
  scenario("person 110 205 30\n");
  ASSERT_TRUE(playUntil([] { return currentWorld()->Peds.size() == 2; }));
  const std::string rico = makeContact(idText(host->world().people[1].id), "Rico");
  auto group = createGroup("beach", {dee, rico});
  ASSERT_TRUE(group) << group.error().message;
  scenario("move 1 560 200 30\nmove 2 560 210 30\n");
  ASSERT_TRUE(playUntil([] { return currentWorld()->Peds.empty(); }));

  std::jthread chatter([](std::stop_token stop) { runGroupChatter(stop); });
  const std::string key = groupThreadKey(*group);
  auto written = [&] {
    std::vector<PhoneMsg> out;
    for (auto& m : thread(key))
      if (m.From == "npc") out.push_back(std::move(m));
    return out;
  };
  // A chatter starts at most once a minute, with a chance: up to an hour of the game's time.
  ASSERT_TRUE(waitUntil(
      [&] {
        play(5s);
        return !written().empty();
      },
      300s))
      << "no chatter in the game's hour";
  // The follow-ups come 5 to 15 s apart; a minute later the chatter is over.
  play(90s);
  chatter.request_stop();
  chatter.join();

  const std::vector<PhoneMsg> messages = written();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front().Text, "Beach tomorrow, anyone?");
  EXPECT_LE(messages.size(), 4u);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_TRUE(messages[i].Who == dee || messages[i].Who == rico) << messages[i].Who;
    if (i > 0) {
      EXPECT_NE(messages[i].Who, messages[i - 1].Who) << "message " << i << " follows its own writer";
    }
  }
  {
    auto& store = phoneStore();
    std::lock_guard lock(store.mutex);
    EXPECT_FALSE(store.data.LastGroupChatter.isZero());
  }
  int openers = 0;
  for (const auto& r : server.requests())
    openers +=
        r.api == "chat" && r.body.find("Nobody has written for a while: start something about ") != std::string::npos;
  EXPECT_EQ(openers, 1) << "one chatter within three minutes";
}

}  // namespace
}  // namespace corvane::phone
