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

#include "platform/error.h"
#include "program/ai/messages.h"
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
  // The outside mod bus as the plug-in reports it. Filled by the mod API.
  Hook<Json()> viperStatus{Fill::Web, "DashboardPoints.viperStatus"};
  // A copy of the stored game-memory features. Filled by the companions' meet-up blips.
  Hook<Json()> gameMemory{Fill::Web, "DashboardPoints.gameMemory"};
  // One status sentence on the game's own lines. Filled by the game voices; absent, "".
  Hook<std::string()> vanillaTextStatus{Fill::Voices, "DashboardPoints.vanillaTextStatus"};

  // --- Lists (null while absent, answered as "[]") ---
  // Planned and past meet-ups between people, newest first, as NPCMeetup objects. Filled by the people.
  Hook<Json()> meetups{Fill::Web, "DashboardPoints.meetups"};
  // The dialogue log, oldest first, as DLine objects. Filled by the dialogue engine.
  Hook<Json()> dialogueLog{Fill::Web, "DashboardPoints.dialogueLog"};

  // --- In-game UI reports (null while absent: nothing reported yet) ---
  // {reported, text_labels, prompt_text, prompt_on, entity_decorators}. Filled by the in-game UI.
  Hook<Json()> nativeUIStatus{Fill::UI, "DashboardPoints.nativeUIStatus"};
  // {seen, kit, phone}. Filled by the in-game UI.
  Hook<Json()> appStatus{Fill::UI, "DashboardPoints.appStatus"};

  // --- Overview sources ---
  // When the latest screen description was made; nothing before the first. Filled by the vision
  // feature (the text itself comes from the template catalogue's sceneDescription point).
  Hook<std::optional<SystemTime>()> sceneDescribedAt{Fill::Web, "DashboardPoints.sceneDescribedAt"};
  // The local speech recogniser's status map. Filled by the speech-to-text area; absent, null.
  Hook<Json()> whisperStatus{Fill::Web, "DashboardPoints.whisperStatus"};

  // --- Settings ---
  // Sends the formation settings to the plug-in after a settings save that touched them. Filled by the
  // actions' formation; absent, nothing is sent.
  Hook<void()> sendFormation{Fill::Web, "DashboardPoints.sendFormation"};

  // --- Prompt preview ---
  // The whole message list of a dialogue request for a person, from the preview variables and the
  // person's record. Filled by the dialogue engine; absent, the preview renders the named prompt alone.
  Hook<Result<std::vector<ai::Msg>>(const Json& variables, const npcs::NPC& npc)> dialogueMessages{Fill::Web, "DashboardPoints.dialogueMessages"};
  // Adds the preview variables owned by later areas (the person's behaviour packages) to the map the
  // preview builds. Absent, those keys stay empty.
  Hook<void(Json& variables, const npcs::NPC& npc)> previewExtras{Fill::Web, "DashboardPoints.previewExtras"};

  // --- Framework pages ---
  // The emote catalogue as the assets page lists it: {hash (hash text), group (its name), name} per
  // emote, in catalogue order. Filled by the emotes; absent, null (no rows).
  Hook<Json()> emoteRows{Fill::Web, "DashboardPoints.emoteRows"};
  // The number of items of the clothing catalogue. Filled by the outfits; absent, 0.
  Hook<std::int64_t()> clothingCount{Fill::Web, "DashboardPoints.clothingCount"};
  // The vehicle rows of the assets page. Filled by the vehicles; absent, null (no rows).
  Hook<Json()> vehicleAssets{Fill::Web, "DashboardPoints.vehicleAssets"};
  // What the voice identity knows of a person for the inspector. Filled by the voices area; absent,
  // nothing (every field empty).
  Hook<VoiceDetail(const npcs::NPC& npc)> voiceDetail{Fill::Voices, "DashboardPoints.voiceDetail"};
};
DashboardPoints& dashboardPoints();

}  // namespace corvane::web
