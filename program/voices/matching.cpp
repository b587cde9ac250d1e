/*
 * Turns free text about how someone speaks into comparable features and scores how well a library
 * voice suits a person. accentOf and normAccent reduce text to one accent label, styleWords
 * reduces it to a set of stemmed words, and ageOf settles on an age. voiceScoreNormal combines
 * these with the sex into a number from 0 to 1. It expects accents already passed through
 * normAccent; voiceScore does that step for callers with raw labels. Nothing here keeps state.
 */
#include "program/voices/matching.h"

#include <algorithm>
#include <cstdlib>

#include "program/base/text.h"
#include "program/persona/pedfacts.h"
#include "program/persona/pedtype.h"
#include "program/voices/library.h"
#include "program/voices/voice_tables.h"

namespace corvane::voices {
namespace {

bool isStopWord(std::string_view word) {
  return std::find(kStyleStopWords.begin(), kStyleStopWords.end(), word) != kStyleStopWords.end();
}

bool isLatino(std::string_view accent) {
  return std::find(kLatinoAccents.begin(), kLatinoAccents.end(), accent) != kLatinoAccents.end();
}

std::string_view foldAccent(std::string_view word) {
  // Related words share one label, so that "bronx" and "jersey" later compare as equal. Words not
  // listed stand for themselves.
  if (word == "bronx" || word == "brooklyn" || word == "jersey") return "new york";
  if (word == "cajun" || word == "texan" || word == "redneck" || word == "country") return "southern";
  if (word == "english" || word == "cockney") return "british";
  if (word == "latino" || word == "hispanic" || word == "spanish" || word == "spanglish") return "latino";
  return word;
}

// accentOf over text already in lower case.
std::string_view accentOfLower(std::string_view lower) {
  std::size_t best = std::string_view::npos;
  std::string_view found;
  // The word that occurs earliest in the text wins, and on a tie the one earlier in the table. The
  // result points to the table or a literal, not into the text, so it outlives the temporary
  // string accentOf passes in.
  for (std::string_view word : kAccentWords) {
    std::size_t at = lower.find(word);
    if (at < best) {
      best = at;
      found = word;
    }
  }
  return found.empty() ? std::string_view() : foldAccent(found);
}

}  // namespace

std::string accentOf(std::string_view text) { return std::string(accentOfLower(lowerAscii(text))); }

std::vector<std::string> styleWords(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  auto flush = [&] {
    if (word.size() > 2 && !isStopWord(word)) {
      // Strips the first ending that fits, and only if at least four letters remain: "talking"
      // becomes "talk", but "sing" stays. "es" must come before "s", or "relaxes" would end as
      // "relaxe".
      for (std::string_view suffix : {"ing", "ly", "ed", "es", "s"}) {
        if (word.size() > suffix.size() + 3 && word.ends_with(suffix)) {
          word.resize(word.size() - suffix.size());
          break;
        }
      }
      out.push_back(word);
    }
    word.clear();
  };
  for (char c : text) {
    char l = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (l >= 'a' && l <= 'z') word += l;
    else flush();
  }
  flush();
  // Sorted and without repeats, as the overlap count in voiceScoreNormal needs.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::int64_t ageOf(const npcs::NPC& npc) {
  if (std::int64_t clamped = persona::clampAge(npc.Age, npc); clamped >= 1) return clamped;
  if (npc.Quick && npc.Quick->Age > 0) return npc.Quick->Age;
  std::string band = persona::parseModelName(npc.ModelName).Age;
  if (band == "older") return 64;
  if (band == "young") return 24;
  return 40;
}

std::string normAccent(std::string_view label) {
  std::string lower = lowerAscii(trimSpace(label));
  if (lower.empty()) return {};
  // A known accent is looked for first, so it wins even when the label also holds a neutral word.
  // Neutral labels give "", the same as no label, and unknown ones are kept in lower case.
  if (std::string_view accent = accentOfLower(lower); !accent.empty()) return std::string(accent);
  for (std::string_view neutral : {"general american", "standard american", "neutral", "american", "en_us", "en-us",
                                   "us english", "west coast", "midwest"})
    if (lower.find(neutral) != std::string::npos) return {};
  return lower;
}

namespace {

// A penalty, so lower is better: 0 for equal accents (two empty ones included), 0.1 for two
// different Latino ones, differ for two other named ones, and 0.2 when only one side has an
// accent.
double accentFitNormal(std::string_view a, std::string_view b, double differ) {
  if (a == b) return 0;
  if (isLatino(a) && isLatino(b)) return 0.1;
  if (!a.empty() && !b.empty()) return differ;
  return 0.2;
}

}  // namespace

double accentFit(std::string_view personAccent, std::string_view voiceAccent, double differ) {
  return accentFitNormal(normAccent(personAccent), normAccent(voiceAccent), differ);
}

double voiceScoreNormal(bool male, std::int64_t age, std::string_view personNorm, const std::vector<std::string>& words,
                        const DesignedVoice& voice, std::string_view voiceNorm) {
  if (male != voice.Male) return 0;
  std::size_t shared = 0;
  for (const auto& w : words)
    if (std::find(voice.Words.begin(), voice.Words.end(), w) != voice.Words.end()) ++shared;
  // Distinct words across both lists. With 4 and 6 words, 2 of them shared, it is 8, so the
  // overlap is 0.25 and w is 0.55.
  std::size_t unionSize = words.size() + voice.Words.size() - shared;
  double overlap = unionSize == 0 ? 0.0 : static_cast<double>(shared) / static_cast<double>(unionSize);
  double w = std::min(1.0, 2.2 * overlap);
  std::int64_t gap = std::llabs(age - voice.Age);
  double s;
  // Imported voices start higher and lean less on words, yet both branches peak at 1.0. With w at
  // 0.55 and an age gap of 10, an imported voice gets 0.6 + 0.11 + 0.12 = 0.83, or 0.63 if only
  // one side has an accent. Gaps from 13 to 20 change nothing.
  if (voice.Kind == "imported") {
    s = 0.6 + 0.2 * w;
    if (gap <= 6) s += 0.2;
    else if (gap <= 12) s += 0.12;
    else if (gap > 20) s -= 0.3;
  } else {
    s = 0.35 + 0.45 * w;
    if (gap <= 6) s += 0.2;
    else if (gap <= 12) s += 0.1;
    else if (gap > 20) s -= 0.25;
  }
  s -= accentFitNormal(personNorm, voiceNorm, 0.45);
  return std::clamp(s, 0.0, 1.0);
}

double voiceScore(bool male, std::int64_t age, std::string_view accent, const std::vector<std::string>& words,
                  const DesignedVoice& voice) {
  // Repeats the check of voiceScoreNormal to spare normalising two labels when the result is 0
  // anyway.
  if (male != voice.Male) return 0;
  return voiceScoreNormal(male, age, normAccent(accent), words, voice, normAccent(voice.Accent));
}

}  // namespace corvane::voices
