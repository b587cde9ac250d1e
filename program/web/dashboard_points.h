#pragma once
// What the dashboard's summary routes read from subsystems that sit above or beside the web area's
// dependencies: each of those areas fills its point from its install step. Until a
// point is filled the routes answer as for an empty source (null status maps, empty lists, zero counts,
// empty texts), never a made-up value.
//
// Every point may be called from any request task, many at once, with no lock of ours held; a provider
// copies its data under its own lock and returns.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/hook.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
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

struct DashboardPoints {
  // --- State map neighbours (each a status map, null while absent) ---
  // {help_text, titled, subtitles, why} of the game's own HUD texts. Filled by the in-game UI.
  Hook<Json()> nativeHUDStatus{Fill::UI, "DashboardPoints.nativeHUDStatus"};
  // One status sentence on the game's own lines. Filled by the game voices; absent, "".
  Hook<std::string()> vanillaTextStatus{Fill::Voices, "DashboardPoints.vanillaTextStatus"};

  // --- In-game UI reports (null while absent: nothing reported yet) ---
  // {reported, text_labels, prompt_text, prompt_on, entity_decorators}. Filled by the in-game UI.
  Hook<Json()> nativeUIStatus{Fill::UI, "DashboardPoints.nativeUIStatus"};
  // {seen, kit, phone}. Filled by the in-game UI.
  Hook<Json()> appStatus{Fill::UI, "DashboardPoints.appStatus"};

  // --- Framework pages ---
  // What the voice identity knows of a person for the inspector. Filled by the voices area; absent,
  // nothing (every field empty).
  Hook<VoiceDetail(const npcs::NPC& npc)> voiceDetail{Fill::Voices, "DashboardPoints.voiceDetail"};
};
DashboardPoints& dashboardPoints();

}  // namespace corvane::web
