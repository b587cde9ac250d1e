#pragma once
// The speaking face: the facial mood of a line's tone and the talking animation timed to its words, sent
// to the plug-in as FACE commands while the line plays.
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"

namespace corvane::speech {

// One spoken word of a synthesised line (seconds from the start of its audio).
struct WordTime {
  std::string Text;
  double Start = 0;
  double End = 0;
  std::vector<std::string> Visemes;

  static constexpr auto jsonFields() {
    return std::tuple{field("text", &WordTime::Text), field("Start", &WordTime::Start), field("End", &WordTime::End),
                      field("visemes", &WordTime::Visemes, Omit::Empty)};
  }
  bool operator==(const WordTime&) const = default;
};

// Sends one FACE command: the animation "clip@dictionary" split at its first "@" (at its last when it
// begins with one), each half hashed. Nothing for an empty id or an animation without "@" after its
// first character. Any task.
void faceCmdQ(std::string_view pedId, std::string_view animation, bool lipSync);

// Runs for the length of one line on a task of its own: the tone's mood at once, the talking animation
// at the word starts (or every 2.5 s without words), the mood again in pauses and after the last word.
// Returns early, sending nothing more, once stop is requested. moodSent, when given, runs once the mood
// has gone out (or at once when there is none), so that the caller's next command follows the face.
void faceWhileSpeaking(std::string_view pedId, std::string_view tone, std::span<const WordTime> words,
                       std::stop_token stop, const std::function<void()>& moodSent = {});

// True once start + seconds has come (at once when it is not in the future); false when stop came first.
bool sleepUntil(SteadyTime start, std::stop_token stop, double seconds);

}  // namespace corvane::speech
