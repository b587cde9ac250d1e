/*
 * Takes queued lines one by one and carries each through waiting, checking, showing and sounding.
 * runSpeech hands a line to playLine, which waits for its audio, holds it while the game is busy,
 * and then either drops it, lets the game speak it, or plays it with subtitle, face and jaw. A
 * line without usable audio is timed by its text instead. On each path lineFinished is called and
 * both of the line's signals fire, since other tasks may be waiting on them. The jaw movement
 * comes from jawEnvelope, which turns loudness into digits.
 */
#include "program/speech/player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "program/base/background.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/speech/face.h"
#include "program/speech/gains.h"
#include "program/speech/playback.h"
#include "program/speech/speaker_state.h"
#include "program/speech/ui_port.h"
#include "program/speech/utterances.h"
#include "program/speech/visevoice.h"
#include "program/speech/voicefx.h"
#include "program/speech/voices_port.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kNarratorColour = 0x9fd8ffff;
// At the 40 ms frames used here this covers the first 64 s of a clip.
constexpr std::size_t kMaxJawFrames = 1600;

// A configured radius below 5 counts as unset and gives 16; 5 itself is kept.
double nearbyRadius(const Config& c) { return c.NearbyRadius < 5 ? 16.0 : c.NearbyRadius; }

double classFactor(std::string_view vol) {
  if (vol == "self") return 0.75;
  if (vol == "phone") return 0.9;
  if (vol == "shout") return 1.35;
  if (vol == "whisper") return 0.45;
  return 1.0;
}

// While check holds (and no manual work holds the game), waits in steps of 200 ms for at most limit.
template <class Check>
void holdWhile(Check check, Duration limit, std::stop_token stop) {
  // The limit is fixed on entry, so a check that keeps holding delays the line by about that long
  // and no more.
  SteadyTime end = clock().steadyNow() + limit;
  while (dashboardAudioHold() == 0 && check() && clock().steadyNow() < end)
    if (!clock().sleepFor(200ms, stop)) return;
}

// Fires started as well as done, so a task waiting for the line to begin is released although it
// never will.
void dropLine(const UtterancePtr& line) {
  lineFinished();
  line->started->fire();
  line->done->fire();
}

// Lines of nobody and of the narrator are always heard. Without a world snapshot the distance is
// not checked, but the speaker's state still is.
bool audible(const utterance& line, const Config& c) {
  if (line.id.empty() || line.narrator) return true;
  SnapshotPtr world = currentWorld();
  if (world) {
    const Ped* ped = world->ped(line.id);
    if (!ped) return false;
    const Player& p = world->PlayerState;
    double dx = ped->X - p.X, dy = ped->Y - p.Y, dz = ped->Z - p.Z;
    // The 6 beyond the radius lets a line go on when its speaker has drifted a little since it was
    // queued: with radius 16 the limit is 22.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > nearbyRadius(c) + 6) return false;
  }
  auto state = speakerState(line.id);
  // An unconscious person may still groan; a dead one is silent.
  return !state.dead && !(state.unconscious && !line.groan);
}

// Starts the face of a line beside the player; it ends when the line's stop source is signalled. The
// returned signal fires once the line's mood has been sent.
std::shared_ptr<OneShot> startFace(const utterance& line, std::vector<WordTime> words,
                                   const std::stop_source& lineStop) {
  auto moodSent = std::make_shared<OneShot>();
  // The face lasts as long as the line: a job, not a piece of the shared pool.
  const bool started = startJob("faceWhileSpeaking", [id = line.id, tone = line.tone, words = std::move(words),
                                                      token = lineStop.get_token(), source = lineStop,
                                                      moodSent](std::stop_token jobStop) mutable {
                         // Passes the job's stop on to the line's stop source, so the face has a
                         // single token to watch, whichever side ends it.
                         std::stop_callback forward(jobStop, [&source] { source.request_stop(); });
                         faceWhileSpeaking(id, tone, words, token, [&moodSent] { moodSent->fire(); });
                       }).has_value();
  // Otherwise the caller would wait its full second for a mood that never comes.
  if (!started) moodSent->fire();
  return moodSent;
}

void playLine(const UtterancePtr& line, std::stop_token stop) {
  if (!line->audio->waitFor(std::chrono::hours(1), stop)) return dropLine(line);
  holdWhile(
      [] {
        SnapshotPtr world = currentWorld();
        return world && world->PlayerState.Conv;
      },
      20s, stop);
  holdWhile([] { return gameState() != kPlaying; }, 600s, stop);
  // Settings and audibility are read after the waits, during which the speaker may have died or
  // gone out of range.
  ConfigRef c = C();
  if (!audible(*line, *c)) return dropLine(line);
  setGroanSpeaker(line->groan ? line->id : std::string());

  std::shared_ptr<const PCM> audio = line->audio->audio();
  // An empty clip is treated as no audio, so the line gets a length from its text rather than
  // ending at once.
  if (audio && audio->Data.empty()) audio.reset();
  // Whatever reached the queue, a line lasts no longer than its text allows.
  const std::string text = lineText(line->text);
  if (audio && !checkLineAudio(*audio, spokenPart(text))) audio.reset();
  auto D = std::chrono::duration_cast<std::chrono::milliseconds>(
      audio ? std::chrono::duration_cast<Duration>(std::chrono::duration<double>(audio->duration()))
            : untimedLength(text));
  bool person = !line->id.empty() && !line->narrator;

  // The game speaks this line itself. The voices are told to expect it before the command goes
  // out, and the program plays nothing, so the speech end is set an hour back and the player just
  // waits 3 s.
  if (!line->gameCtx.empty()) {
    portOf<VoicesPort>()->expectGameLine(line->id);
    sendCmd(cmd::sample(line->id, line->gameCtx));
    line->started->fire();
    setSpeechUntil(clock().now() - std::chrono::hours(1));
    clock().sleepFor(3s, stop);
    lineFinished();
    line->done->fire();
    return;
  }

  if (c->Subtitles) {
    portOf<UiPort>()->showSubtitle(line->id, line->name, text, line->narrator ? kNarratorColour : 0, line->vol);
    // Keeps the subtitle 800 ms beyond the line: a 2 s line stays for 2.8 s.
    portOf<UiPort>()->subtitleUntil(D + 800ms);
  }
  std::stop_source faceStop;
  if (!line->id.empty()) sendCmd(cmd::speak(line->id, true));
  line->started->fire();
  setSpeechUntil(clock().now() + D);
  if (audio) {
    // Effects give a new clip, as the line's own audio is shared and must not change. Subtitle and
    // speech times still use the length of the original.
    PCM sound = c->GameVoiceFx ? gameVoiceFXFor(*audio, line->id, line->vol) : *audio;
    if (!line->id.empty()) {
      auto moodSent = startFace(*line, c->Visemes ? sound.Words : std::vector<WordTime>{}, faceStop);
      if (c->BoneLipsync) {
        // The jaw follows the face's mood, which the face task sends at once.
        moodSent->waitFor(1s, stop);
        sendCmd(cmd::jaw(line->id, jawEnvelope(&sound, 40)));
      }
    }
    double level = classFactor(line->vol) * c->Volume * radioBoost(line->id, line->vol);
    // The narrator's volume replaces the whole product, general volume and class factor included;
    // at 0 the product stands.
    if (line->narrator && c->NarratorVolume > 0) level = c->NarratorVolume;
    // playVISE is tried only if the earlier conditions hold; when it returns false the program
    // plays the sound itself.
    bool inGame = person && line->vol != "phone" && viseVoiceOn() && playVISE(sound, line->id, line->vol, level, stop);
    if (!inGame) playPositional(sound, line->id, level, stop);
  } else {
    if (!line->id.empty()) startFace(*line, {}, faceStop);
    clock().sleepFor(D, stop);
  }
  // Playback may end before or after the estimate D, so the end is set again from the actual time.
  setSpeechUntil(clock().now());
  faceStop.request_stop();
  if (!line->id.empty()) {
    sendCmd(cmd::speak(line->id, false));
    if (c->BoneLipsync) sendCmd(cmd::jawOff(line->id));
  }
  // A short gap between lines, taken before lineFinished so that the line still counts as running.
  clock().sleepFor(250ms, stop);
  lineFinished();
  line->done->fire();
}

}  // namespace

// Measures the root mean square level of each frame, then scales the levels against a loud frame
// of the same clip, so quiet and loud recordings move the jaw alike.
std::string jawEnvelope(const PCM* pcm, int frameMs) {
  if (!pcm || pcm->Rate <= 0 || pcm->Data.empty()) return "";
  // 40 ms at 24000 Hz gives 960 samples. A result of 0 would keep the loop below from advancing,
  // hence the check.
  std::int64_t frame = static_cast<std::int64_t>(frameMs) * pcm->Rate / 1000;
  if (frame <= 0) return "";
  std::vector<double> levels;
  const auto& data = pcm->Data;
  for (std::size_t at = 0; at < data.size() && levels.size() < kMaxJawFrames; at += static_cast<std::size_t>(frame)) {
    std::size_t end = std::min(data.size(), at + static_cast<std::size_t>(frame));
    double sum = 0;
    for (std::size_t k = at; k < end; ++k) {
      double x = data[k] / 32768.0;
      sum += x * x;
    }
    levels.push_back(std::sqrt(sum / static_cast<double>(end - at)));
  }
  std::vector<double> sorted = levels;
  std::sort(sorted.begin(), sorted.end());
  // The 90th percentile, so one click does not flatten the rest: of 20 levels it takes index 18,
  // the second loudest.
  double reference = sorted[sorted.size() * 9 / 10];
  // Near silence would otherwise be scaled up into speech, or divided by zero.
  if (reference < 0.0001) return std::string(levels.size(), '0');
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(levels.size());
  for (double level : levels) {
    double r = level / reference;
    // The root lifts middling levels: r 0.25 gives 0.5 * 13.5 + 0.5 = 7.25, digit 7. At r 1 or
    // more it gives 14, 'e', and below 0.12 the jaw stays shut.
    int digit = r < 0.12 ? 0 : static_cast<int>(std::floor(std::min(1.0, std::sqrt(r)) * 0.9 * 15 + 0.5));
    out += kDigits[digit];
  }
  return out;
}

void logAudioOutput() {
  auto system = audioSystem();
  if (auto probe = system->openOutput(24000)) {
    logf("audio: playing through {}", system->name());
  } else if (noteOutputFailure(probe.error().message)) {
    logf("audio: no output device ({}): lines are shown and timed without sound", probe.error().message);
  }
}

void runSpeech(std::stop_token stop) {
  while (!stop.stop_requested()) {
    // Returns without a line when none came within the second, so the stop request is looked at
    // again.
    UtterancePtr line = takeNextLine(1s, stop);
    if (line) playLine(line, stop);
  }
}

}  // namespace corvane::speech
