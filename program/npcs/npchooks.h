#pragma once
// Registration points through which the NPC store reaches subsystems that are built on top of it
// (personas, memories and relations, companions, cars, speech, voices, events, the in-game UI).
// Each later subsystem installs its function once at start; until then the store does what the
// comment says for "absent". Functions marked "under the store lock" are called with the store lock
// held and must not take it (no npcSnapshot, withNPC, getNPC, npcName, allNPCs, saveNPCStore).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "program/core/jsonfields.h"
#include "program/core/hook.h"
#include "program/npcs/npc.h"

namespace corvane::npcs::hooks {

using corvane::Hook;

// Places: "district area" of the nearest named place within 2,500 m of (x, y), else empty.
// Absent: empty (the default background mix).
inline Hook<std::string(double x, double y)> districtNear;

// Items: what a new person carries (reads Police). Absent: nothing.
inline Hook<std::vector<std::string>(const std::string& key, const NPC& npc)> startingItems;

// Personas, all under the store lock. Absent: the fields stay as they are.
inline Hook<std::string(const std::string& modelKey)> modelNameFor;
inline Hook<std::string(const std::string& modelName, bool male, const std::string& group, std::int64_t popType)>
    pedTypeText;
inline Hook<void(NPC& npc, const PedFacts& ped)> noteFirstSeen;
inline Hook<void(NPC& npc)> fitToModel;
inline Hook<void(NPC& npc)> enforceModelJob;
// The persona paragraph's pieces; absent: empty texts.
inline Hook<std::string(int count, const NPC& npc)> traitsLens;
inline Hook<std::string(const NPC& npc)> sexualNote;
// Homes and wealth: "snowbird", "international", "tourist" or empty. Absent: empty.
inline Hook<std::string(const NPC& npc)> visitorKind;

// What people know of the player's name, at load under the store lock. Absent: nothing.
inline Hook<void(NPC& npc)> namesFromPersistReason;

// Per-person fields of mods, after a person spoke. Absent: nothing.
inline Hook<void(const std::string& id)> metaEnsure;
// Redraws the in-game labels that show names. Absent: nothing.
inline Hook<void()> refreshPromptLabel;

// Cars: a companion's line about driving. Absent: nothing.
inline Hook<void(const std::string& id, const std::string& text)> countDriveNag;
// Companions: behaviour packages when following starts or stops; the carried-weapons check.
inline Hook<void(const std::string& id, bool following, bool bodyguard)> companionPackages;
inline Hook<void(const std::string& id)> weaponCheck;
// Persistence: makes a person a persistent character. Absent: nothing.
inline Hook<void(const std::string& id, const std::string& reason)> persistNPC;

// Events: one event of the bus. Absent: nothing.
struct Event {
  std::string Type;
  Json Data;
  std::string Originator;
  std::string Target;
  std::string Text;
  int Importance = 0;
  bool ShortLived = false;
};
inline Hook<void(const Event& event)> emitEvent;

// Memories and relations, called without the store lock. Absent: nothing.
inline Hook<void(const std::vector<std::string>& keys)> deleteMemoriesOf;
inline Hook<void(const std::vector<std::string>& keys)> deleteRelationsOf;
inline Hook<void()> saveRelations;

// Speech and voices. Absent: Gemini accepts every voice; empty pools; the kind "stock"; no samples.
inline Hook<bool(const std::string& voice)> geminiVoiceOK;
inline Hook<std::vector<std::string>(bool male)> geminiPool;
inline Hook<std::vector<std::string>(bool male)> defaultVoicePool;
inline Hook<std::string(const NPC& npc)> effectiveVoiceKind;
inline Hook<std::vector<std::filesystem::path>(const std::string& voiceHash)> sampleFiles;

}  // namespace corvane::npcs::hooks
