#pragma once
// Synthesis dispatch and voice routing: one line of text to audio in the engine the configuration
// selects, with the voice a person should have. Every engine call leaves one AI call record (kind and
// role "tts"). No state of its own: the only thing written is a person's FirstVoice, under the NPC
// store lock. Any task; never call with a lock held (engine calls go over the network).
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/npcs/npc.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

// The engines tts_engine may name; "off" (and any other value) synthesises nothing.
inline constexpr std::string_view kTTSEngines[] = {"piper",   "gemini",   "openai",    "inworld",
                                                   "windows", "qwen3tts", "pockettts", "elevenlabs"};

// A person's line: the remembered first voice, then the routed voice (reference, accent, designed,
// cloned, interim, or the voice handed in), the rescue of a refused library voice, and remembering
// the voice that worked. An engine that synthesises nothing gives a PCM without samples.
Result<PCM> synthesizeNPC(const npcs::NPC& person, const std::string& text, const std::string& voice,
                          const std::string& tone);
// synthesizeT with the tone; on an "HTTP 4" error with tone voices on, once more without it.
Result<PCM> synthesizeTone(const std::string& text, const std::string& voice, const std::string& tone);
// One engine call in the selected engine (the tone applied when withTone and tone_voices), recorded.
Result<PCM> synthesizeT(const std::string& text, const std::string& voice, const std::string& tone, bool withTone);

// The built-in voice pool of the current engine (and, for "openai", provider), or of a named engine.
std::vector<std::string> defaultVoicePool(bool male);
std::vector<std::string> defaultVoicePoolFor(std::string_view engine, bool male);
// The fixed lists (the first male voice is the one an empty voice gets).
const std::vector<std::string>& inworldVoices(bool male);
const std::vector<std::string>& elevenLabsVoices(bool male);

// The key of a speech provider; empty when there is none.
std::string ttsKey(std::string_view providerID);
// The user fixed this person's voice by hand (voice_overrides under the game voice hash).
bool hasVoiceOverride(const npcs::NPC& person);

}  // namespace corvane::speech
