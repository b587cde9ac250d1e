#pragma once
// What the NPC store needs of the voices above it, which know the voice a person speaks with and the
// game's recordings, and of the speech engines under them: a port (program/base/port.h) that
// program/voices/for_npcs.cpp implements.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/fill.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

// What the store knows of a speaker.
struct SpeakerState {
  bool dead = false;
  bool unconscious = false;
};

struct VoicePort {
  static constexpr Fill kFiller = Fill::Voices;
  static constexpr std::string_view kName = "npcs.VoicePort";
  virtual ~VoicePort() = default;

  // Picking or listing a voice, in the task that does it: any task that speaks, and the dashboard's and
  // the mod API's routes.
  // Whether Gemini has a voice of that name; absent: it accepts every voice.
  virtual bool geminiVoiceOK(const std::string& /*voice*/) { return true; }
  // The Gemini voices a person of that sex is given; absent: none.
  virtual std::vector<std::string> geminiPool(bool /*male*/) { return {}; }
  // The configured engine's own voices for that sex, when the settings name none; absent: none.
  virtual std::vector<std::string> defaultVoicePool(bool /*male*/) { return {}; }
  // Where the person's voice comes from ("stock", "override", "designed", ...); absent: "stock".
  virtual std::string effectiveVoiceKind(const NPC& /*npc*/) { return "stock"; }
  // The game's recordings of a voice hash; absent: none.
  virtual std::vector<std::filesystem::path> sampleFiles(const std::string& /*voiceHash*/) { return {}; }

  // Dead or unconscious, by key or entity id: before a model call for a person, in that call's task (any
  // task). Absent: neither, so the call goes ahead.
  virtual SpeakerState speakerState(std::string_view /*id*/) { return {}; }
};

}  // namespace corvane::npcs
