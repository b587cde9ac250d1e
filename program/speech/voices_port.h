#pragma once
// What the speech needs of the voices above it, which know who speaks with which voice (samples,
// reference recordings, designed, cloned and interim voices, the rescue of refused library voices) and
// the game's own lines: a port (program/base/port.h) that program/voices/for_speech.cpp implements.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "program/base/fill.h"
#include "program/npcs/npc.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

struct VoicesPort {
  static constexpr Fill kFiller = Fill::Voices;
  static constexpr std::string_view kName = "speech.VoicesPort";
  virtual ~VoicesPort() = default;

  // A line's voice, called by the synthesis tasks as they choose it; requestSample on the shared pool
  // beside the line.
  // Whether the game should be asked for a sample of the person's voice. Absent: no sample is needed.
  virtual bool needsSample(const npcs::NPC& /*npc*/) { return false; }
  // Asks the game for a sample of the ped's voice. Absent: nothing.
  virtual void requestSample(const std::string& /*pedID*/, const npcs::NPC& /*npc*/) {}
  // The key of the person's reference recordings. Absent: empty, no reference set.
  virtual std::string referenceFor(const npcs::NPC& /*npc*/) { return {}; }
  // The person's designed voice on the engine, ready to speak with. Absent: empty, none.
  virtual std::string designedVoiceReady(const std::string& /*engine*/, const npcs::NPC& /*npc*/) { return {}; }
  // Whether a design for the person is running on the engine. Absent: false.
  virtual bool designBusy(const std::string& /*engine*/, const npcs::NPC& /*npc*/) { return false; }
  // The running design's voice, waited for at most limit. Absent: empty, nothing designed.
  virtual std::string waitDesigned(const std::string& /*engine*/, std::chrono::milliseconds /*limit*/,
                                   const npcs::NPC& /*npc*/) {
    return {};
  }
  // The person's cloned voice on the engine. Absent: empty, none.
  virtual std::string clonedVoiceReady(const std::string& /*engine*/, const npcs::NPC& /*npc*/) { return {}; }
  // A voice to speak with until the person's own is made. Absent: empty, none.
  virtual std::string interimVoice(const std::string& /*engine*/, const npcs::NPC& /*npc*/) { return {}; }
  // Whether the voice is one of the shared library's. Absent: false.
  virtual bool isLibraryVoice(const std::string& /*voice*/) { return false; }
  // Whether the engine's error refused the voice itself. Absent: false, nothing refused.
  virtual bool voiceRefused(const std::string& /*error*/) { return false; }
  // A voice in place of a refused library voice. Absent: empty, no rescue.
  virtual std::string rescueVoice(const std::string& /*voice*/) { return {}; }

  // The reference files joined into one WAV of at most maxSeconds, with its length in seconds. Called by
  // the synthesis tasks and by the voice clones made on the shared pool. Absent: cloning from references
  // is refused.
  virtual Result<std::pair<std::string, double>> referenceWAV(const std::vector<std::string>& /*files*/,
                                                              double /*maxSeconds*/) {
    return fail("reference recordings aren't available in this build");
  }

  // What the local engines use of voice identity, called by the synthesis tasks as they pick and prepare
  // a voice.
  // The recordings of a reference key ("npc:" + key, "game:" + hash). Absent: none.
  virtual std::vector<std::string> referenceFiles(const std::string& /*key*/) { return {}; }
  // The person's age. Absent: 0.
  virtual std::int64_t ageOf(const npcs::NPC& /*npc*/) { return 0; }
  // The median pitch of the audio in Hz. Absent: 0 (unknown).
  virtual double medianF0(const PCM& /*audio*/) { return 0; }
  // The audio at another rate. Absent: the audio unchanged.
  virtual PCM resample(const PCM& audio, int /*rate*/) { return audio; }

  // The game's own lines: the game speech context that may stand in for a line's spoken text and tone,
  // called in the task that queues the line (sayTone's caller); absent: empty, no game line fits. And the
  // note that the game was asked for one, by the speech player; absent: nothing is noted.
  virtual std::string gameLineFor(const std::string& /*spoken*/, const std::string& /*tone*/) { return {}; }
  virtual void expectGameLine(const std::string& /*id*/) {}
};

}  // namespace corvane::speech
