#pragma once
// What the dashboard needs of the voice identity above it: its library of designed voices, the reference
// recordings and the clones made from them, the game's own lines and what it knows of a person's voice.
// A port (program/base/port.h) that program/voices/for_web.cpp implements. While it is not set, the
// voice library's and the recordings' routes answer 501 (a preview, 404), never a made-up success.
//
// Every call may come from any request task, many at once, with no lock of ours held.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/fill.h"
#include "program/base/jsonfields.h"
#include "program/npcs/npc.h"

namespace corvane::web {

// A person's voice as the voice identity sees it: the reference key of their recordings and its files,
// their speech style, and the designed voice assigned to them on the configured engine (with its match
// score), when there is one.
struct VoiceDetail {
  std::string Reference;
  std::vector<std::string> Files;
  std::string SpeechStyle;
  std::optional<std::string> Designed;
  double DesignedFit = 0;
};

struct VoicesPort {
  static constexpr Fill kFiller = Fill::Voices;
  static constexpr std::string_view kName = "web.VoicesPort";
  virtual ~VoicesPort() = default;

  // The voice library's routes, in their request tasks.
  // The library table, newest first. Absent: null.
  virtual Json designedTable() { return {}; }
  // The preview file path of the library voice with that id (the last when several have it). Absent: ""
  // (no preview).
  virtual std::string previewPath(const std::string& /*voiceID*/) { return {}; }
  // Forgets a person's designed voice and its assignment on that engine. Absent: nothing.
  virtual void forgetDesigned(const std::string& /*engine*/, const std::string& /*key*/) {}

  // The recording routes, in their request tasks; sampleRows also in the setup list's, which looks for a
  // first recording.
  // The reference recordings as rows. Absent: null.
  virtual Json sampleRows() { return {}; }
  // The harvester's status map. Absent: null.
  virtual Json harvestStatus() { return {}; }
  // The file name (without ".wav") of a person's own recording for their store key. Absent: "".
  virtual std::string npcFileKey(std::string_view /*key*/) { return {}; }
  // The WAV files of a game voice hash's folder, in name order. Absent: none.
  virtual std::vector<std::string> sampleFiles(std::string_view /*hash*/) { return {}; }
  // Forgets a cached clone and a remembered failure of that engine and reference key. Absent: nothing.
  virtual void forgetClone(const std::string& /*engine*/, const std::string& /*key*/) {}
  // Clones a voice on that engine from the files; the new voice id. Blocks on the cloning service: the
  // route's own task. Absent: the error that cloning waits for the voices.
  virtual Result<std::string> cloneFor(const std::string& /*engine*/, const std::string& /*key*/,
                                       const std::vector<std::string>& /*files*/) {
    return corvane::fail("voice cloning isn't available in this build (it waits for the voices)");
  }

  // One status sentence on the game's own lines, for the state map, in the state route's task (the status
  // line polls it). Absent: "".
  virtual std::string vanillaTextStatus() { return {}; }
  // What the voice identity knows of a person, in the tasks of the mod API's people and person routes (the
  // inspector). Absent: nothing (every field empty).
  virtual VoiceDetail voiceDetail(const npcs::NPC& /*npc*/) { return {}; }
};

}  // namespace corvane::web
