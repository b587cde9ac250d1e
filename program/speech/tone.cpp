/*
 * Turns the loose words a model writes about delivery into one of a fixed set of tones, and takes
 * those words out of the text to be spoken. splitTone is the full path: splitToneRaw removes
 * explicit markers, then stripToneWords removes a bare tone word at either end of what is left.
 * Both look words up through normTone, which gives an empty string for a word it doesn't know.
 * toneOf turns a word into a whole row of parameters, and sapiToneSpec merges such a row into a
 * voice spec. The patterns are function-local statics, compiled on first use and shared by later
 * calls.
 */
#include "program/speech/tone.h"

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/config/config.h"

namespace corvane::speech {
namespace {

// name, Inworld, Rate, Stability, Style, SapiRate, SapiPitch, Direction, Face
const std::array<toneDef, 22> kTones = {{
    {"neutral", "", 1.0, 0.55, 0.1, 0, "", "flat, matter-of-fact, unimpressed, not cheerful", "neutral"},
    {"bored", "", 0.93, 0.65, 0.05, -2, "low", "bored, flat, monotone, can't be bothered", "tired"},
    {"tired", "[sigh]", 0.9, 0.6, 0.1, -2, "low", "worn out, sighing, low energy", "tired"},
    {"annoyed", "[angry]", 1.05, 0.4, 0.35, 1, "", "irritated, clipped, impatient", "angry"},
    {"angry", "[angry]", 1.1, 0.3, 0.6, 2, "high", "angry, loud, aggressive", "angry"},
    {"shouting", "[angry]", 1.12, 0.25, 0.75, 3, "x-high", "yelling, furious, at full volume", "angry"},
    {"threatening", "[angry]", 0.92, 0.45, 0.5, -1, "low", "low, cold, menacing, slow and quiet", "angry"},
    {"suspicious", "", 0.96, 0.5, 0.3, -1, "", "suspicious, guarded, wary", "neutral"},
    {"sarcastic", "", 1.0, 0.4, 0.45, 0, "", "dry, sarcastic, mocking", "neutral"},
    {"amused", "[laughing]", 1.03, 0.4, 0.4, 0, "", "amused, chuckling, smirking", "happy"},
    {"happy", "[happy]", 1.05, 0.4, 0.4, 1, "high", "genuinely pleased", "happy"},
    {"excited", "[happy]", 1.12, 0.3, 0.65, 2, "high", "hyped, excited, fast", "happy"},
    {"flirty", "[whispering]", 0.95, 0.4, 0.5, -1, "", "flirty, teasing, low and smooth", "flirty"},
    {"nervous", "[fearful]", 1.08, 0.3, 0.45, 2, "", "nervous, shaky, stammering", "scared"},
    {"scared", "[fearful]", 1.15, 0.25, 0.7, 3, "high", "terrified, panicked, breathless", "scared"},
    {"sad", "[sad]", 0.9, 0.5, 0.45, -2, "low", "sad, quiet, defeated", "sad"},
    {"disgusted", "[disgusted]", 1.0, 0.4, 0.5, 0, "", "disgusted, repulsed", "angry"},
    {"surprised", "[surprised]", 1.08, 0.35, 0.5, 1, "high", "caught off guard, surprised", "neutral"},
    {"whispering", "[whispering]", 0.92, 0.55, 0.3, -2, "low", "whispering, hushed", "neutral"},
    {"drunk", "", 0.88, 0.25, 0.6, -3, "", "drunk, slurring, loose", "drunk"},
    {"confident", "", 1.0, 0.5, 0.35, 0, "low", "cocky, confident, laid back", "neutral"},
    {"pleading", "[sad]", 1.05, 0.3, 0.6, 1, "high", "begging, desperate", "scared"},
}};

// A synonym and the tone it stands for. Lookups compare lower-cased text byte for byte, so both
// must be written in lower case.
struct Alias {
  std::string_view word, tone;
};
// Each target must be a Name in kTones: toneOf dereferences the row of the name it gets, so a
// target without a row would end in a null dereference.
const Alias kAliases[] = {
    {"irritated", "annoyed"},  {"impatient", "annoyed"},
    {"grumpy", "annoyed"},     {"frustrated", "annoyed"},
    {"rude", "annoyed"},       {"dismissive", "bored"},
    {"indifferent", "bored"},  {"furious", "angry"},
    {"mad", "angry"},          {"hostile", "angry"},
    {"aggressive", "angry"},   {"yelling", "shouting"},
    {"screaming", "scared"},   {"afraid", "scared"},
    {"terrified", "scared"},   {"panicked", "scared"},
    {"fearful", "scared"},     {"menacing", "threatening"},
    {"cold", "threatening"},   {"intimidating", "threatening"},
    {"guarded", "suspicious"}, {"wary", "suspicious"},
    {"mocking", "sarcastic"},  {"dry", "sarcastic"},
    {"teasing", "flirty"},     {"seductive", "flirty"},
    {"laughing", "amused"},    {"playful", "amused"},
    {"cheerful", "happy"},     {"friendly", "happy"},
    {"warm", "happy"},         {"hyped", "excited"},
    {"anxious", "nervous"},    {"upset", "sad"},
    {"depressed", "sad"},      {"calm", "neutral"},
    {"flat", "neutral"},       {"casual", "neutral"},
    {"exhausted", "tired"},    {"sleepy", "tired"},
    {"shocked", "surprised"},  {"hushed", "whispering"},
    {"quiet", "whispering"},   {"cocky", "confident"},
    {"smug", "confident"},     {"begging", "pleading"},
    {"desperate", "pleading"}, {"tipsy", "drunk"},
    {"high", "drunk"},         {"grossed out", "disgusted"},
};

// Exact, case-sensitive search; null for an unknown or empty name.
const toneDef* rowOf(std::string_view name) {
  for (const auto& t : kTones)
    if (t.Name == name) return &t;
  return nullptr;
}

std::string_view aliasOf(std::string_view word) {
  for (const auto& a : kAliases)
    if (a.word == word) return a.tone;
  return {};
}

std::string_view trimChars(std::string_view text, std::string_view set) {
  while (!text.empty() && set.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && set.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

// A tone's own name is tried before the aliases. The result points into the constant tables, so it
// outlives the argument.
std::string_view toneIn(std::string_view word) {
  if (rowOf(word)) return rowOf(word)->Name;
  return aliasOf(word);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Leading blanks, colons and dashes (em, en, hyphen) of what follows a tone word.
std::string_view skipMarkers(std::string_view text) {
  // Each pass takes one marker off the front, so a mixed run such as " : - " goes completely. On
  // empty text the tests fail and the loop ends.
  for (;;) {
    if (!text.empty() && (isBlank(text.front()) || text.front() == ':' || text.front() == '-')) {
      text.remove_prefix(1);
    } else if (text.starts_with("\u2014") || text.starts_with("\u2013")) {
      // Both dashes are three bytes long in UTF-8; removing fewer would leave half a character at
      // the front.
      text.remove_prefix(3);
    } else {
      return text;
    }
  }
}

}  // namespace

std::span<const toneDef> toneTable() { return kTones; }

std::string markerLinePattern(std::string_view keyword, std::string_view separator, std::string_view value,
                              std::string_view lead) {
  // Emphasis is accepted on both sides of the separator because models close it in either place:
  // in "**Tone**: angry" the second pair follows the keyword, in "**Tone:** angry" it follows the
  // colon.
  constexpr std::string_view emphasis = "[*_`]*";
  const std::string blanks = std::string(kMarkerBlank) + "*";
  // The flag leads the whole pattern, so it covers the caller's parts too: a value written as [a-z
  // ] also accepts "Angry".
  std::string out = "(?i)";
  out.append(lead).append(emphasis).append("(?:").append(keyword).append(")").append(emphasis);
  out.append(blanks).append("(?:").append(separator).append(")").append(blanks).append(emphasis).append(blanks);
  out.append(value).append(blanks).append(emphasis).append(blanks);
  return out;
}

// Trims blanks, then marks, then the blanks inside the marks, so "[ Angry ]" becomes "angry"
// before the lookup.
std::string normTone(std::string_view word) {
  constexpr std::string_view marks = "[]().,!*\"'";
  std::string text = lowerAscii(trimSpace(trimChars(trimSpace(word), marks)));
  // Only a text of several words is tried whole: "grossed out" gives "disgusted", while its first
  // word alone would give nothing. A single word goes on to toneIn, which looks at the tone names
  // first.
  if (auto whole = aliasOf(text); !whole.empty() && text.find(' ') != std::string::npos) return std::string(whole);
  std::string_view first = text;
  if (auto end = first.find_first_of(" \t\n\r"); end != std::string_view::npos) first = first.substr(0, end);
  // "angry, and more": the first word counts without the marks after it.
  return std::string(toneIn(trimChars(first, marks)));
}

// Falls back in two steps, so an unknown word and an unknown configured default still end at
// "neutral". That row must stay in kTones for the dereference below to hold.
toneDef toneOf(std::string_view word) {
  std::string name = normTone(word);
  if (name.empty()) {
    name = normTone(C()->DefaultTone);
    if (name.empty()) name = "neutral";
  }
  return *rowOf(name);
}

// Works in three stages: tags anywhere in the text, then marker lines one by one, then a bracketed
// word at the start if the first two found nothing. The returned tone can be empty although a
// marker was removed.
std::pair<std::string, std::string> splitToneRaw(std::string_view reply) {
  // The value: a tone word of 2-30 letters and blanks in optional brackets, perhaps with more words
  // after a comma ("angry, clipped"), which normTone leaves aside.
  static const std::string value = R"(\[?([a-z ]{2,30}(?:[,;][^\]\n]*)?)\]?)";
  // With a colon or equals sign the line counts whatever its words are: "Tone: gloomy" is removed
  // and gives an empty tone.
  static const Regex toneLine(markerLinePattern("tone", std::string(kMarkerColon) + "|=", value));
  // A dash is also a line's ordinary punctuation ("Tone-deaf"): such a line counts only with a tone word.
  static const Regex dashLine(markerLinePattern("tone", R"(-|\x{2013}|\x{2014})", value));
  // After a line's last sentence, and only with a tone word: "Back off. Tone: angry".
  static const Regex trailing("(?i)^(.*[.!?\u2026\"'*)\\]])" + std::string(kMarkerBlank) + "+[*_`]*tone[*_`]*" +
                              std::string(kMarkerBlank) + "*(?:" + std::string(kMarkerColon) + "|=)" +
                              std::string(kMarkerBlank) + "*[*_`]*\\[?([A-Za-z]{2,20})\\]?[*_`.!]*" +
                              std::string(kMarkerBlank) + "*$");
  // The tag's content is limited to 40 characters without angle brackets, so a match can't run
  // across a second tag.
  static const Regex tag("(?i)<tone>" + std::string(kMarkerBlank) + "*([^<>]{0,40}?)" + std::string(kMarkerBlank) +
                         "*</tone>");
  static const Regex bracketed(R"(\s*[\[(]([a-zA-Z ]{3,20})[\])]\s*)");
  std::string tone;
  bool named = false;  // the first marker line names the tone, even an unknown one
  // Keeps the first tone named. An unknown word on a marker line still closes the choice, with an
  // empty tone; an unknown word in a tag leaves it open for later markers.
  auto take = [&](std::string_view word, bool line) {
    if (named) return;
    std::string t = normTone(word);
    if (line || !t.empty()) tone = std::move(t), named = true;
  };
  // Tags are never speech, wherever they stand.
  bool tagged = false;
  // Tags are read before the lines, so a tag with a known tone wins over a "Tone:" line even when
  // it stands below it. The blank put in its place keeps the words on both sides apart.
  std::string text = tag.replaceAll(reply, [&](const RegexMatch& m) {
    take(m.view(1), false);
    tagged = true;
    return std::string(" ");
  });
  std::string kept;
  bool removed = false;
  std::size_t start = 0;
  // The bound is inclusive so that the empty piece after a final newline is visited as well. The
  // last piece sets start to size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string_view line = std::string_view(text).substr(start, end - start);
    std::string_view bare = line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
    if (auto m = toneLine.fullMatch(bare)) {
      take(m->view(1), true);
      removed = true;
    } else if (auto d = dashLine.fullMatch(bare); d && !normTone(d->view(1)).empty()) {
      take(d->view(1), true);
      removed = true;
    } else if (auto t = trailing.fullMatch(bare); t && !normTone(t->view(2)).empty()) {
      take(t->view(2), true);
      // Group 1 is the line up to the end of its last sentence: "Back off. Tone: angry" keeps
      // "Back off.".
      kept.append(t->view(1));
      if (!last) kept += '\n';
      removed = true;
    } else {
      // The untouched line is kept, not the shortened view, so a carriage return survives on lines
      // without a marker.
      kept.append(line);
      if (!last) kept += '\n';
    }
    start = end + 1;
  }
  if (tagged) {
    // A tag in the middle of a sentence leaves its blanks behind.
    std::string folded;
    // Folds runs of spaces only; newlines stay, so the line structure is kept.
    for (char c : kept)
      if (!(c == ' ' && !folded.empty() && folded.back() == ' ')) folded += c;
    kept = std::move(folded);
  }
  // After a removal the result is returned even without a tone, and a bracketed word at the start
  // then stays in the text.
  if (removed || tagged) return {std::string(trimSpace(kept)), tone};
  if (auto m = bracketed.prefixMatch(reply)) {
    // Brackets count only around a known tone: "[angry] Get out" gives "Get out" and "angry",
    // while "[door slams] Hey" comes back unchanged.
    if (std::string word = normTone(m->view(1)); !word.empty())
      return {std::string(trimSpace(reply.substr(m->length()))), word};
  }
  return {std::string(reply), ""};
}

// Tries the start first and the end only if the start gave no tone, so at most one word is removed
// per call.
std::pair<std::string, std::string> stripToneWords(std::string_view text) {
  // A hyphen needs a blank after it, so "Cold-blooded" isn't taken for the tone word "cold".
  static const Regex leading(R"(\s*([A-Za-z]+)\s*(?::|\x{2014}|\x{2013}|-\s|\*))");
  // The word must stand alone after a finished sentence, with at most a full stop behind it: "Back
  // off. Angry." gives "Back off." and "angry", but "Back off. Quiet!" stays whole.
  static const Regex trailing(R"(([.!?]|\x{2026})\s+([A-Za-z]+)\.?\s*$)");
  if (auto m = leading.prefixMatch(text)) {
    std::string tone = normTone(m->view(1));
    std::string_view rest = text.substr(m->end(1));
    if (!tone.empty() && !trimSpace(rest).empty()) return {std::string(trimSpace(skipMarkers(rest))), tone};
  }
  if (auto m = trailing.search(text)) {
    std::string tone = normTone(m->view(2));
    if (!tone.empty()) return {std::string(trimSpace(text.substr(0, m->end(1)))), tone};
  }
  return {std::string(text), ""};
}

// The second step runs even when a marker has named the tone, so the bare word is still not
// spoken: "TONE: sad" above "Angry: Go" gives "Go" with "sad".
std::pair<std::string, std::string> splitTone(std::string_view reply) {
  auto [raw, rawTone] = splitToneRaw(reply);
  auto [text, wordTone] = stripToneWords(raw);
  return {text, rawTone.empty() ? wordTone : rawTone};
}

// Reads the items from left to right, so a repeated key takes its last value. An empty pitch is
// stored as empty; sapiToneSpec treats that like "medium".
VoiceSpec parseVoiceSpecAny(std::string_view spec) {
  VoiceSpec out;
  auto at = spec.find('@');
  if (at == std::string_view::npos) {
    out.voice = std::string(trimSpace(spec));
    return out;
  }
  out.voice = std::string(trimSpace(spec.substr(0, at)));
  std::string_view rest = spec.substr(at + 1);
  for (;;) {
    auto comma = rest.find(',');
    std::string_view piece = rest.substr(0, comma);
    auto eq = piece.find('=');
    if (eq != std::string_view::npos) {
      std::string_view key = trimSpace(piece.substr(0, eq));
      std::string_view value = trimSpace(piece.substr(eq + 1));
      if (key == "rate") {
        int rate = 0;
        // std::from_chars takes a minus sign but not a plus, so "+3" must lose its sign first.
        std::string_view digits = value.starts_with('+') ? value.substr(1) : value;
        // Text that is no number, or one too large for an int, gives rate 0. Characters after the
        // digits are ignored: "3x" is 3.
        if (std::from_chars(digits.data(), digits.data() + digits.size(), rate).ec != std::errc{}) rate = 0;
        out.rate = rate;
      } else if (key == "pitch") {
        out.pitch = std::string(value);
      }
    }
    // This must come before the next step: npos + 1 wraps to 0, and the same piece would be read
    // forever.
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return out;
}

std::string sapiToneSpec(std::string_view spec, const toneDef& tone) {
  // A tone that changes nothing returns the spec as written, so its rate isn't clamped and its
  // form isn't normalised.
  if (tone.SapiRate == 0 && tone.SapiPitch.empty()) return std::string(spec);
  VoiceSpec parsed = parseVoiceSpecAny(spec);
  // With "angry" (+2, "high"), "Name@rate=9" sums to 11 and becomes "Name@rate=10,pitch=high". A
  // pitch of the voice's own, such as "low", would stay.
  int rate = std::clamp(parsed.rate + tone.SapiRate, -10, 10);
  std::string pitch =
      !tone.SapiPitch.empty() && (parsed.pitch.empty() || parsed.pitch == "medium") ? tone.SapiPitch : parsed.pitch;
  return fmt::format("{}@rate={},pitch={}", parsed.voice, rate, pitch);
}

}  // namespace corvane::speech
