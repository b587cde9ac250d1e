// The speech player against the plug-in's end of the pipe: what each line sends, when, and which lines
// are never heard.
#include "tests/program/speech/speech_fixture.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "program/base/port.h"
#include "program/base/text.h"
#include "program/events/speech_port.h"
#include "program/npcs/npcstore.h"
#include "program/speech/utterances.h"
#include "program/speech/ui_port.h"
#include "program/speech/visevoice.h"
#include "program/speech/voices_port.h"
#include "tests/program/speech/subtitle_catcher.h"

namespace corvane::speech::test {
namespace {

// Joins the lines of the given commands with " | ", so that a failed expectation shows the whole
// exchange and not just the missing command.
std::string listOf(const std::vector<Received>& commands) {
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back(c.line);
  return fmt::format("{}", fmt::join(out, " | "));
}

// Returns the first command whose word is fields[0] and whose fields[2] equals second, as in "JAW,
// id, 0". The size check comes before fields[2] is read, so shorter commands are skipped;
// fields[0] is read unchecked, so each command needs at least one field. The pointer goes into the
// caller's vector: keep that vector in a variable before dereferencing it. Called on a temporary,
// the result is good only for a null check in the same expression.
const Received* find(const std::vector<Received>& commands, const std::string& word, const std::string& second) {
  for (const auto& c : commands)
    if (c.fields[0] == word && c.fields.size() > 2 && c.fields[2] == second) return &c;
  return nullptr;
}

// Turns a duration into fractional seconds, because EXPECT_NEAR compares doubles.
double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// With the engine off there is no audio to time the line by, so its length comes from the text
// alone: 40 characters at 65 ms are 2.6 s. The text is chosen to land just above the 2.5 s floor;
// a shorter one would measure the floor and prove nothing about the rate.
TEST(SpeechPlayer, WithSpeechOffALineIsShownAndTimedWithoutSound) {
  Game game([](Config& c) {
    c.TTSEngine = "off";
    c.BoneLipsync = true;
  });
  std::string id = entity(1);
  game.add({.id = id, .y = 4});
  game.snapshot();
  std::atomic<int> subtitles{0};
  // The catcher is installed before the tasks start, so the line's subtitle can't go by uncounted.
  catchSubtitles([&](const std::string&, const std::string&, const std::string&, std::uint32_t, const std::string&) {
    ++subtitles;
  });
  game.startTasks(false);
  // 40 characters: 2.6 s, more than the 2.5 s floor.
  auto line = sayTone(id, "Ana", "This line has exactly forty characters!!", "neutral", npcs::npcSnapshot(id));
  ASSERT_TRUE(game.runUntil([&] { return line->done->fired(); }, 10s));
  auto sent = game.speechOf(id);
  // SPEAK with 1 opens the line and SPEAK with 0 closes it. The time between the two is the line's
  // length as the plug-in's end sees it, which is what the timing checks in these tests measure.
  const Received* on = find(sent, "SPEAK", "1");
  const Received* off = find(sent, "SPEAK", "0");
  ASSERT_TRUE(on && off) << listOf(sent);
  EXPECT_NEAR(seconds(off->at - on->at), 2.6, 0.08);
  EXPECT_EQ(subtitles.load(), 1);
  // No envelope without audio, only the closing JAW.
  std::vector<std::string> jaws;
  for (const auto& c : sent)
    if (c.fields[0] == "JAW") jaws.push_back(c.line);
  EXPECT_EQ(jaws, (std::vector<std::string>{"JAW\t" + id + "\t0\t"}));
  EXPECT_TRUE(game.audio->playbacks().empty());
}

// A runaway text (a model that wrote ten thousand lines, a mod that posted megabytes) is cut where it
// enters the queue: its subtitle, its synthesis and its timing see the cut line, and the cut is logged once.
TEST(SpeechPlayer, ARunawayLineIsCutAndLastsNoLongerThanItsCutText) {
  // Three places must agree on the cut: the queued line's text, the subtitle, and the time between
  // the two SPEAK commands. Without the cut this line would hold the queue for over an hour.
  Game game([](Config& c) { c.TTSEngine = "off"; });
  SessionCapture log;
  std::string id = entity(30);
  game.add({.id = id, .y = 4});
  game.snapshot();
  std::mutex mutex;  // guards shown
  std::vector<std::string> shown;
  catchSubtitles(
      [&](const std::string&, const std::string&, const std::string& text, std::uint32_t, const std::string&) {
        std::lock_guard lock(mutex);
        shown.push_back(text);
      });
  game.startTasks(false);
  std::string runaway;
  for (int i = 0; i < 10000; ++i) runaway += "Line.\n";  // 60,000 characters: 65 minutes at 65 ms each
  auto line = sayTone(id, "Jo", runaway, "neutral", npcs::npcSnapshot(id));
  // Checked before the game runs on, so it is sayTone that has already cut the text by the time it
  // returns. The count is in code points, not bytes, because the closing ellipsis is one character
  // but several bytes in UTF-8.
  EXPECT_EQ(codePoints(line->text), kMaxLineChars);
  // 1,000 characters at 65 ms take 65 s, so 80 s leave room for the start and still fail a line
  // that is timed by more than its cut text.
  ASSERT_TRUE(game.runUntil([&] { return line->done->fired(); }, 80s, 100ms)) << "the line outlasts its cut text";
  auto sent = game.speechOf(id);
  const Received* on = find(sent, "SPEAK", "1");
  const Received* off = find(sent, "SPEAK", "0");
  ASSERT_TRUE(on && off) << listOf(sent);
  // The longest a line without audio lasts: 1,000 characters at 65 ms.
  EXPECT_NEAR(seconds(off->at - on->at), kSecondsPerChar * kMaxLineChars, 0.15);
  // With audio, the longest the cut line may last before its audio is refused as not being it.
  const double longestAudio = std::chrono::duration<double>(longestAudioFor(spokenPart(line->text))).count();
  // Prints the figures for whoever reads the test's output; nothing is checked here.
  std::printf("longest line: %.1f s without audio (held %.2f s), %.1f s of audio for %zu characters\n",
              kSecondsPerChar * kMaxLineChars, seconds(off->at - on->at), longestAudio, codePoints(line->text));
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(codePoints(shown[0]), kMaxLineChars);
    // The ellipsis counts towards the 1,000. That leaves 999 characters of text: 166 whole
    // "Line.\n" make 996, and the next three are "Lin".
    EXPECT_TRUE(shown[0].starts_with("Line.\nLine.") && shown[0].ends_with("\nLin\u2026"))
        << shown[0].substr(shown[0].size() - 20);
  }
  EXPECT_EQ(log.count("log", "speech: a line of 60000 characters is cut to its first 1000"), 1);
}

// Audio that cannot be its line (a header's absurd rate, far more seconds than the text could take) is
// refused as a synthesis error: the line is timed by its text and nothing plays. Audio that fits plays.
TEST(SpeechPlayer, AudioThatCannotBeItsLineIsRefusedAndTheLineTimedByItsText) {
  // Each case reaches the engine and is judged on the audio that comes back. The first two fail on
  // their rate, the second of them although its 400000 samples at 400000 Hz last just one second.
  // The third has an ordinary rate but 60 s of audio for 13 characters. The last, 2 s for a short
  // sentence, is accepted.
  Game game([](Config& c) { c.GameVoiceFx = false; });
  SessionCapture log;
  struct Case {
    std::string text;
    Json answer;
    bool plays;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"Say that again.", levelAnswer(1, 12000, 1000), false, "the voice's audio has a rate of 1 Hz"},
      {"Hold on a moment.", levelAnswer(400000, 400000, 1000), false, "the voice's audio has a rate of 400000 Hz"},
      {"Fine, thanks.", levelAnswer(24000, 24000 * 60, 1000), false,
       "the voice's audio lasts 60.0 s, longer than its line of 13"},
      {"Right behind you.", levelAnswer(22050, 22050 * 2, 1000), true, ""},
  };
  Json rules = Json::array();
  // Each answer is tied to its line's text rather than to the order of requests, since the
  // syntheses may reach the server in either order.
  for (const auto& c : cases) rules.push_back(forLine(c.answer, c.text));
  game.speakThroughServer(rules);
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ids.push_back(entity(40 + static_cast<int>(i)));
    game.add({.id = ids.back(), .y = 3});
  }
  game.snapshot();
  game.startTasks(false);
  std::vector<UtterancePtr> lines;
  for (std::size_t i = 0; i < cases.size(); ++i)
    lines.push_back(sayTone(ids[i], "Ki", cases[i].text, "neutral", npcs::npcSnapshot(ids[i])));
  // Waiting for the last line is enough because the lines are played in the order they were
  // queued. Three lines of 2.5 s and one of 2 s make 9.5 s, far below the limit; a line held for
  // its 60 s of audio would exceed it.
  ASSERT_TRUE(game.runUntil([&] { return lines.back()->done->fired(); }, 30s)) << "a line outlasted its text";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    auto sent = game.speechOf(ids[i]);
    const Received* on = find(sent, "SPEAK", "1");
    const Received* off = find(sent, "SPEAK", "0");
    ASSERT_TRUE(on && off) << listOf(sent);
    // The accepted line lasts as long as its audio, 44100 samples at 22050 Hz. The refused ones
    // are short enough to fall to the 2.5 s floor: "Hold on a moment." has 17 characters, which
    // would be only 1.1 s.
    EXPECT_NEAR(seconds(off->at - on->at), cases[i].plays ? 2.0 : 2.5, 0.1);
    if (!cases[i].plays) {
      EXPECT_EQ(log.count("log", "TTS: " + cases[i].error), 1);
    }
  }
  ASSERT_EQ(game.audio->playbacks().size(), 1u);
  // The rate identifies the one playback as the accepted case, the only one at 22050 Hz.
  EXPECT_EQ(game.audio->playbacks()[0].rate, 22050);
  EXPECT_EQ(game.synthesised().size(), cases.size());
}

// Nothing is left to say once the starred parts are taken out, so neither the engine nor the audio
// device is used. The line is still shown as spoken for the floor's 2.5 s, as its 21 characters
// would give only about 1.4 s.
TEST(SpeechPlayer, ALineOfRoleplayAloneIsNotSynthesisedAndLastsItsFloor) {
  Game game;
  game.speakThroughServer();
  std::string id = entity(2);
  game.add({.id = id, .y = 3});
  game.snapshot();
  game.startTasks(false);
  auto line = sayTone(id, "Bo", "*shrugs* *looks away*", "neutral", npcs::npcSnapshot(id));
  ASSERT_TRUE(game.runUntil([&] { return line->done->fired(); }, 10s));
  auto sent = game.speechOf(id);
  const Received* on = find(sent, "SPEAK", "1");
  const Received* off = find(sent, "SPEAK", "0");
  ASSERT_TRUE(on && off) << listOf(sent);
  EXPECT_NEAR(seconds(off->at - on->at), 2.5, 0.08);
  EXPECT_TRUE(game.synthesised().empty());
  EXPECT_TRUE(game.audio->playbacks().empty());
}

TEST(SpeechPlayer, ANarratorLineIsNeverAPersonsLine) {
  Game game([](Config& c) {
    c.NarratorVolume = 0.5;
    c.GameVoiceFx = false;
    c.NearbyRadius = 16;
    c.NarratorVoice = "fable";
    c.DefaultTone = "sad";
  });
  game.speakThroughServer({toneAnswer(0.5)});
  std::atomic<std::uint32_t> colour{0};
  catchSubtitles([&](const std::string&, const std::string&, const std::string&, std::uint32_t c, const std::string&) {
    colour = c;
  });
  // The player stands far outside the hearing limit that applies to people's lines, so a distance
  // check applied to the narrator would drop this line and fail the test.
  game.playerX = 500;  // nobody near: the narrator is heard anyway
  game.snapshot();
  game.startTasks(false);
  auto line = sayNarrator("Night falls over the harbour.");
  ASSERT_TRUE(game.runUntil([&] { return line->done->fired(); }, 10s));
  // The narrator has no body in the game, so no command may go to the plug-in, neither SPEAK nor
  // JAW. The line is heard through the program's own playback alone.
  EXPECT_TRUE(game.speech().empty()) << listOf(game.speech());
  EXPECT_EQ(colour.load(), 0x9fd8ffffu);
  auto played = game.audio->playbacks();
  ASSERT_EQ(played.size(), 1u);
  int peak = 0;
  for (auto s : played[0].frames) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_NEAR(peak, 4000, 40);  // the tone's 8000 at narrator_volume 0.5, both channels alike
  // Two interleaved samples, left and right, are played for each sample of the mono clip. An equal
  // count shows that the clip was played to its end.
  EXPECT_EQ(played[0].frames.size(), 2 * toneClip(0.5).Data.size());
  // Spoken by the narrator's voice with no tone of a person's: the default tone's delivery.
  auto asked = game.synthesisRequests();
  ASSERT_EQ(asked.size(), 1u);
  Json body = asked[0].json();
  EXPECT_EQ(body.value("input", ""), "Night falls over the harbour.");
  EXPECT_EQ(body.value("voice", ""), "fable");
  EXPECT_NE(body.value("instructions", "").find("sad, quiet, defeated"), std::string::npos) << body.dump();
}

// The tasks are never started, so nothing takes lines from the queue and its length can be checked
// exactly. Syntheses begin when a line is queued, without waiting for the player, and the held
// answers keep them from finishing before the checks.
TEST(SpeechPlayer, TheSixtyFifthWaitingLineIsDroppedAndNeverSynthesised) {
  Game game;
  game.speakThroughServer({held(toneAnswer(0.1))});
  std::string id = entity(3);
  game.add({.id = id, .y = 2});
  game.snapshot();
  std::vector<UtterancePtr> lines;
  for (int i = 1; i <= 65; ++i)
    lines.push_back(sayTone(id, "Cy", fmt::format("line number {}", i), "neutral", npcs::npcSnapshot(id)));
  EXPECT_EQ(speechWaiting(), 64u);
  // lines[64] is the 65th line, refused as it is queued. Both of its events fire at once, so a
  // caller waiting on either isn't left hanging. lines[63], the last one accepted, must still be
  // pending.
  EXPECT_TRUE(lines[64]->started->fired());
  EXPECT_TRUE(lines[64]->done->waitFor(0s));
  EXPECT_FALSE(lines[63]->done->fired());
  // The first lines' syntheses are under way, held by the engine.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !game.synthesised().empty(); }));
  game.releaseSynthesis();
  // Through the point the trigger responses use: drops the 64 waiting lines after their syntheses.
  portOf<events::SpeechPort>()->interruptSpeech();
  for (const auto& l : lines) EXPECT_TRUE(l->done->fired());
  EXPECT_FALSE(speechBusy());
  auto asked = game.synthesised();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "line number 65"), 0);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "line number 1"), 1);
}

// The limit is 16 + 6 = 22 m, and the two speakers end up 0.1 m either side of it. The walker is
// in range when the line is queued and out of range when its turn comes, so the distance has to be
// checked again at play time.
TEST(SpeechPlayer, ASpeakerBeyondTheRadiusPlusSixMetresIsNotHeard) {
  // nearby_radius 3 counts as 16: the limit is 22 m.
  Game game([](Config& c) { c.NearbyRadius = 3; });
  game.speakThroughServer({held(toneAnswer(0.3))});
  std::string near = entity(4), walker = entity(5);
  game.add({.id = near, .y = 21.9});
  game.add({.id = walker, .y = 10});
  game.snapshot();
  game.startTasks(false);
  auto first = sayTone(walker, "Di", "I'm heading off.", "neutral", npcs::npcSnapshot(walker));
  auto second = sayTone(near, "Ed", "I can still be heard.", "neutral", npcs::npcSnapshot(near));
  // The change is seen by the program only with the next snapshot, which must arrive before the
  // synthesis is released; otherwise the line could start while the walker still counts as near.
  game.person(walker)->y = 22.1;  // walks off while the line is synthesised
  game.snapshot();
  game.releaseSynthesis();
  ASSERT_TRUE(game.runUntil([&] { return second->done->fired(); }, 10s));
  EXPECT_TRUE(first->started->fired() && first->done->fired());
  EXPECT_TRUE(game.speechOf(walker).empty()) << listOf(game.speechOf(walker));
  EXPECT_NE(find(game.speechOf(near), "SPEAK", "1"), nullptr);
  EXPECT_EQ(game.audio->playbacks().size(), 1u);
  // Both were synthesised (two workers: in either order); the walker's line was dropped when its turn came.
  auto asked = game.synthesised();
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"I can still be heard.", "I'm heading off."}));
}

TEST(SpeechPlayer, TheDeadAreNotHeardAndTheUnconsciousOnlyGroan) {
  Game game;
  SessionCapture log;  // after the game: the session log belongs to the game's program
  game.speakThroughServer();
  std::string dead = entity(6), out = entity(7), dying = entity(8);
  game.add({.id = dead, .y = 3, .dead = true});
  game.add({.id = out, .y = 4, .down = true});
  game.add({.id = dying, .y = 5});
  game.snapshot();
  auto fromDead = sayTone(dead, "Fe", "You won't hear me.", "neutral", npcs::npcSnapshot(dead));
  auto fromOut = sayTone(out, "Gi", "Nor me.", "neutral", npcs::npcSnapshot(out));
  // The tasks haven't started yet, so it is sayTone itself that drops these two lines and fires
  // their events. The line of the dying one below passes this check and is caught by the later
  // one.
  EXPECT_TRUE(fromDead->done->fired() && fromOut->done->fired());
  EXPECT_EQ(speechWaiting(), 0u);
  EXPECT_TRUE(log.has("speech", "can't speak (dead or unconscious): line dropped"));
  // A speaker who dies while the line waits is dropped at play time.
  auto last = sayTone(dying, "Hu", "Something is wrong.", "neutral", npcs::npcSnapshot(dying));
  game.person(dying)->dead = true;
  game.snapshot();
  game.startTasks(false);
  ASSERT_TRUE(game.runUntil([&] { return last->done->fired(); }, 10s));
  // Checked over all speakers and before the groan: up to this point nobody has been made to
  // speak.
  EXPECT_TRUE(game.speech().empty()) << listOf(game.speech());
  // The groan pass makes the unconscious one heard.
  ASSERT_TRUE(game.runUntil([&] { return find(game.speechOf(out), "SPEAK", "0") != nullptr; }, 20s));
  EXPECT_NE(find(game.speechOf(out), "SPEAK", "1"), nullptr);
}

// No player is running, so the line is never taken and only the time limit can end the wait. The
// call blocks, so it runs on a task of its own while the test moves the game's time: still waiting
// at 59 s, back within the next 3 s.
TEST(SpeechPlayer, SayToneAndWaitGivesUpAfterSixtySeconds) {
  Game game;
  game.speakThroughServer({toneAnswer(0.2)});
  std::string id = entity(9);
  game.add({.id = id, .y = 3});
  game.snapshot();
  std::atomic<bool> returned{false};
  auto waiter = game.beside([&] {
    sayToneAndWait(id, "Io", "Take your time.", "neutral", npcs::npcSnapshot(id));
    returned = true;
  });
  game.run(59s, 500ms);
  EXPECT_FALSE(returned.load());
  EXPECT_TRUE(game.runUntil([&] { return returned.load(); }, 3s, 100ms));
  // Empties the queue, as no player was started to take the line.
  interruptSpeech();
}

// Voices that have the game say every line as a greeting, and keep whose line the game was asked for.
class GreetingVoices final : public VoicesPort {
 public:
  std::string gameLineFor(const std::string&, const std::string&) override { return "GENERIC_HI"; }
  // Keeps only the latest id. The player's task calls this while the test may read it through
  // expected(), hence the lock in both.
  void expectGameLine(const std::string& id) override {
    std::lock_guard lock(mutex_);
    expected_ = id;
  }
  std::string expected() const {
    std::lock_guard lock(mutex_);
    return expected_;
  }

 private:
  mutable std::mutex mutex_;  // guards expected_
  std::string expected_;
};

// A line the game can say itself is handed over as a single SAMPLE command, with no synthesis, no
// playback and no SPEAK or JAW around it. The program has no audio to time it by and holds the
// line for 3 s from started to done.
TEST(SpeechPlayer, AGameLineIsAskedForInsteadOfSpeech) {
  Game game;
  game.speakThroughServer();
  auto voices = std::make_shared<GreetingVoices>();
  portOf<VoicesPort>().replace(voices);
  std::string id = entity(10);
  game.add({.id = id, .y = 3});
  game.snapshot();
  game.startTasks(false);
  auto line = sayTone(id, "Jo", "Hi.", "neutral", npcs::npcSnapshot(id));
  ASSERT_TRUE(game.runUntil([&] { return line->started->fired(); }, 5s));
  Duration startedAt = game.elapsed();
  ASSERT_TRUE(game.runUntil([&] { return line->done->fired(); }, 5s));
  EXPECT_NEAR(seconds(game.elapsed() - startedAt), 3.0, 0.1);
  auto sent = game.speechOf(id);
  ASSERT_EQ(sent.size(), 1u) << listOf(sent);
  EXPECT_EQ(sent[0].line, "SAMPLE\t" + id + "\tGENERIC_HI");
  EXPECT_EQ(voices->expected(), id);
  // The handed-over line leaves speechUntil far in the past, so it doesn't count as speech the
  // program itself is making.
  EXPECT_LT(speechUntil(), clock().now() - std::chrono::minutes(50));
  EXPECT_TRUE(game.audio->playbacks().empty());
  EXPECT_TRUE(game.synthesised().empty());
}

TEST(SpeechPlayer, InGamePlaybackWritesTheClipAndSendsVplay) {
  Game game([](Config& c) { c.GameVoiceFx = false; });
  game.speakThroughServer({toneAnswer(0.3, 22050)});
  // The game-UI script says it plays sounds in the world.
  struct ScriptPlays final : UiPort {
    bool scriptPlaysSounds() override { return true; }
  };
  portOf<UiPort>().replace(std::make_shared<ScriptPlays>());
  std::string id = entity(11);
  game.add({.id = id, .y = 3});
  game.snapshot();
  game.startTasks(false);
  auto line = sayToneV(id, "Ka", "Over here!", "shouting", npcs::npcSnapshot(id), "shout");
  ASSERT_TRUE(game.runUntil([&] { return line->done->fired(); }, 10s));
  auto sent = game.speechOf(id);
  std::optional<Received> vplay;
  for (const auto& c : game.speech())
    if (c.fields[0] == "VPLAY") vplay = c;
  ASSERT_TRUE(vplay) << listOf(game.speech());
  // slot 1, file v1.wav, shout distances, 1.35 x volume 1.3.
  EXPECT_EQ(vplay->line, "VPLAY\t1\t" + id + "\tcorvane_voice/v1.wav\t4.0\t70.0\t1.76");
  auto clip = corvane::test::readFile(uiScriptsDir() / "corvane_voice" / "v1.wav");
  auto pcm = parseWAV(clip);
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->Rate, 22050);
  // The samples in the file are the engine's own, unscaled: the loudness travels in the command's
  // level. Scaling the file as well would apply it twice.
  EXPECT_EQ(pcm->Data, toneClip(0.3, 22050).Data);
  EXPECT_TRUE(game.audio->playbacks().empty());
  // The speaker is still marked as talking at the start and end of the line, although the sound
  // itself comes from the game.
  EXPECT_NE(find(sent, "SPEAK", "1"), nullptr);
  EXPECT_NE(find(sent, "SPEAK", "0"), nullptr);
}

TEST(InGameClips, FilesAndSlotsTurnAndTheLevelIsCapped) {
  Game game;
  std::string id = entity(12);
  game.add({.id = id, .y = 3});
  game.snapshot();
  PCM empty;
  empty.Rate = 24000;
  // Calls playVISE directly, without queue or player. The clips hold no samples, as only the
  // numbering and the level matter here; the rate is set all the same. The last call asks for a
  // level of 5.2 to reach the cap.
  for (int i = 1; i <= 17; ++i) ASSERT_TRUE(playVISE(empty, id, "", i == 17 ? 5.2 : 1.0));
  game.run(100ms);
  std::vector<Received> vplays;
  for (const auto& c : game.speech())
    if (c.fields[0] == "VPLAY") vplays.push_back(c);
  ASSERT_EQ(vplays.size(), 17u);
  EXPECT_EQ(vplays[0].fields[1], "1");
  // Slots go round in fours and files in sixteens, so a slot is taken again long before the file
  // it last played is overwritten.
  EXPECT_EQ(vplays[4].fields[1], "1");                   // the 5th takes the slot of the 1st
  EXPECT_EQ(vplays[16].fields[3], vplays[0].fields[3]);  // the 17th the file of the 1st
  EXPECT_EQ(vplays[16].fields[6], "4.00");
  EXPECT_EQ(vplays[0].fields[4] + " " + vplays[0].fields[5], "2.0 40.0");
}

TEST(InGameClips, AnUnwritableScriptsFolderFallsBackToTheProgramsOwnPlayback) {
  Game game;
  // The scripts folder's place is taken by a file.
  std::filesystem::create_directories(uiScriptsDir().parent_path());
  corvane::test::writeFile(uiScriptsDir(), "not a folder");
  // The false return tells the caller to play the clip itself. No command may have been sent by
  // then, or the game would be asked for a file that was never written.
  EXPECT_FALSE(playVISE(toneClip(0.1), entity(13), "", 1.0));
  game.run(60ms);
  EXPECT_TRUE(game.speech().empty());
  std::filesystem::remove(uiScriptsDir());
}

// The clip lasts a full second, so the first line is still playing when the interrupt comes. The
// waiting line's done fires within the call, with no game time passing.
TEST(SpeechPlayer, InterruptDropsWaitingLinesAndTheLineNowPlayingGoesOn) {
  Game game([](Config& c) { c.GameVoiceFx = false; });
  game.speakThroughServer({toneAnswer(1.0)});
  std::string id = entity(14);
  game.add({.id = id, .y = 3});
  game.snapshot();
  game.startTasks(false);
  auto playing = sayTone(id, "Lu", "First.", "neutral", npcs::npcSnapshot(id));
  auto waiting = sayTone(id, "Lu", "Second.", "neutral", npcs::npcSnapshot(id));
  ASSERT_TRUE(game.runUntil([&] { return playing->started->fired(); }, 5s));
  interruptSpeech();
  EXPECT_TRUE(waiting->done->fired());
  EXPECT_FALSE(playing->done->fired());
  ASSERT_TRUE(game.runUntil([&] { return playing->done->fired(); }, 5s));
  EXPECT_EQ(game.audio->playbacks().size(), 1u);
  EXPECT_FALSE(speechBusy());
}

// The conversation never ends here, so only the cap can let the line go. It starts at about 20 s
// instead of waiting for good.
TEST(SpeechPlayer, LinesWaitForAGameConversationAtMostTwentySeconds) {
  Game game([](Config& c) { c.TTSEngine = "off"; });
  std::string id = entity(15);
  game.add({.id = id, .y = 3});
  game.playerConv = true;
  game.snapshot();
  game.startTasks(false);
  auto line = sayTone(id, "Mo", "Excuse me.", "neutral", npcs::npcSnapshot(id));
  ASSERT_TRUE(game.runUntil([&] { return line->started->fired(); }, 30s, 100ms));
  EXPECT_NEAR(seconds(game.elapsed()), 20.0, 0.5);
}

// One character stands for each 40 ms frame, so one second gives 25. The 70 s clip would need 1750
// frames and is cut at 1600, the first 64 s.
TEST(JawEnvelope, LevelsPerFrame) {
  PCM silence = toneClip(1.0, 24000, 0);
  EXPECT_EQ(jawEnvelope(&silence, 40), std::string(25, '0'));
  PCM steady;
  steady.Rate = 8000;
  steady.Data.assign(8000, 12000);
  EXPECT_EQ(jawEnvelope(&steady, 40), std::string(25, 'e'));
  PCM longClip = toneClip(70.0, 16000, 3000);
  EXPECT_EQ(jawEnvelope(&longClip, 40).size(), 1600u);
  // A quiet start under 12 % of the reference is closed; a clip of 41 ms has a short last frame.
  PCM mixed;
  mixed.Rate = 1000;
  mixed.Data.assign(40, 100);
  mixed.Data.insert(mixed.Data.end(), 41, 10000);
  // At 1000 Hz a frame has 40 samples, and the 81 samples split into 40, 40 and 1. The first
  // frame, at 100 against 10000, is about 1 % and closed; the single leftover sample still gets a
  // frame of its own.
  EXPECT_EQ(jawEnvelope(&mixed, 40), "0ee");
  EXPECT_EQ(jawEnvelope(nullptr, 40), "");
  PCM noRate;
  noRate.Data = {1, 2, 3};
  // Without a rate no frame length can be worked out, so the result is empty, as it is for a
  // missing clip.
  EXPECT_EQ(jawEnvelope(&noRate, 40), "");
}

// The tone is matched without regard to case. The second argument takes precedence over it: a
// shout with it set is "self", not "shout". Tones other than shouting and whispering, such as
// "angry", give the empty class.
TEST(VolumeClass, ByToneAndAddressee) {
  EXPECT_EQ(volumeOf("Shouting", false), "shout");
  EXPECT_EQ(volumeOf("shouting", true), "self");
  EXPECT_EQ(volumeOf("WHISPERING", false), "whisper");
  EXPECT_EQ(volumeOf("angry", false), "");
}

// Text between a pair of stars is removed together with the extra spaces it leaves. A star without
// a partner is dropped alone and the words around it stay, so a stray one can't swallow the rest
// of the line. An empty result is what keeps a line from being synthesised.
TEST(SpokenPart, RoleplayIsNotSpoken) {
  EXPECT_EQ(spokenPart("*sighs* Fine.  *walks off*  Later."), "Fine. Later.");
  EXPECT_EQ(spokenPart("Two * stars"), "Two stars");
  EXPECT_EQ(spokenPart("*only acting*"), "");
}

}  // namespace
}  // namespace corvane::speech::test
