#pragma once
// What the dashboard's summary routes read from the in-game UI, which sits above the web area: it
// fills each point from its install step. Until a point is filled the routes answer as for an empty
// source (null status maps), never a made-up value.
//
// Every point may be called from any request task, many at once, with no lock of ours held; a provider
// copies its data under its own lock and returns.
#include "program/base/hook.h"
#include "program/base/jsonfields.h"

namespace corvane::web {

struct DashboardPoints {
  // --- State map neighbours (each a status map, null while absent) ---
  // {help_text, titled, subtitles, why} of the game's own HUD texts. Filled by the in-game UI.
  Hook<Json()> nativeHUDStatus{Fill::UI, "DashboardPoints.nativeHUDStatus"};

  // --- In-game UI reports (null while absent: nothing reported yet) ---
  // {reported, text_labels, prompt_text, prompt_on, entity_decorators}. Filled by the in-game UI.
  Hook<Json()> nativeUIStatus{Fill::UI, "DashboardPoints.nativeUIStatus"};
  // {seen, kit, phone}. Filled by the in-game UI.
  Hook<Json()> appStatus{Fill::UI, "DashboardPoints.appStatus"};
};
DashboardPoints& dashboardPoints();

}  // namespace corvane::web
