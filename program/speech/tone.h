#pragma once
// Tones: the 22 ways a line is delivered, their aliases, the tone marker a model writes with its reply,
// and the SAPI voice spec a tone changes. The tables are fixed at start and read without locks.
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::speech {

// One tone's parameters.
struct toneDef {
  std::string Name;       // filled in by toneOf
  std::string Inworld;    // markup tag for the Inworld engine, or empty
  double Rate = 1;        // speaking speed factor
  double Stability = 0.5; // voice stability, 0..1
  double Style = 0;       // style strength, 0..1
  int SapiRate = 0;       // added to a SAPI voice's rate
  std::string SapiPitch;  // SAPI pitch word, or empty
  std::string Direction;  // the delivery in words
  std::string Face;       // facial mood, a key of face_moods
};

// The 22 tones in table order, with their names.
std::span<const toneDef> toneTable();

// The tone a word names (a tone or an alias; its first word, or the whole text for a multi-word alias),
// or empty.
std::string normTone(std::string_view word);

// The row of the word's tone; else of default_tone, else of neutral. Always a valid row with its Name.
toneDef toneOf(std::string_view word);

// The RE2 pattern of one whole marker line a model writes ("TONE: angry", "**Vibe:** +2"): lead (blanks
// by default), markdown emphasis (asterisks, underscores, backticks) right around the keyword, blanks,
// the separator, emphasis and blanks, the value, then blanks and emphasis to the line's end; any case.
// Every marker of a reply is read through this one shape, so emphasis is accepted alike for each.
// keyword, separator and value are patterns themselves.
std::string markerLinePattern(std::string_view keyword, std::string_view separator, std::string_view value,
                              std::string_view lead = R"(\s*)");

// (text, tone) with a "TONE:" line or a bracketed tone word at the start removed; tone empty when none.
std::pair<std::string, std::string> splitToneRaw(std::string_view reply);
// (text, tone) with a leading "Word:" or a lone trailing tone word removed.
std::pair<std::string, std::string> stripToneWords(std::string_view text);
// Both of the above: the text without tone markers and the tone (the marker line's first).
std::pair<std::string, std::string> splitTone(std::string_view reply);

// A SAPI voice spec: "name" or "name@rate=N,pitch=word".
struct VoiceSpec {
  std::string voice;
  int rate = 0;
  std::string pitch = "medium";
};
VoiceSpec parseVoiceSpecAny(std::string_view spec);
// The voice string with the tone's rate added (kept to -10..10) and its pitch when the voice's own is medium.
std::string sapiToneSpec(std::string_view spec, const toneDef& tone);

}  // namespace corvane::speech
