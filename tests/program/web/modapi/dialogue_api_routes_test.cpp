// The mod API's dialogue routes, handler by handler (no sockets).
#include "program/web/modapi/dialogue_api_routes.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/audio_memory.h"
#include "program/ai/scene.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/base/startup.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/gamemaster.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/speech/install.h"
#include "program/speech/playback.h"
#include "program/speech/utterances.h"
#include "tests/program/speech/subtitle_catcher.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::web {
namespace {

class DialogueApiRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    program.setFolder(folder.path());
    loadConfig(folder.path());
    speech::install(program);
    dialogueApiRoutes(routes);
    speech::test::catchSubtitles(
        [this](const std::string& id, const std::string&, const std::string& text, std::uint32_t, const std::string&) {
          std::lock_guard lock(mutex);
          subtitles.push_back(id + ": " + text);
        });
    const std::string line = corvane::test::SnapshotLine()
                                 .ms(1)
                                 .gameTimer(1)
                                 .focused()
                                 .player(corvane::test::SnapPlayer().at(0, 0, 0))
                                 .person(corvane::test::SnapPerson(a).at(2, 0, 0).human().hp(150))
                                 .person(corvane::test::SnapPerson(b).at(4, 0, 0).human().hp(150))
                                 .line();
    ASSERT_TRUE(acceptSnapshot(parseJsonLine(line)));
  }
  void TearDown() override { program.stop(); }

  Reply call(std::string target, std::string body = {}) {
    auto request = Request::make("POST", target, std::move(body));
    Reply reply;
    routes.dispatch(request, reply);
    return reply;
  }

  Program program;
  test::TempFolder folder{"dialogue-api"};
  Routes routes;
  std::string a = std::string(31, 'A') + "1", b = std::string(31, 'A') + "2";
  std::mutex mutex;  // guards subtitles
  std::vector<std::string> subtitles;
};

TEST_F(DialogueApiRoutes, MissingFieldsAre400) {
  struct Case {
    std::string target, body, error;
  } cases[] = {
      {"/api/v1/dialogue", R"({"speaker":"x"})", "speaker and text are required"},
      {"/api/v1/dialogue", "not json", "speaker and text are required"},
      {"/api/v1/dialogue/respond", R"({"npc":"x"})", "npc and trigger are required"},
      {"/api/v1/dialogue/player", R"({"target":"x"})", "text is required"},
      {"/api/v1/narration", R"({"originator":"x"})", "content is required"},
      {"/api/v1/hotkeys/text-input", "{}", "text is required"},
  };
  auto stream = events::subscribeEvents();
  for (const auto& c : cases) {
    Reply reply = call(c.target, c.body);
    EXPECT_EQ(reply.status(), 400) << c.target;
    EXPECT_NE(reply.body().find(c.error), std::string::npos) << reply.body();
  }
  EXPECT_FALSE(stream->tryPop().has_value());  // nothing emitted, nothing queued
  EXPECT_TRUE(dialogue::turnsStatus()["waiting"].is_null());
}

TEST_F(DialogueApiRoutes, ALineIsLoggedRememberedAndSpokenOrShown) {
  struct Case {
    std::string listener;
    bool voiced;
    bool listenerRemembers;
  } cases[] = {{"player", true, false}, {"", false, false}};
  for (const auto& c : cases) {
    std::string body =
        fmt::format(R"({{"speaker":"{}","listener":"{}","text":"Hands off.","voiced":{}}})", a, c.listener, c.voiced);
    std::size_t queued = speech::speechWaiting();
    EXPECT_EQ(call("/api/v1/dialogue", body).status(), 200);
    EXPECT_EQ(speech::speechWaiting(), queued + (c.voiced ? 1 : 0));
  }
  EXPECT_EQ(subtitles, (std::vector<std::string>{a + ": Hands off."}));
  EXPECT_EQ(
      call("/api/v1/dialogue", fmt::format(R"({{"speaker":"{}","listener":"{}","text":"Move."}})", a, b)).status(),
      200);
  EXPECT_EQ(npcs::npcSnapshot(a).History.size(), 3u);
  ASSERT_EQ(npcs::npcSnapshot(b).History.size(), 1u);
  EXPECT_EQ(npcs::npcSnapshot(b).History[0].Text, "Move.");
  auto log = dialogue::dialogueLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].Source, "api");
}

// A mod that posts megabytes gets one line as long as any spoken line: the dialogue log, the memories of
// the people, the subtitle and the queued line all hold the cut text.
TEST_F(DialogueApiRoutes, ARunawayTextIsCutToOneSpokenLine) {
  std::string runaway;
  while (runaway.size() < (1u << 20)) runaway += "On and on. ";
  struct Case {
    bool voiced;
  } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.voiced);
    Json body = {{"speaker", a}, {"listener", b}, {"text", runaway}, {"voiced", c.voiced}};
    ASSERT_EQ(call("/api/v1/dialogue", body.dump()).status(), 200);
    auto log = dialogue::dialogueLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(codePoints(log.back().Text), speech::kMaxLineChars);
    EXPECT_TRUE(log.back().Text.starts_with("On and on. On"));
    EXPECT_EQ(npcs::npcSnapshot(a).History.back().Text, log.back().Text);
    EXPECT_EQ(npcs::npcSnapshot(b).History.back().Text, log.back().Text);
  }
  std::lock_guard lock(mutex);
  ASSERT_EQ(subtitles.size(), 1u);
  EXPECT_EQ(codePoints(subtitles[0]), (a + ": ").size() + speech::kMaxLineChars);
}

TEST_F(DialogueApiRoutes, RespondQueuesADirectedTurnForThePlayer) {
  EXPECT_EQ(
      call("/api/v1/dialogue/respond", fmt::format(R"({{"npc":"{}","trigger":"A car alarm goes off."}})", a)).status(),
      200);
  Json status = dialogue::turnsStatus();
  ASSERT_EQ(status["waiting"].size(), 1u);
  EXPECT_EQ(status["waiting"][0]["priority"], "P1-directed");
  EXPECT_EQ(status["waiting"][0]["text"], "A car alarm goes off.");
}

TEST_F(DialogueApiRoutes, Hotkeys) {
  // The Game Master's own task: a scene hotkey wakes it and it queues a scene turn at once.
  program.startTask("runGameMaster", [](std::stop_token stop) { dialogue::runGameMaster(stop); });
  auto scenes = [] {
    int n = 0;
    Json status = dialogue::turnsStatus();
    for (const auto& waiting : status["waiting"]) n += waiting["text"] == "Game Master scene";
    return n;
  };
  auto stream = events::subscribeEvents();
  Reply unknown = call("/api/v1/hotkeys/Ruruzuvad");
  EXPECT_EQ(unknown.status(), 404);
  EXPECT_NE(unknown.body().find("hotkeys: record-speech-pressed, record-speech-released, text-input, "
                                "toggle-game-master, continue-narration, game-master-scene, ruruzuvad"),
            std::string::npos)
      << unknown.body();
  bool before = C()->GameMaster;
  for (int scene = 1; scene <= 2; ++scene) {
    EXPECT_EQ(call("/api/v1/hotkeys/game-master-scene").status(), 200);
    EXPECT_TRUE(corvane::test::waitUntil([&] { return scenes() == scene; })) << dialogue::turnsStatus().dump();
  }
  EXPECT_EQ(call("/api/v1/hotkeys/toggle-game-master").status(), 200);
  EXPECT_EQ(C()->GameMaster, !before);
  EXPECT_EQ(call("/api/v1/hotkeys/toggle-game-master").status(), 200);
  EXPECT_EQ(C()->GameMaster, before);
  EXPECT_EQ(scenes(), 2);
  int hotkeyEvents = 0;
  while (auto e = stream->tryPop())
    if ((*e)->Type == "hotkey") ++hotkeyEvents;
  EXPECT_EQ(hotkeyEvents, 4);
}

// The push-to-talk hotkeys work the microphone as the game's key does: the press records until the
// release, and each is announced as a hotkey.
TEST_F(DialogueApiRoutes, PushToTalkHotkeysRecordFromTheMicrophone) {
  auto audio = std::make_shared<platform::MemoryAudio>([] { return clock().steadyNow().time_since_epoch(); });
  speech::setAudioSystem(audio);
  auto stream = events::subscribeEvents();
  EXPECT_EQ(call("/api/v1/hotkeys/record-speech-pressed").status(), 200);
  EXPECT_EQ(audio->inputsOpened(), 1);
  EXPECT_EQ(audio->inputsClosed(), 0) << "recording while held";
  EXPECT_EQ(call("/api/v1/hotkeys/record-speech-released").status(), 200);
  EXPECT_EQ(audio->inputsOpened(), 1);
  EXPECT_EQ(audio->inputsClosed(), 1) << "the release ends the recording";
  std::vector<std::string> pressed;
  while (auto e = stream->tryPop())
    if ((*e)->Type == "hotkey") pressed.push_back((*(*e)->Data)["name"].get<std::string>());
  EXPECT_EQ(pressed, (std::vector<std::string>{"record-speech-pressed", "record-speech-released"}));
}

// The vision hotkey asks the scene runner for a description now, without waiting for it.
TEST_F(DialogueApiRoutes, TheVisionHotkeyQueuesASceneDescription) {
  auto stream = events::subscribeEvents();
  Reply reply = call("/api/v1/hotkeys/ruruzuvad");
  EXPECT_EQ(reply.status(), 200);
  EXPECT_EQ(Json::parse(reply.body())["ok"], true);
  EXPECT_FALSE(ai::requestScene()) << "the hotkey's request is waiting";
  EXPECT_EQ(call("/api/v1/hotkeys/ruruzuvad").status(), 200) << "a second press is covered by the first";
  int hotkeyEvents = 0;
  while (auto e = stream->tryPop())
    if ((*e)->Type == "hotkey" && (*(*e)->Data)["name"] == "ruruzuvad") ++hotkeyEvents;
  EXPECT_EQ(hotkeyEvents, 2);
}

// The route answers before the narration runs; on its own task the narration is announced and the
// nearest person gets a directed turn to answer it.
TEST_F(DialogueApiRoutes, NarrationRunsInItsOwnTask) {
  auto stream = events::subscribeEvents();
  EXPECT_EQ(call("/api/v1/narration", R"({"content":"A storm rolls in."})").status(), 200);
  // The bystanders' reactions come seconds later at a lower priority: only the directed turns are read.
  auto directed = [] {
    std::vector<std::string> texts;
    const Json status = dialogue::turnsStatus();
    for (const auto& waiting : status["waiting"])
      if (waiting["priority"] == "P1-directed") texts.push_back(waiting["text"].get<std::string>());
    return texts;
  };
  EXPECT_TRUE(test::waitUntil([&] { return !directed().empty(); })) << dialogue::turnsStatus().dump();
  EXPECT_EQ(directed(), std::vector<std::string>{"A storm rolls in."});
  std::vector<std::string> narrated;
  while (auto e = stream->tryPop())
    if ((*e)->Type == "direct_narration") narrated.push_back((*e)->Text);
  EXPECT_EQ(narrated, std::vector<std::string>{"A storm rolls in."});
}

}  // namespace
}  // namespace corvane::web
