#pragma once
// The plug-in's settings from Corvane.exe's settings commands: each command only stores its values here,
// and the per-frame work reads them. Values live from load (the defaults below) until the next command;
// a lost link resets nothing, since Corvane.exe sends the settings again after every hello. The people
// radius, the threat-event and line-of-sight flags live with the world sampler that reads them, the keys
// and typing capture with the keyboard. Game thread only.
#include <cstdint>

#include "common/link_args.h"

namespace corvane::plugin {

inline constexpr int kMutedIds = 64;
inline constexpr int kNeededPeople = 32;
inline constexpr int kNeededVoices = 32;

struct FormationSettings {
  std::uint32_t kind = 0;  // 0 to 4, an index into Corvane.exe's formations
  float spacing = 2.0f;    // metres between companions, 0.5 to 10
  std::uint32_t pace = 0;  // 0 to 3, an index into Corvane.exe's paces
  bool companionsFight = true;
  bool keepPassengerSeat = true;
  float catchUpDistance = 75.0f;  // metres; 0 = off
  bool companionsDrawGuns = true;
};

struct PluginSettings {
  bool calmNear = true;
  float overheadNear = 3.0f;
  float overheadFar = 18.0f;
  float overheadMinAlpha = 0.2f;
  bool headLook = true;
  bool lipSync = true;  // the plug-in's lip sync; SPEAK gives a stopped person's game voice back while on
  bool mute = false;
  bool painMute = false;
  bool listMode = false;  // mute only the people on the muted-id list
  link::EntityId mutedIds[kMutedIds];
  std::int32_t mutedCount = 0;
  link::EntityId neededPeople[kNeededPeople];  // never silenced
  std::int32_t neededPeopleCount = 0;
  std::int32_t neededVoices[kNeededVoices];  // people with these voice values are never silenced
  std::int32_t neededVoicesCount = 0;
  FormationSettings formation;
};

PluginSettings& pluginSettings();

// Installs CALMNEAR, HEADLOOK, LIPSYNC, OVERHEAD, FORM, MUTEIDS, NEEDPEDS and NEEDVOICE.
void registerSettingsCommands();

}  // namespace corvane::plugin
