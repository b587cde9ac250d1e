#pragma once
// Listening to an account voice: it speaks one fixed line, the recording is measured (pitch, its
// spread, voicing, brightness, roughness and from these a sex, an age band and a few words), and when a
// listening model is configured the model hears it too. Keeps no state; any task may call it, several at
// once (each call makes one synthesis and at most one model call).
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/speech/pcm.h"

namespace corvane::voices {

struct AccountVoice;

struct VoiceSound {
  double F0 = 0;
  double F0Spread = 0;
  double Voiced = 0;
  double Bright = 0;
  double Rough = 0;
  std::string Sex;
  std::string AgeBand;
  std::string Words;
  std::string Heard;
  std::optional<bool> HeardMale;
  std::int64_t HeardAge = 0;
  std::string HeardAccnt;
  std::string HeardStyle;

  static constexpr auto jsonFields() {
    return std::tuple{field("f0", &VoiceSound::F0),
                      field("f0_spread", &VoiceSound::F0Spread),
                      field("voiced", &VoiceSound::Voiced),
                      field("bright", &VoiceSound::Bright),
                      field("rough", &VoiceSound::Rough),
                      field("sex", &VoiceSound::Sex),
                      field("age_band", &VoiceSound::AgeBand),
                      field("words", &VoiceSound::Words),
                      field("heard", &VoiceSound::Heard),
                      field("heard_male", &VoiceSound::HeardMale, Omit::Empty),
                      field("heard_age", &VoiceSound::HeardAge, Omit::Empty),
                      field("heard_accent", &VoiceSound::HeardAccnt, Omit::Empty),
                      field("heard_style", &VoiceSound::HeardStyle, Omit::Empty)};
  }
};

// The line every voice speaks to be measured.
inline constexpr std::string_view kSampleLine =
    "Hey, how you doing? I was just on my way down to the beach. Crazy day out here, I swear this city never sleeps.";

// The voice speaks the sample line on the engine, is measured and heard. The error is only the
// synthesis's (the sound is then "unsure"); a failed listening model is logged when one is configured.
struct Listened {
  VoiceSound Sound;
  std::optional<Error> Failure;
};
Listened listenToVoice(const std::string& engine, const AccountVoice& voice);

// One line in a voice of "inworld", "elevenlabs" or "gemini"/"gemini_tts"; any other engine fails with
// "can't voice <engine> here".
Result<speech::PCM> speakAs(const std::string& engine, const std::string& voiceID, const std::string& text);

// The measured fields of a recording (pure).
VoiceSound analyseVoice(const speech::PCM& pcm);

// What the listening model heard: a sentence, the sex (absent when it did not say), age, accent, style.
struct HeardVoice {
  std::string Description;
  std::optional<bool> Male;
  std::int64_t Age = 0;
  std::string Accent;
  std::string Style;
};
Result<HeardVoice> listenWithModel(const speech::PCM& pcm);
// The model's reply to listening, parsed (the step after the call).
Result<HeardVoice> parseHeard(std::string_view reply);

// The recording as a 44-byte-header mono 16-bit WAV.
std::string pcmWAV(const speech::PCM& pcm);

}  // namespace corvane::voices
