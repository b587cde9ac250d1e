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
  std::string Name;        // filled in by toneOf
  std::string Inworld;     // markup tag for the Inworld engine, or empty
  double Rate = 1;         // speaking speed factor
  double Stability = 0.5;  // voice stability, 0..1
  double Style = 0;        // style strength, 0..1
  int SapiRate = 0;        // added to a SAPI voice's rate
  std::string SapiPitch;   // SAPI pitch word, or empty
  std::string Direction;   // the delivery in words
  std::string Face;        // facial mood, a key of face_moods
};

// The 22 tones in table order, with their names.
std::span<const toneDef> toneTable();

// The tone a word names (a tone or an alias; its first word, or the whole text for a multi-word alias),
// or empty.
std::string normTone(std::string_view word);

// The row of the word's tone; else of default_tone, else of neutral. Always a valid row with its Name.
toneDef toneOf(std::string_view word);

// A blank as models write them: the ASCII ones, the no-break space and the other wide and zero-width
// spaces (a pattern).
inline constexpr std::string_view kMarkerBlank = R"((?:\s|[\x{A0}\x{2000}-\x{200B}\x{202F}\x{205F}\x{3000}\x{FEFF}]))";
// What may stand before a marker on its line (a pattern): blanks, a quotation's ">", a list's bullet or
// number ("- Tone: angry", "> TONE: angry", "2. Vibe: +1").
inline constexpr std::string_view kMarkerLead =
    R"((?:(?:\s|[\x{A0}\x{2000}-\x{200B}\x{202F}\x{205F}\x{3000}\x{FEFF}])|>|[-+\x{2022}\x{2023}\x{25AA}\x{25E6}]|\d{1,2}[.)])*)";
// A colon as models write them (a pattern): the ASCII one and the full-width ones.
inline constexpr std::string_view kMarkerColon = R"([:\x{FF1A}\x{FE55}\x{A789}])";

// The RE2 pattern of one whole marker line a model writes ("TONE: angry", "**Vibe:** +2"): lead (by
// default kMarkerLead), markdown emphasis (asterisks, underscores, backticks) right around the keyword,
// blanks, the separator, emphasis and blanks, the value, then blanks and emphasis to the line's end; any
// case. Every marker of a reply is read through this one shape, so emphasis and blanks are accepted
// alike for each. keyword, separator and value are patterns themselves.
std::string markerLinePattern(std::string_view keyword, std::string_view separator, std::string_view value,
                              std::string_view lead = kMarkerLead);

// (text, tone) with every tone marker removed: "TONE:" lines (the first names the tone), a line
// "Tone - angry", "Tone: angry" after the last sentence of a line, <tone>...</tone> tags, and a
// bracketed tone word at the start; tone empty when none names one.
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
