#pragma once
// What the voice and recording routes ask of the voice identity, which sits above the web area: its
// library of designed voices, the reference recordings and the clones made from them. The voices area
// fills every point from its install; until then the routes answer 501, never a made-up success.
//
// Every point may be called from any request task, many at once, with no lock of ours held.
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/hook.h"
#include "program/base/jsonfields.h"

namespace corvane::web {

struct VoiceRoutePoints {
  // The library table, newest first.
  Hook<Json()> designedTable{Fill::Voices, "VoiceRoutePoints.designedTable"};
  // The preview file path of the library voice with that id (the last when several have it); "" for none.
  Hook<std::string(const std::string& voiceID)> previewPath{Fill::Voices, "VoiceRoutePoints.previewPath"};
  // Forgets a person's designed voice and its assignment on that engine.
  Hook<void(const std::string& engine, const std::string& key)> forgetDesigned{Fill::Voices, "VoiceRoutePoints.forgetDesigned"};
  // The reference recordings as rows, and the harvester's status map.
  Hook<Json()> sampleRows{Fill::Voices, "VoiceRoutePoints.sampleRows"};
  Hook<Json()> harvestStatus{Fill::Voices, "VoiceRoutePoints.harvestStatus"};
  // The file name (without ".wav") of a person's own recording for their store key.
  Hook<std::string(std::string_view key)> npcFileKey{Fill::Voices, "VoiceRoutePoints.npcFileKey"};
  // The WAV files of a game voice hash's folder, in name order.
  Hook<std::vector<std::string>(std::string_view hash)> sampleFiles{Fill::Voices, "VoiceRoutePoints.sampleFiles"};
  // Forgets a cached clone and a remembered failure of that engine and reference key.
  Hook<void(const std::string& engine, const std::string& key)> forgetClone{Fill::Voices, "VoiceRoutePoints.forgetClone"};
  // Clones a voice on that engine from the files; the new voice id.
  Hook<Result<std::string>(const std::string& engine, const std::string& key, const std::vector<std::string>& files)> cloneFor{
      Fill::Voices, "VoiceRoutePoints.cloneFor"};
};
VoiceRoutePoints& voiceRoutePoints();

}  // namespace corvane::web
