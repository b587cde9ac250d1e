// A line of the game's own answered by someone standing by, through the installed program in real time:
// the plug-in stand-in reports a person's line while the game's sound, an espeak-ng sentence, plays into
// the game-audio stream; the whisper.cpp server stand-in writes the words down, and a person near the
// speaker is asked by the model test server to answer. What is read back is what the model was asked,
// the feed's line of the answer and the text the game was told to draw over the answerer's head. The
// chance a stranger takes comes from the injected random source.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "platform/posix/game_audio_stream.h"
#include "program/ai/calllog.h"
#include "program/areas.h"
#include "program/base/hub.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/startup.h"
#include "program/config/config.h"
#include "program/dialogue/dialogue_log.h"
#include "program/link/game_state.h"
#include "program/link/link_server.h"
#include "program/memory/relations.h"
#include "program/npcs/names.h"
#include "program/npcs/npcstore.h"
#include "program/persona/familiarity.h"
#include "program/speech/loopback.h"
#include "program/voices/harvest.h"
#include "tests/program/config/test_models.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/voices/game_sound.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::voices::test {
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;

constexpr std::int64_t kGamePid = 434343;
const std::string kSpeaker = standin::entityId(1, 1);
const std::string kStranger = standin::entityId(1, 2);
const std::string kOther = standin::entityId(1, 3);
constexpr std::string_view kAsideNote = " (said near you; answer or comment only if you'd naturally do so, briefly)";
const std::string kAnswer = "Two blocks down, past the lights.";

// The seeded source, but on the reactions task, once a draw is fixed, every number is that draw: the
// chances the reactions take are the case's, while whatever else the program draws stays varied (a
// constant would never end a draw repeated until it differs, a new phone number's for one).
class Draws final : public Random {
 public:
  std::uint64_t next() override {
    const std::uint64_t fixed = fixed_.load();
    return onReactions && fixed != 0 ? fixed : seeded_.next();
  }
  // From now on randomUnit() answers unit (in (0, 1)) on the reactions task.
  void fix(double unit) { fixed_ = static_cast<std::uint64_t>(unit * 0x1.0p53) << 11; }
  static inline thread_local bool onReactions = false;

 private:
  SeededRandom seeded_{3};
  std::atomic<std::uint64_t> fixed_{0};
};

struct Body {
  std::string id;
  double x = 0;
  bool male = true;
  bool prot = false;  // protected (a mission character)
};

// The plug-in stand-in on a thread of its own: streams the scene every 250 ms (the game runs, so the
// program counts it as playing), sends the lines queued for it and keeps the commands it receives.
class StreamingGame {
 public:
  StreamingGame(std::string pipe, std::vector<Body> people)
      : people_(std::move(people)),
        thread_([this, pipe = std::move(pipe)](std::stop_token stop) { play(pipe, stop); }) {}
  void send(std::string line) {
    std::lock_guard lock(mutex_);
    outgoing_.push_back(std::move(line));
  }
  std::vector<std::string> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  std::string failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
  }

 private:
  std::string snapshot(long long ms) const {
    corvane::test::SnapshotLine line;
    line.ms(ms)
        .gameTimer(ms)
        .focused()
        .player(
            corvane::test::SnapPlayer().id(standin::entityId(0, 1)).at(0, 0, 0).heading(0).hp(200).set("maxhp", 200))
        .camera(0, -2, 1.5)
        .people()
        .vehicles();
    for (const Body& p : people_)
      line.person(corvane::test::SnapPerson(p.id)
                      .at(p.x, 0, 0)
                      .heading(0)
                      .model(1885233650)
                      .male(p.male)
                      .human()
                      .hp(200)
                      .dead(false)
                      .relationship(0)
                      .set("prot", p.prot)
                      .set("los", true)
                      .set("sx", 0.5)
                      .set("sy", 0.4));
    return line.line();
  }
  void play(const std::string& pipe, std::stop_token stop) {
    std::ostringstream trace;
    standin::Player player(pipe, trace);
    auto step = [&](const std::string& line) {
      auto done = player.step(line);
      std::lock_guard lock(mutex_);
      const auto& all = player.commands();
      commands_.assign(all.begin(), all.end());
      if (!done) failures_ += done.error().message + "\n";
      return done.has_value();
    };
    if (!step("connect 30") || !step(fmt::format("hello pid={}", kGamePid))) return;
    long long ms = 1000;
    auto next = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
      std::deque<std::string> lines;
      {
        std::lock_guard lock(mutex_);
        lines.swap(outgoing_);
      }
      for (const auto& line : lines) step("send " + line);
      if (std::chrono::steady_clock::now() >= next) {
        step("send " + snapshot(ms += 250));
        next += 250ms;
      }
      step("wait 20");
    }
  }

  const std::vector<Body> people_;
  mutable std::mutex mutex_;  // guards outgoing_, commands_ and failures_
  std::deque<std::string> outgoing_;
  std::vector<std::string> commands_;
  std::string failures_;
  std::jthread thread_;
};

// How the one who did not answer stands to the speaker.
enum class Tie { Acquaintance, CloseFriend };

struct AnswerCase {
  const char* what;
  double draw;    // every random number the reactions task draws
  double otherX;  // where the other person stands (the speaker at x 3, the stranger 3.5 m from him at x 6.5)
  Tie otherTie;
  bool strangerAnswers;
  bool speakerProtected = false;  // then the answer is said to the player
};

// A stranger stays only when the draw is not above 0.35 × his chattiness (1 here: place chatter is off);
// the score is the distance lowered by 6 × familiarity (0.5 for an acquaintance, 1 for a close friend).
// Nobody stands within 3 m of another: people who stand together a while count as out together, and so
// as knowing each other.
const AnswerCase kCases[] = {
    {"a stranger nearer than an acquaintance who passes the chance answers", 0.30, 10, Tie::Acquaintance, true},
    {"a stranger above the chance stays quiet: the acquaintance farther away answers", 0.40, 10, Tie::Acquaintance,
     false},
    {"a close friend farther away is preferred over a nearer stranger who passes the chance", 0.30, 11,
     Tie::CloseFriend, false},
    {"the answer to a protected speaker is said to the player", 0.30, 10, Tie::Acquaintance, true, true},
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }

class GameLineAnswers : public ::testing::TestWithParam<AnswerCase> {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);
    setRandom(&draws);
    program.setFolder(folder.path());
    loadConfig(folder.path());
    ai::initCallLog(folder / "logs");
    whisper.start(folder.path());
    updateConfig([&](Config& c) {
      Provider stt;
      stt.ID = "whisper_standin";
      stt.Name = "Whisper stand-in";
      stt.BaseURL = fmt::format("http://127.0.0.1:{}/v1", whisper.port);
      c.Providers = {stt, corvane::test::chatProvider("local", "Local", models.url("/v1"), "sk-secret-0123456789")};
      c.Roles = {{"default", corvane::test::modelRole("local", "chat-model")}};
      c.STTProvider = "whisper_standin";
      c.STTLanguage = "en";
      c.TTSEngine = "off";
      c.PlayerName = "Jason";
      c.UseDecisions = false;
      c.SpeakerFollowUps = 0;
      c.Thoughts = false;
      c.AutoBios = false;
      c.QuickBios = false;
      c.PlaceChatter = false;
    });
    installAreas(program);
    pipe = corvane::test::uniquePipeName();
    program.startTask("gameLink", [name = pipe](std::stop_token stop) { runGameLink(stop, name); });
    for (std::string_view slot : {"runSpeech", "runTurns", "runAnswerExpiry", "runUI"})
      for (const auto& task : startupSteps().tasks.named(slot)) program.startTask(task.name, task.run);
    auto reactions = startupSteps().tasks.named("runGMReactions");
    ASSERT_EQ(reactions.size(), 1u);
    program.startTask(reactions[0].name, [run = reactions[0].run](std::stop_token stop) {
      Draws::onReactions = true;
      run(stop);
    });
  }
  void TearDown() override {
    sound.reset();
    game.reset();
    program.stop();
    setRandom(nullptr);
  }

  // The game with these people, named; the capture started once the game's process is known.
  void play(const std::vector<Body>& people, const std::vector<std::string>& names) {
    game = std::make_unique<StreamingGame>(pipe, people);
    ASSERT_TRUE(waitUntil([&] { return received("KEYS").size() == 1; }, 30s)) << game->failures();
    auto harvester = startupSteps().tasks.named("runHarvester");
    ASSERT_EQ(harvester.size(), 1u);
    program.startTask("runHarvester", harvester[0].run);
    ASSERT_TRUE(waitUntil([] { return speech::loopbackRunning(); }, 30s)) << harvestStatus().dump();
    ASSERT_TRUE(waitUntil(
        [&] {
          return std::all_of(people.begin(), people.end(),
                             [](const Body& p) { return !npcs::npcKeyFor(p.id).empty(); });
        },
        60s))
        << "the store never took the people in";
    // Records made for the people are named in the background: the names are set once that is done.
    ASSERT_TRUE(program.background().waitIdle(30s));
    for (std::size_t i = 0; i < people.size(); ++i) {
      const std::string& full = names[i];
      const auto blank = full.find(' ');
      npcs::setNameParts(people[i].id, full.substr(0, blank), "", full.substr(blank + 1));
    }
    ASSERT_TRUE(program.background().waitIdle(30s));
    ASSERT_TRUE(waitUntil([] { return gameState() == "playing"; }, 30s));
  }

  // The person says a line of the game's own, reported as the plug-in reports it; returns once its end
  // went out.
  void speak(const std::string& id, const std::string& voice, const std::string& text) {
    sound = std::make_unique<GameSound>(platform::posix::gameAudioFifo(kGamePid));
    std::atomic<bool> ended = false;
    sound->say(
        spokenSamples(folder.path(), voice, text),
        [&, id] { game->send(fmt::format(R"({{"t":"vspeech","id":"{}","h":0,"player":false}})", id)); },
        [&, id] {
          game->send(fmt::format(R"({{"t":"vspeechend","id":"{}"}})", id));
          ended = true;
        });
    ASSERT_TRUE(waitUntil([&] { return ended.load(); }, 30s));
  }

  std::vector<std::string> received(std::string_view word) const {
    std::vector<std::string> out;
    for (const auto& c : game->commands())
      if (c.starts_with(std::string(word) + "\t") || c == word) out.push_back(c);
    return out;
  }
  // The chat requests whose messages hold text, as one text each.
  std::vector<std::string> chatsWith(const std::string& text) const {
    std::vector<std::string> out;
    for (const auto& r : models.requests()) {
      if (r.api != "chat") continue;
      std::string all;
      for (const auto& m : r.json().value("messages", tools::Json::array()))
        if (m.contains("content") && m["content"].is_string()) all += m["content"].get<std::string>() + "\n";
      if (all.find(text) != std::string::npos) out.push_back(all);
    }
    return out;
  }
  std::vector<FeedItem> spokenLines() const {
    std::vector<FeedItem> out;
    for (const auto& item : feedSnapshot())
      if (item.Kind == "speech") out.push_back(item);
    return out;
  }

  Draws draws;
  corvane::test::TempFolder folder{"game-line-answers"};
  tools::ModelServer models{tools::Json::parse(
      fmt::format(R"({{"rules": [{{"api": "chat", "match": "said near you", "reply": "{}\nTONE: neutral"}},)"
                  R"({{"api": "chat", "reply": "Hm.\nTONE: neutral"}}]}})",
                  kAnswer))};
  Program program;
  DashboardHold hold;
  WhisperStandin whisper;
  std::string pipe;
  std::unique_ptr<StreamingGame> game;
  std::unique_ptr<GameSound> sound;
};

TEST_P(GameLineAnswers, SomeoneNearTheSpeakerAnswersTheGamesLine) {
  const AnswerCase& c = GetParam();
  play({{kSpeaker, 3, true, c.speakerProtected}, {kStranger, 6.5}, {kOther, c.otherX, false}},
       {"Marco Diaz", "Bo Tran", "Cara Ruiz"});
  // Cara and Marco know each other; Bo has never met him.
  const double friendAt = C()->FriendAt;
  if (c.otherTie == Tie::CloseFriend) ASSERT_TRUE(memory::bumpRelation(kOther, kSpeaker, "", 2 * friendAt, 60));
  else ASSERT_TRUE(memory::bumpRelation(kOther, kSpeaker, "", C()->AcquaintanceAt, 0));
  ASSERT_EQ(persona::familiarity(kOther, kSpeaker), c.otherTie == Tie::CloseFriend ? 1.0 : 0.5);
  ASSERT_EQ(persona::familiarity(kStranger, kSpeaker), 0.0);
  draws.fix(c.draw);

  speak(kSpeaker, "en+m3", "where is the nearest hospital");
  std::optional<dialogue::DLine> line;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto& l : dialogue::dialogueLog())
          if (l.Source == "vanilla") line = l;
        return line.has_value();
      },
      60s))
      << corvane::test::readFile(folder / "whisper.log");
  ASSERT_EQ(line->SpeakerID, kSpeaker);

  // The one picked is asked to answer Marco's words, as a line said near them.
  const std::string trigger = "Marco said: \"" + line->Text + "\"" + std::string(kAsideNote);
  ASSERT_TRUE(waitUntil([&] { return !chatsWith(trigger).empty(); }, 60s))
      << trigger << "\nnot in any of " << chatsWith("").size() << " chat requests";
  const std::string answerer = c.strangerAnswers ? kStranger : kOther;
  const std::string answererName = c.strangerAnswers ? "Bo" : "Cara";
  ASSERT_TRUE(waitUntil([&] { return !spokenLines().empty(); }, 60s));
  const auto spoken = spokenLines();
  ASSERT_EQ(spoken.size(), 1u);
  EXPECT_EQ(spoken[0].Who, answererName + " \u2192 " + (c.speakerProtected ? "Jason" : "Marco"));
  EXPECT_EQ(spoken[0].Text, kAnswer);
  EXPECT_EQ(chatsWith(trigger).size(), 1u);
  // Bo never counted as knowing Marco (at most they have met once now).
  EXPECT_LT(persona::familiarity(kStranger, kSpeaker), 0.5);
  // The game draws the answer over the answerer's head.
  EXPECT_TRUE(waitUntil(
      [&] {
        for (const auto& command : received("A"))
          if (command.starts_with("A\t" + answerer + "\t") && command.ends_with("\t" + kAnswer)) return true;
        return false;
      },
      30s))
      << [&] {
           std::string all;
           for (const auto& command : game->commands()) all += command + "\n";
           return all;
         }();
}

INSTANTIATE_TEST_SUITE_P(Cases, GameLineAnswers, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace corvane::voices::test
