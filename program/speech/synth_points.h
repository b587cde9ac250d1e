#pragma once
// The points through which the synthesis dispatch reaches what is built above or beside it: voice
// identity (samples, reference recordings, designed, cloned and interim voices, the rescue of refused
// library voices) and the dialogue engine's urgency.
// A part of the program, synthPoints(). Each is filled by its area's install step; the comment says
// what a call answers while it is empty.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/base/hook.h"
#include "program/npcs/npc.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

struct SynthPoints {
  // Voice identity (filled by the voices area; the samples by the game's own voices). Absent: no sample
  // is needed, no reference set, no designed, cloned or interim voice, no design running, no library
  // voice, nothing refused, no rescue. Called by the synthesis tasks as they choose a line's voice;
  // requestSample on the shared pool beside the line.
  Hook<bool(const npcs::NPC& npc)> needsSample{Fill::Voices, "SynthPoints.needsSample"};
  Hook<void(const std::string& pedID, const npcs::NPC& npc)> requestSample{Fill::Voices, "SynthPoints.requestSample"};
  Hook<std::string(const npcs::NPC& npc)> referenceFor{Fill::Voices, "SynthPoints.referenceFor"};
  Hook<std::string(const std::string& engine, const npcs::NPC& npc)> designedVoiceReady{Fill::Voices, "SynthPoints.designedVoiceReady"};
  Hook<bool(const std::string& engine, const npcs::NPC& npc)> designBusy{Fill::Voices, "SynthPoints.designBusy"};
  Hook<std::string(const std::string& engine, std::chrono::milliseconds limit, const npcs::NPC& npc)> waitDesigned{Fill::Voices, "SynthPoints.waitDesigned"};
  Hook<std::string(const std::string& engine, const npcs::NPC& npc)> clonedVoiceReady{Fill::Voices, "SynthPoints.clonedVoiceReady"};
  Hook<std::string(const std::string& engine, const npcs::NPC& npc)> interimVoice{Fill::Voices, "SynthPoints.interimVoice"};
  Hook<bool(const std::string& voice)> isLibraryVoice{Fill::Voices, "SynthPoints.isLibraryVoice"};
  Hook<bool(const std::string& error)> voiceRefused{Fill::Voices, "SynthPoints.voiceRefused"};
  Hook<std::string(const std::string& voice)> rescueVoice{Fill::Voices, "SynthPoints.rescueVoice"};
  // The reference files joined into one WAV of at most maxSeconds, with its length in seconds. Absent:
  // cloning from references is refused. Called by the synthesis tasks and by the voice clones made on the
  // shared pool.
  Hook<Result<std::pair<std::string, double>>(const std::vector<std::string>& files, double maxSeconds)> referenceWAV{
      Fill::Voices, "SynthPoints.referenceWAV",
      [](const std::vector<std::string>&, double) -> Result<std::pair<std::string, double>> {
        return fail("reference recordings aren't available in this build");
      }};

  // What the local engines use of voice identity (filled by the voices area): the recordings of a
  // reference key ("npc:" + key, "game:" + hash), a person's age, the median pitch of audio in Hz, and
  // audio at another rate. Absent: no recordings, age 0, pitch 0 (unknown), the audio unchanged. Called
  // by the synthesis tasks as the local engines pick and prepare a voice.
  Hook<std::vector<std::string>(const std::string& key)> referenceFiles{Fill::Voices, "SynthPoints.referenceFiles"};
  Hook<std::int64_t(const npcs::NPC& npc)> ageOf{Fill::Voices, "SynthPoints.ageOf"};
  Hook<double(const PCM& audio)> medianF0{Fill::Voices, "SynthPoints.medianF0"};
  Hook<PCM(const PCM& audio, int rate)> resample{Fill::Voices, "SynthPoints.resample",
                                                 [](const PCM& audio, int) { return audio; }};
};
SynthPoints& synthPoints();

}  // namespace corvane::speech
