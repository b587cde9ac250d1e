#pragma once
// Who fills a point: the subsystems of the system and the areas of this program that stand for them.
// A point names its filler in code so that the program can list what still waits, and a test can fail
// when an installed area leaves one of its points empty.
#include <string_view>

namespace corvane {

enum class Fill {
  // Areas of this build.
  Config,
  GameData,
  Link,
  SessionLog,
  Chains,
  Npcs,
  Ai,
  Templates,
  Events,
  Speech,
  Memory,
  Persona,
  Dialogue,
  Senses,
  Actions,
  Companions,
  Web,
  Knowledge,  // knowledge entries and the world-knowledge pack, in the memory area
  LocalSpeech,  // push-to-talk, the speech recogniser and the local speech engines, in the speech area
  Voices,
  // Subsystems of later areas.
  GameControl,
  Vehicles,
  Phone,
  UI,
  Plugins,
  // Parts of subsystems, each filled by the area that holds it.
  Narration,    // the dialogue's narration, Game Master scenes, ambient talk and reactions
  GameVoices,   // the game's own lines: capture, transcription, harvest and voice samples
  ModApi,       // the mod API for other mods and the framework routes
  CompanionPack,  // the companion pack and its launcher
  Deaths,         // the senses' deaths of known people
  PromptNotes,    // the senses' prompt notes on health, words, companions and getting around
  Encounters,     // encounters, errands and chance run-ins, in the phone area
  Gestures,       // the actions' outfits, emotes, paired animations and looks
  Belongings,     // the actions' items and money, given weapons, formation and pace
  Company,        // the companions' company texts and talking to the whole group
  Friends,        // the companions' friends fetched, brought along or newly made
  Restoring,      // making companions and bringing them back after a restart, a respawn or a drop
  Meetups,        // meet-ups between people, their blips and the map icons
  GameUI,         // the in-game UI's bridge to the game's own UI: notices, native help texts, the TALK
                  // prompt and map icons, the Manage interaction, the text box's options
  HudPhone,       // the in-game UI's heads-up phone, the game's apps and the in-game settings page
  Stories,        // the plug-ins' errand tasks and the story director
};

// The filler as the log and the wiring test name it ("memory", "senses").
std::string_view fillName(Fill fill);
// The install name of the area that fills it ("memory"), or "" when no area of this build does (the game
// UI bridge, whose last point still waits).
std::string_view fillArea(Fill fill);

}  // namespace corvane
