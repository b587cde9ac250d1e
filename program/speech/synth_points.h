#pragma once
// The points through which the synthesis dispatch reaches what is built above or beside it: voice
// identity (samples, reference recordings, designed, cloned and interim voices, the rescue of refused
// library voices), the dialogue engine's urgency, and the local engines (Piper, Pocket TTS, Qwen3-TTS).
// A part of the program, synthPoints(). Each is filled by its area's install step; the comment says
// what a call answers while it is empty.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/base/hook.h"
#include "program/base/jsonfields.h"
#include "program/npcs/npc.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

struct SynthPoints {
  // Voice identity (filled by the voices area). Absent: no sample is needed, no reference set, no
  // designed, cloned or interim voice, no design running, no library voice, nothing refused, no rescue.
  Hook<bool(const npcs::NPC& npc)> needsSample;
  Hook<void(const std::string& pedID, const npcs::NPC& npc)> requestSample;
  Hook<std::string(const npcs::NPC& npc)> referenceFor;
  Hook<std::string(const std::string& engine, const npcs::NPC& npc)> designedVoiceReady;
  Hook<bool(const std::string& engine, const npcs::NPC& npc)> designBusy;
  Hook<std::string(const std::string& engine, std::chrono::milliseconds limit, const npcs::NPC& npc)> waitDesigned;
  Hook<std::string(const std::string& engine, const npcs::NPC& npc)> clonedVoiceReady;
  Hook<std::string(const std::string& engine, const npcs::NPC& npc)> interimVoice;
  Hook<bool(const std::string& voice)> isLibraryVoice;
  Hook<bool(const std::string& error)> voiceRefused;
  Hook<std::string(const std::string& voice)> rescueVoice;
  // The reference files joined into one WAV of at most maxSeconds, with its length in seconds. Absent:
  // cloning from references is refused.
  Hook<Result<std::pair<std::string, double>>(const std::vector<std::string>& files, double maxSeconds)> referenceWAV;

  // The person's ped entity id in the current world snapshot (filled by the NPC store's snapshot side)
  // and whether that ped has an urgent turn (filled by the dialogue engine). Absent: empty, false.
  Hook<std::string(const npcs::NPC& npc)> npcPedID;
  Hook<bool(const std::string& pedID)> talkUrgent;

  // Local engines (filled by their areas). Absent speech: the error "<engine> isn't available in this
  // build"; absent pools and voices: empty; pocketUsable false, pocketMale true.
  Hook<Result<PCM>(const std::string& text, const std::string& voice)> piperSpeak;
  Hook<std::string(const npcs::NPC& npc)> piperAccentVoice;
  Hook<std::vector<std::string>(bool male)> piperPool;
  Hook<Result<PCM>(const std::string& text, const std::string& voice)> pocketSpeak;
  Hook<std::string(const npcs::NPC& npc)> pocketVoiceFor;
  Hook<bool(const std::string& voice)> pocketUsable;
  Hook<bool(const std::string& voice)> pocketMale;
  Hook<std::vector<std::string>(bool male)> pocketPool;
  Hook<Result<PCM>(const std::string& text, const std::string& referenceKey)> qwenSpeak;
  Hook<std::string()> qwenModelID;
  // The local engines are installed and complete (the settings page shows it). Absent: false.
  Hook<bool()> piperReady;
  Hook<bool()> qwenReady;
  Hook<bool()> pocketReady;
  // The local engines' installers and servers, for the settings routes (filled by their areas). Absent:
  // the routes answer 501 with "<engine> isn't available in this build".
  Hook<Json()> piperStatus;
  Hook<Result<void>(const std::vector<std::string>& voices)> installPiper;
  Hook<Json()> qwenStatus;
  Hook<Result<void>()> installQwen;
  Hook<void()> stopQwen;
  // Under the Qwen3-TTS lock: the exit count back to 0, and the last error cleared when asked.
  Hook<void(bool clearError)> qwenResetExits;
};
SynthPoints& synthPoints();

}  // namespace corvane::speech
