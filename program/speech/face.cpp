/*
 * Times FACE commands against a line's audio. faceWhileSpeaking sends the mood, reports it through
 * moodSent, then walks the words, waiting in sleepUntil before each later command. All waits are
 * measured from one start time, so delays do not add up.
 */
#include "program/speech/face.h"

#include <chrono>

#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/speech/tone.h"

namespace corvane::speech {
namespace {

std::chrono::nanoseconds secondsToNanos(double seconds) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
}

}  // namespace

void faceCmdQ(std::string_view pedId, std::string_view animation, bool lipSync) {
  if (pedId.empty() || animation.size() < 2 || animation.find('@', 1) == std::string_view::npos) return;
  sendCmd(cmd::face(pedId, animation, lipSync));
}

// A moment already past returns at once without being skipped, so a late cue is still sent unless
// stop was requested.
bool sleepUntil(SteadyTime start, std::stop_token stop, double seconds) {
  SteadyTime due = start + secondsToNanos(seconds);
  SteadyTime now = clock().steadyNow();
  if (due <= now) return !stop.stop_requested();
  return clock().sleepFor(due - now, stop);
}

void faceWhileSpeaking(std::string_view pedId, std::string_view tone, std::span<const WordTime> words,
                       std::stop_token stop, const std::function<void()>& moodSent) {
  // The destructor covers the early returns, so the caller's callback runs exactly once even when
  // faces are switched off.
  struct Once {
    const std::function<void()>& fn;
    bool done = false;
    void operator()() {
      if (!done && fn) fn();
      done = true;
    }
    ~Once() { (*this)(); }
  } sent{moodSent};
  // Held for the whole line, since talk below refers into this configuration.
  ConfigRef c = C();
  if (!c->FaceAnims || pedId.empty()) return;
  std::string mood;
  if (auto it = c->FaceMoods.find(toneOf(tone).Face); it != c->FaceMoods.end()) mood = it->second;
  if (!mood.empty()) faceCmdQ(pedId, mood, false);
  sent();
  const std::string& talk = c->FaceTalk;
  if (talk.empty()) return;
  bool lip = c->LipsyncGame;
  SteadyTime start = clock().steadyNow();
  if (!words.empty()) {
    double previousEnd = 0;
    // Far enough back that a first word at 0 s already passes the 2.2 s test.
    double lastTalk = -10;
    for (const auto& word : words) {
      double gap = word.Start - previousEnd;
      // previousEnd > 0 leaves out the silence before the first word, where the mood has just been
      // sent.
      if (gap > 0.45 && !mood.empty() && previousEnd > 0) {
        if (!sleepUntil(start, stop, previousEnd + 0.05)) return;
        faceCmdQ(pedId, mood, false);
      }
      if (gap > 0.3 || word.Start - lastTalk >= 2.2) {
        if (!sleepUntil(start, stop, word.Start)) return;
        faceCmdQ(pedId, talk, lip);
        lastTalk = word.Start;
      }
      previousEnd = word.End;
    }
    if (!mood.empty() && sleepUntil(start, stop, previousEnd + 0.05)) faceCmdQ(pedId, mood, false);
    return;
  }
  // Without words the length is unknown, so only stop ends this loop.
  for (double at = 0;; at += 2.5) {
    if (!sleepUntil(start, stop, at)) return;
    faceCmdQ(pedId, talk, lip);
  }
}

}  // namespace corvane::speech
