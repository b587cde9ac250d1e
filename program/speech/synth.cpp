/*
 * Turns a line of text into audio through the configured speech engine and picks the voice a
 * person speaks with. A person's line first tries a remembered voice, then a voice routed by
 * engine, and each attempt passes through a tone layer that may repeat it without the tone. Below
 * that, one function makes the engine call, times it and records it. Configuration, voice services
 * and the person store are reached through shared program parts, so a voice learned on one line is
 * found by later ones.
 */
#include "program/speech/synth.h"

#include <algorithm>

#include <fmt/format.h>

#include "program/ai/calllog.h"
#include "program/ai/roles.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/base/timestamp.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/npcs/npcstore.h"
#include "program/speech/engines.h"
#include "program/speech/local/piper.h"
#include "program/speech/local/pocket.h"
#include "program/speech/local/qwen.h"
#include "program/speech/system_voice.h"
#include "program/speech/tone.h"
#include "program/speech/voices_port.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

// The limit handed to waitDesigned; a person's line is held up while that wait runs.
constexpr auto kDesignWait = 7s;

bool containsText(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Ranks Pocket TTS voices: library voices above reference recordings above the rest.
int pocketRank(std::string_view voice) {
  // The order of the tests matters: a voice containing ":lib:" gets 1 even if it also starts with
  // "pref:". Other "pref:" voices get 2, the highest rank, and everything else gets 0.
  if (containsText(voice, ":lib:")) return 1;
  if (voice.starts_with("pref:")) return 2;
  return 0;
}

// Falls back to the ID, so a person without a Key can still be looked up in the store.
std::string storeKeyOf(const npcs::NPC& person) { return person.Key.empty() ? person.ID : person.Key; }

// Sample requests run beside the line in the background pool, which bounds them and joins them at
// shutdown; a full pool skips the request (the next line asks again).
void requestSampleBeside(const npcs::NPC& person) {
  if (!portOf<VoicesPort>()->needsSample(person)) return;
  std::string ped = npcs::pedIDInWorld(person);
  // A person with no ped in the world has nobody to take a sample from. The task below captures
  // its own copy of the person, because it can run after the caller's reference is gone.
  if (ped.empty()) return;
  (void)Program::current().background().submit(
      "voice sample", [ped, copy = person](std::stop_token) { portOf<VoicesPort>()->requestSample(ped, copy); });
}

struct EngineCall {
  std::string provider;
  std::string model;
  // Starts as a successful PCM without samples; each branch of callEngine overwrites it.
  Result<PCM> audio = PCM{};
};

// Provider and model are filled in for the call record and name what really spoke, which may be a
// Windows voice standing in for the selected engine. The tone may be null. The last branch takes
// any name not matched before it, so synthesizeT must reject unknown engines first.
EngineCall callEngine(const Config& config, const std::string& text, const std::string& voice, const toneDef* tone) {
  const std::string& engine = config.TTSEngine;
  EngineCall call;
  if (engine == "piper") {
    call.provider = "piper";
    call.model = voice;
    std::string spoken = voice;
    // The suffix carries the inverse of the rate: a Rate of 1.25 gives "|ls=0.80". Testing for a
    // rate above zero keeps the division valid, and a rate of 1 needs no suffix.
    if (tone && tone->Rate > 0 && tone->Rate != 1) spoken += fmt::format("|ls={:.2f}", 1 / tone->Rate);
    call.audio = piperSpeech(text, spoken);
  } else if (engine == "gemini") {
    call.provider = "gemini_tts";
    call.model = geminiModel(config) + " / " + voice;
    call.audio = geminiSpeech(text, voice, tone, config);
  } else if (engine == "openai") {
    call.provider = config.TTSProvider;
    call.model = config.TTSModel + " / " + voice;
    call.audio = openAISpeech(text, voice, tone, config);
  } else if (engine == "inworld") {
    call.provider = "inworld";
    call.model = config.InworldModel + " / " + voice;
    call.audio = inworldSpeech(text, voice, tone, config);
  } else if (engine == "windows") {
    call.provider = "windows";
    call.model = voice;
    call.audio = sapiSpeak(text, tone ? sapiToneSpec(voice, *tone) : voice);
  } else if (engine == "qwen3tts" && voice.starts_with("qref:")) {
    // Drops the five characters of "qref:", the prefix synthesizeNPC puts before a reference.
    std::string reference = voice.substr(5);
    call.provider = "qwen3tts";
    call.model = qwenModelID() + " / " + reference;
    call.audio = qwenSpeech(text, reference);
  } else if (engine == "qwen3tts") {
    // Without a reference the line is spoken by a Windows voice, and the record says so.
    call.provider = "windows";
    call.model = voice + " (no reference recording yet)";
    call.audio = sapiSpeak(text, voice);
  } else if (engine == "pockettts") {
    call.provider = "pockettts";
    call.model = voice;
    call.audio = pocketSpeech(text, voice);
    // The not-ready error leads every message of a server that cannot be used yet.
    if (!call.audio && call.audio.error().message.starts_with("Pocket-TTS isn't ready yet")) {
      // The Pocket voice name means nothing to Windows, so only its sex is kept, to choose the
      // pool. An empty pool leaves an empty voice spec.
      bool male = pocketMale(voice);
      auto pool = sapiVoicePool(male);
      call.provider = "windows";
      call.model = "(Pocket-TTS isn't ready yet)";
      call.audio = sapiSpeak(text, pool.empty() ? std::string() : pool.front());
    }
  } else {  // "elevenlabs"
    call.provider = "elevenlabs";
    call.model = config.ElevenlabsModel + " / " + voice;
    call.audio = elevenLabsSpeech(text, voice, tone, config);
  }
  return call;
}

bool knownEngine(std::string_view engine) {
  return std::find(std::begin(kTTSEngines), std::end(kTTSEngines), engine) != std::end(kTTSEngines);
}

// The working voice for inworld and elevenlabs: a designed or cloned voice of the person, else an
// interim one, else the voice handed in.
std::string designedOrCloned(const Config& config, const npcs::NPC& person, std::string voice) {
  auto& voices = portOf<VoicesPort>();
  const std::string& engine = config.TTSEngine;
  std::string designed = voices->designedVoiceReady(engine, person);
  // The line waits only when designs come first, one is being made for this person and the talk
  // isn't urgent; otherwise it goes on at once with what is ready.
  if (designed.empty() && config.VoiceDesignFirst && voices->designBusy(engine, person) &&
      !npcs::talkUrgent(npcs::pedIDInWorld(person)))
    designed = voices->waitDesigned(engine, kDesignWait, person);
  std::string cloned;
  // With designs first, a ready design makes the clone lookup needless; with clones first, the
  // lookup happens even when a design exists.
  if (config.VoiceCloning && (designed.empty() || !config.VoiceDesignFirst))
    cloned = voices->clonedVoiceReady(engine, person);
  const std::string& first = config.VoiceDesignFirst ? designed : cloned;
  const std::string& second = config.VoiceDesignFirst ? cloned : designed;
  if (!first.empty()) voice = first;
  else if (!second.empty()) voice = second;
  // An interim voice replaces the one handed in only when neither a design nor a clone was found.
  if (designed.empty() && cloned.empty())
    if (std::string interim = voices->interimVoice(engine, person); !interim.empty()) voice = interim;
  return voice;
}

}  // namespace

const std::vector<std::string>& inworldVoices(bool male) {
  static const std::vector<std::string> m = {"Dennis", "Alex",  "Craig",    "Edward",  "Mark",
                                             "Ronald", "Shaun", "Theodore", "Timothy", "Hades"};
  static const std::vector<std::string> f = {"Ashley", "Deborah", "Elizabeth", "Julia",
                                             "Olivia", "Priya",   "Sarah",     "Wendy"};
  return male ? m : f;
}

const std::vector<std::string>& elevenLabsVoices(bool male) {
  static const std::vector<std::string> m = {"pNInz6obpgDQGcFmaJgB", "ErXwobaYiN019PkySvjV", "VR6AewLTigWG4xSOukaG",
                                             "TxGEqnHWrfWFTfGW9XjX", "yoZ06aMxZJJ28mfd3POQ"};
  static const std::vector<std::string> f = {"21m00Tcm4TlvDq8ikWAM", "EXAVITQu4vr4xnJyEdVr", "MF3mGyEYCl7XYWbV9V6O",
                                             "AZnzlk1XvdvUeBnXmlld"};
  return male ? m : f;
}

Result<PCM> synthesizeT(const std::string& text, const std::string& voice, const std::string& tone, bool withTone) {
  TRY(aiGate("", Program::current().stopToken()));
  auto config = C();
  // An engine such as "off" yields a successful, empty PCM and leaves no call record.
  if (!knownEngine(config->TTSEngine)) return PCM{};
  std::optional<toneDef> toneDef;
  if (withTone && config->ToneVoices) toneDef = toneOf(tone);

  ai::AICall record;
  record.Time = timeNow();
  record.Kind = "tts";
  record.Role = "tts";
  // The tone name goes only into the record; the engine receives the plain text and gets the tone
  // separately.
  record.Input = toneDef ? "(" + toneDef->Name + ") " + text : text;
  auto started = clock().steadyNow();
  EngineCall call = callEngine(*config, text, voice, toneDef ? &*toneDef : nullptr);
  record.LatencyMS = std::chrono::duration_cast<std::chrono::milliseconds>(clock().steadyNow() - started).count();
  record.Provider = call.provider;
  record.Model = call.model;
  if (!call.audio) {
    record.Error = call.audio.error().message;
  } else {
    record.Response = fmt::format("{:.1f} s of audio", call.audio->duration());
    record.Status = 200;
  }
  ai::recordCall(std::move(record));
  // The explicit move is needed because a member of a local object isn't moved implicitly on
  // return.
  return std::move(call.audio);
}

Result<PCM> synthesizeTone(const std::string& text, const std::string& voice, const std::string& tone) {
  auto first = synthesizeT(text, voice, tone, true);
  // The match is on the text "HTTP 4", so a 429 is retried just like a 400. Each attempt leaves
  // its own call record.
  if (first || !C()->ToneVoices || !containsText(first.error().message, "HTTP 4")) return first;
  // A refused tone tag or voice setting costs one attempt without the tone.
  return synthesizeT(text, voice, tone, false);
}

Result<PCM> synthesizeNPC(const npcs::NPC& person, const std::string& text, const std::string& voice,
                          const std::string& tone) {
  // Checked before any routing, so a closed gate starts no sample request and no wait for a
  // design.
  TRY(aiGate("", Program::current().stopToken()));
  auto config = C();
  auto& voices = portOf<VoicesPort>();
  const std::string& engine = config->TTSEngine;
  const bool overridden = hasVoiceOverride(person);
  const std::string key = storeKeyOf(person);

  if (config->KeepFirstVoice && !overridden) {
    auto bar = person.FirstVoice.find('|');
    // FirstVoice has the form engine|voice. For "openai|nova" the bar is at 6, the engine part
    // matches "openai" and the voice is "nova". A voice remembered for another engine, or with
    // nothing after the bar, is skipped.
    if (bar != std::string::npos && person.FirstVoice.substr(0, bar) == engine && bar + 1 < person.FirstVoice.size()) {
      std::string first = person.FirstVoice.substr(bar + 1);
      if (engine == "pockettts") {
        std::string now = pocketVoiceFor(person);
        // Only a strictly higher rank replaces the remembered voice, so equal ranks keep the
        // person's sound stable. The upgrade is stored before it has been spoken.
        if (pocketRank(now) > pocketRank(first)) {
          first = now;
          npcs::withNPC(key, [&](npcs::NPC& stored) { stored.FirstVoice = "pockettts|" + now; });
        }
      }
      auto spoken = synthesizeTone(text, first, tone);
      // Success ends here, before the sample request and the routing below.
      if (spoken) return spoken;
      writeSessionLog("voice", fmt::format("{}: their first voice failed ({}): picking again", person.Name,
                                           spoken.error().message));
      // Clearing the stored value keeps later lines from trying the failed voice first again.
      npcs::withNPC(key, [](npcs::NPC& stored) { stored.FirstVoice.clear(); });
    }
  }

  requestSampleBeside(person);

  std::string working = voice;
  if (engine == "qwen3tts" && !overridden) {
    if (std::string reference = voices->referenceFor(person); !reference.empty()) working = "qref:" + reference;
  } else if (engine == "pockettts") {
    // An override counts only if Pocket TTS can use it; otherwise the person's own Pocket voice is
    // chosen.
    if (!(overridden && pocketUsable(voice))) working = pocketVoiceFor(person);
  } else if (engine == "piper" && !overridden) {
    if (std::string accent = piperAccentVoice(person); !accent.empty()) working = accent;
  } else if ((engine == "inworld" || engine == "elevenlabs") && !overridden) {
    working = designedOrCloned(*config, person, working);
  }

  auto result = synthesizeTone(text, working, tone);
  if (!result && engine == "inworld" && voices->isLibraryVoice(working) &&
      voices->voiceRefused(result.error().message)) {
    std::string rescued = voices->rescueVoice(working);
    // With no rescue voice, the second attempt uses the voice the caller handed in.
    working = rescued.empty() ? voice : rescued;
    result = synthesizeTone(text, working, tone);
  }

  // Remembering needs a real Key, without the fallback to the ID, and skips overridden people,
  // whose voice is fixed by configuration.
  if (result && !working.empty() && config->KeepFirstVoice && !overridden && person.FirstVoice.empty() &&
      !person.Key.empty()) {
    std::string remembered = engine + "|" + working;
    // Another line of the same person may have remembered one meanwhile; the first one stays.
    npcs::withNPC(person.Key, [&](npcs::NPC& stored) {
      if (stored.FirstVoice.empty()) stored.FirstVoice = remembered;
    });
  }
  return result;
}

std::vector<std::string> defaultVoicePoolFor(std::string_view engine, bool male) {
  if (engine == "gemini") return geminiPool(male, *C());
  if (engine == "inworld") return inworldVoices(male);
  if (engine == "elevenlabs") return elevenLabsVoices(male);
  // Other engines get one empty name rather than an empty list, so a caller can still take an
  // entry.
  return {std::string()};
}

std::vector<std::string> defaultVoicePool(bool male) {
  auto config = C();
  const std::string& engine = config->TTSEngine;
  if (engine == "openai") {
    if (config->TTSProvider == "kokoro")
      return male ? std::vector<std::string>{"am_adam", "am_michael", "am_eric",   "am_liam",
                                             "am_onyx", "am_puck",    "bm_george", "bm_lewis"}
                  : std::vector<std::string>{"af_bella", "af_nicole", "af_sarah", "af_sky",
                                             "af_nova",  "af_river",  "bf_emma",  "bf_isabella"};
    return male ? std::vector<std::string>{"ash", "onyx", "echo", "ballad", "verse", "fable"}
                : std::vector<std::string>{"coral", "nova", "shimmer", "sage", "alloy"};
  }
  if (engine == "inworld" || engine == "elevenlabs" || engine == "gemini") return defaultVoicePoolFor(engine, male);
  if (engine == "piper") return piperVoicePool(male);
  if (engine == "pockettts") return pocketPool(male);
  // Reached for "windows", for "qwen3tts", whose lines without a reference use Windows voices, and
  // for unknown engines.
  return sapiVoicePool(male);
}

std::string ttsKey(std::string_view providerID) {
  auto provider = providerByID(providerID);
  if (!provider) return {};
  // ElevenLabs has a separate key setting, used only when its provider entry holds no key.
  if (provider->APIKey.empty() && providerID == "elevenlabs") return C()->ElevenlabsKey;
  return ai::providerKey(*provider);
}

bool hasVoiceOverride(const npcs::NPC& person) {
  if (person.GameVoice == 0) return false;
  // The lookup key is eight uppercase hex digits, zero-padded: 255 becomes "000000FF". The
  // unsigned cast keeps a negative hash from printing a minus sign, so -1 becomes "FFFFFFFF".
  std::string hash = fmt::format("{:08X}", static_cast<std::uint32_t>(person.GameVoice));
  auto config = C();
  auto found = config->VoiceOverrides.find(hash);
  // An entry with an empty value counts as no override.
  return found != config->VoiceOverrides.end() && !found->second.empty();
}

}  // namespace corvane::speech
