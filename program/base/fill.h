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
  Web,
  Knowledge,  // knowledge entries and the world-knowledge pack, in the memory area
  Voices,
  // Subsystems that have no area in this build yet.
  GameControl,
  Companions,
  Vehicles,
  Phone,
  UI,
  Plugins,
  // Parts of built subsystems that are not built yet.
  Narration,    // the dialogue's narration, Game Master scenes, ambient talk and reactions
  LocalSpeech,  // push-to-talk, the speech recogniser and the local speech engines
  GameVoices,   // the game's own lines: capture, transcription, harvest and voice samples
  ModApi,       // the mod API for other mods and the framework routes
  CompanionPack,  // the companion pack and its launcher
  Fights,         // the senses' combat state, brawls and shouts
  Stealth,        // the senses' stealth and the hidden player
  Activities,     // the senses' player activities
  Deaths,         // the senses' deaths of known people
  Gestures,       // the actions' outfits, emotes, paired animations and looks
  Belongings,     // the actions' items and money, given weapons, formation and pace
};

// The filler as the log and the wiring test name it ("memory", "senses").
std::string_view fillName(Fill fill);
// The install name of the area that fills it ("memory"), or "" when no area of this build does.
std::string_view fillArea(Fill fill);

}  // namespace corvane
