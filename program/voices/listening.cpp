/*
 * Has a voice speak a line, measures the recording and, where possible, asks a model how it
 * sounds. listenToVoice runs the chain: speakAs gets the samples, analyseVoice derives the numbers
 * and labels from them, and listenWithModel sends the same samples to the model and leaves the
 * reply to parseHeard. The two judgements are stored side by side in one VoiceSound, and neither
 * corrects the other. Only a failed synthesis ends the chain early; without a usable model the
 * measured fields still stand.
 */
#include "program/voices/listening.h"

#include <algorithm>
#include <cmath>

#include "program/ai/llm.h"
#include "program/ai/messages.h"
#include "program/ai/roles.h"
#include "program/base/log.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/speech/engine_http.h"
#include "program/speech/engines.h"
#include "program/speech/wav.h"
#include "program/voices/account.h"

namespace corvane::voices {
namespace {

// The five keys named here are the ones parseHeard reads, with the types it demands, so the two
// must change together.
constexpr std::string_view kListenPrompt =
    "You are hearing a text-to-speech voice saying one line. Judge only from the sound of the voice, not from "
    "the words it says. Answer with JSON only, in this form: {\"male\": true/false, \"age\": number, \"accent\": "
    "\"short accent label\", \"style\": \"6-14 words: pace, pitch, texture, attitude, the kind of person\", "
    "\"description\": \"one sentence on how it sounds\"}";

VoiceSound unsure() {
  VoiceSound s;
  s.Sex = "unsure";
  s.AgeBand = "unsure";
  return s;
}

}  // namespace

std::string pcmWAV(const speech::PCM& pcm) { return speech::makeWAV(pcm); }

Result<speech::PCM> speakAs(const std::string& engine, const std::string& voiceID, const std::string& text) {
  auto config = C();
  if (engine == "inworld") return speech::inworldSpeech(text, voiceID, nullptr, *config);
  if (engine == "elevenlabs") return speech::elevenLabsSpeech(text, voiceID, nullptr, *config);
  if (engine == "gemini" || engine == "gemini_tts") return speech::geminiSpeech(text, voiceID, nullptr, *config);
  return fail(fmt::format("can't voice {} here", engine));
}

VoiceSound analyseVoice(const speech::PCM& pcm) {
  const int rate = pcm.Rate;
  const std::size_t count = pcm.Data.size();
  // Less than half a second is too little to judge. At 24000 Hz that means fewer than 12000
  // samples.
  if (rate <= 0 || count < static_cast<std::size_t>(rate / 2)) return unsure();
  std::vector<double> x(count);
  for (std::size_t i = 0; i < count; ++i) x[i] = pcm.Data[i] / 32768.0;
  // Windows of 40 ms start every 10 ms, so neighbours overlap by three quarters. At 24000 Hz n is
  // 960 and hop is 240. A very low rate can round either to zero; a zero hop would make the loop
  // below endless.
  const std::size_t n = static_cast<std::size_t>(0.04 * rate), hop = static_cast<std::size_t>(0.01 * rate);
  if (n == 0 || hop == 0) return unsure();

  std::vector<double> energy;
  for (std::size_t start = 0; start + n < count; start += hop) {
    double sum = 0;
    for (std::size_t i = start; i < start + n; ++i) sum += x[i] * x[i];
    energy.push_back(sum / static_cast<double>(n));
  }
  if (energy.empty()) return unsure();
  std::vector<double> sorted = energy;
  std::sort(sorted.begin(), sorted.end());
  // Windows below 8% of the 90th-percentile energy are treated as pauses. Taking a percentile
  // instead of the maximum keeps one loud click from raising the gate over normal speech. With 100
  // windows this picks index 90 of the sorted list.
  const double gate = 0.08 * sorted[sorted.size() * 9 / 10];

  // The lags to try cover pitches from about 420 Hz down to 60 Hz. At 24000 Hz they run from 57 to
  // 400 samples.
  const std::size_t minLag = static_cast<std::size_t>(rate / 420), maxLag = static_cast<std::size_t>(rate / 60);
  std::vector<double> pitches;
  std::size_t crossings = 0, examined = 0;
  for (std::size_t j = 0; j < energy.size(); ++j) {
    const std::size_t start = j * hop;
    // The shifted copy of the window reaches maxLag samples further, so the last windows are left
    // out to keep x[start + m + i] inside the recording.
    if (maxLag + start + n >= count) break;
    if (energy[j] < gate) continue;
    for (std::size_t i = start + 1; i < start + n; ++i)
      if ((x[i - 1] >= 0) != (x[i] >= 0)) ++crossings;
    examined += n;
    double frameEnergy = 0;
    for (std::size_t i = start; i < start + n; ++i) frameEnergy += x[i] * x[i];
    // Compares the window with itself shifted by each lag. Dividing by both energies puts r
    // between -1 and 1 whatever the loudness, so -2 is below any real result. Only a strictly
    // better r replaces the best, so on a tie the shorter lag, and thus the higher pitch, wins.
    double best = -2;
    std::size_t bestLag = 0;
    for (std::size_t m = minLag; m <= maxLag; ++m) {
      double products = 0, shifted = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const double a = x[start + i], b = x[start + m + i];
        products += a * b;
        shifted += b * b;
      }
      const double root = std::sqrt(shifted * frameEnergy);
      // Digital silence gets past a gate of zero, and this avoids dividing by zero for it.
      if (root == 0) continue;
      const double r = products / root;
      if (r > best) {
        best = r;
        bestLag = m;
      }
    }
    // A weak match counts as unvoiced and adds no pitch. A best lag of 200 samples at 24000 Hz
    // gives 120 Hz.
    if (best > 0.55 && bestLag > 0) pitches.push_back(static_cast<double>(rate) / static_cast<double>(bestLag));
  }

  VoiceSound s;
  // Divided by all windows, pauses included, so a halting speaker scores lower too.
  s.Voiced = static_cast<double>(pitches.size()) / static_cast<double>(energy.size());
  // Sign changes per sample, scaled so that one change in eight samples already gives 1.
  if (examined > 0) s.Bright = std::min(1.0, 8.0 * static_cast<double>(crossings) / static_cast<double>(examined));
  // Too few pitches for a verdict: Voiced and Bright are kept, while the pitch fields stay 0.
  if (pitches.size() < 8) {
    s.Sex = "unsure";
    s.AgeBand = "unsure";
    return s;
  }
  std::vector<double> ordered = pitches;
  std::sort(ordered.begin(), ordered.end());
  // The median, so that a few windows measured an octave off hardly move it.
  s.F0 = ordered[ordered.size() / 2];
  double mean = 0;
  std::vector<double> semitones;
  // Semitones make the spread comparable between low and high voices: a doubling is 12 whether
  // from 100 Hz or from 200 Hz.
  for (double p : pitches) semitones.push_back(12.0 * std::log2(p / s.F0));
  for (double v : semitones) mean += v;
  mean /= static_cast<double>(semitones.size());
  double variance = 0;
  for (double v : semitones) variance += (v - mean) * (v - mean);
  s.F0Spread = std::sqrt(variance / static_cast<double>(semitones.size()));
  double changes = 0;
  int small = 0;
  for (std::size_t i = 1; i < pitches.size(); ++i) {
    const double change = std::abs(pitches[i] - pitches[i - 1]) / pitches[i - 1];
    // Jumps of 20% or more are left out, as they are more likely a new phrase or an octave slip
    // than roughness. An average change of 3% gives 12 * 0.03 = 0.36, just enough for "rough,
    // gravelly" below.
    if (change < 0.2) {
      changes += change;
      ++small;
    }
  }
  s.Rough = small > 0 ? std::min(1.0, 12.0 * changes / small) : 0.0;

  // From 155 to 175 Hz, both ends included, the sex stays open, and so does the age band.
  s.Sex = s.F0 < 155 ? "male" : s.F0 > 175 ? "female" : "unsure";
  if (s.Sex == "male") s.AgeBand = s.F0 >= 135 ? "young" : s.F0 < 100 ? "older" : "adult";
  else if (s.Sex == "female") s.AgeBand = s.F0 >= 225 ? "young" : s.F0 < 180 ? "older" : "adult";
  else s.AgeBand = "unsure";

  std::vector<std::string> words;
  const bool male = s.Sex == "male", female = s.Sex == "female";
  // These limits differ from those of the age bands: a male voice at 102 Hz is "adult" and still
  // "deep". An unsure sex gets no pitch word.
  if ((male && s.F0 < 105) || (female && s.F0 < 180)) words.push_back("deep");
  else if ((male && s.F0 > 140) || (female && s.F0 > 235)) words.push_back("high");
  if (s.F0Spread < 1.6) words.push_back("flat, steady delivery");
  else if (s.F0Spread > 3.5) words.push_back("lively, expressive");
  if (s.Rough > 0.35) words.push_back("rough, gravelly");
  if (s.Voiced < 0.45) words.push_back("breathy");
  for (std::size_t i = 0; i < words.size(); ++i) s.Words += (i ? ", " : "") + words[i];
  return s;
}

Result<HeardVoice> parseHeard(std::string_view reply) {
  std::string text = ai::stripThinking(reply);
  // Taking the first opening to the last closing brace tolerates prose or code fences around the
  // object.
  auto open = text.find('{'), close = text.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open)
    return fail("not JSON: " + truncate(text, 80));
  Json parsed = Json::parse(text.substr(open, close - open + 1), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return fail("the listening model's answer didn't parse");
  HeardVoice heard;
  auto textOf = [&](const char* key) -> Result<std::string> {
    // A missing or null field keeps its default, but one of the wrong type fails the whole reply.
    if (!parsed.contains(key) || parsed[key].is_null()) return std::string();
    if (!parsed[key].is_string()) return fail(fmt::format("the listening model's {} is not a text", key));
    return std::string(trimSpace(parsed[key].get<std::string>()));
  };
  if (parsed.contains("male") && !parsed["male"].is_null()) {
    if (!parsed["male"].is_boolean()) return fail("the listening model's male is not true or false");
    heard.Male = parsed["male"].get<bool>();
  }
  if (parsed.contains("age") && !parsed["age"].is_null()) {
    if (!parsed["age"].is_number()) return fail("the listening model's age is not a number");
    heard.Age = static_cast<std::int64_t>(std::llround(parsed["age"].get<double>()));
  }
  heard.Description = TRY(textOf("description"));
  heard.Accent = TRY(textOf("accent"));
  heard.Style = TRY(textOf("style"));
  return heard;
}

Result<HeardVoice> listenWithModel(const speech::PCM& pcm) {
  if (!ai::roleUsable("listening")) return fail("no Listening model");
  speech::PCM kept;
  kept.Rate = pcm.Rate;
  // At most the first eight seconds are sent, which is 192000 samples at 24000 Hz. A rate of zero
  // or less sends no samples.
  const std::size_t limit = pcm.Rate > 0 ? static_cast<std::size_t>(pcm.Rate) * 8 : 0;
  kept.Data.assign(pcm.Data.begin(), pcm.Data.begin() + static_cast<std::ptrdiff_t>(std::min(limit, pcm.Data.size())));
  ai::Part text{"text", std::string(kListenPrompt)};
  ai::Part audio{"input_audio"};
  audio.InputAudio = ai::InputAudio{speech::base64Encode(pcmWAV(kept)), "wav"};
  std::vector<ai::Msg> messages{ai::Msg{"user", ai::Content(std::vector<ai::Part>{text, audio})}};
  std::string reply = TRY(ai::chatMin("listening", messages, "Voice listening"));
  return parseHeard(reply);
}

Listened listenToVoice(const std::string& engine, const AccountVoice& voice) {
  auto recording = speakAs(engine, voice.ID, std::string(kSampleLine));
  if (!recording) return {unsure(), recording.error()};
  Listened out{analyseVoice(*recording), std::nullopt};
  if (auto heard = listenWithModel(*recording)) {
    out.Sound.Heard = heard->Description;
    out.Sound.HeardMale = heard->Male;
    out.Sound.HeardAge = heard->Age;
    out.Sound.HeardAccnt = heard->Accent;
    out.Sound.HeardStyle = heard->Style;
  } else if (ai::roleUsable("listening")) {
    logf("voice listening ({} {}): {}", engine, voice.Name, heard.error().message);
  }
  return out;
}

}  // namespace corvane::voices
