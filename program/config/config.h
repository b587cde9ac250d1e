#pragma once
// The program's settings: the Config record with its nested records, the built-in provider and role
// tables, and the one live configuration behind C() and updateConfig().
//
// The live configuration is an immutable snapshot: C() hands out a shared pointer to it and
// updateConfig() publishes a changed copy, so a snapshot in use never changes under its reader.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/version.h"
#include "program/base/jsonfields.h"
#include "program/base/signal.h"
#include "program/config/providers.h"

namespace corvane {

using StringList = std::vector<std::string>;
using StringMap = std::map<std::string, std::string>;

// The user's switch for one action of the action registry.
struct ActionSetting {
  bool Enabled = false;

  static constexpr auto jsonFields() { return std::tuple{field("enabled", &ActionSetting::Enabled)}; }
  bool operator==(const ActionSetting&) const = default;
};

// The saved state of one built-in plug-in; Settings is null (absent) or a map of any JSON values.
struct PluginState {
  bool Enabled = false;
  std::optional<std::map<std::string, Json>> Settings;

  static constexpr auto jsonFields() {
    return std::tuple{field("enabled", &PluginState::Enabled), field("settings", &PluginState::Settings)};
  }
  bool operator==(const PluginState&) const = default;
};

// The weights of the memory recall score.
struct MemWeights {
  double Semantic = 0.45;
  double Temporal = 0.15;
  double Actor = 0.15;
  double Emotional = 0.05;
  double Location = 0.1;
  double Keyword = 0.1;

  static constexpr auto jsonFields() {
    return std::tuple{field("semantic", &MemWeights::Semantic), field("temporal", &MemWeights::Temporal),
                      field("actor", &MemWeights::Actor),       field("emotional", &MemWeights::Emotional),
                      field("location", &MemWeights::Location), field("keyword", &MemWeights::Keyword)};
  }
  bool operator==(const MemWeights&) const = default;
};

// All settings, one field per key of config.json in the file's order. Scalars carry their defaults
// here; the tables (providers, roles, actions, plug-ins, moods, items, catalogue, version) are filled
// by defaultConfig(). Lists and maps are plain values: an empty list is written as null.
struct Config {
  std::int64_t Port = 8080;
  std::vector<Provider> Providers;
  std::map<std::string, Role> Roles;
  std::map<std::string, ActionSetting> Actions;
  std::int64_t KeyMenu = 114;
  std::int64_t KeyTalk = 0;
  std::int64_t KeyPtt = 78;
  bool MuteVanillaSpeech = true;
  std::string VanillaMute = "persistent";
  bool TranscribeVanilla = true;
  bool MutePain = false;
  double HearingRadius = 30.0;
  bool EmbeddedActions = true;
  bool ActionsEnabled = true;
  bool Subtitles = true;
  bool GameMaster = true;
  std::int64_t GMInterval = 45;
  std::int64_t GMMaxLines = 6;
  std::string DefaultTone = "neutral";
  bool ToneVoices = true;
  bool FaceAnims = true;
  std::string FaceTalk = "mic_chatter@mp_facial";
  StringMap FaceMoods;
  double NearbyRadius = 16.0;
  std::map<std::string, PluginState> Plugins;
  std::string Formation;
  double FormationSpacing = 0.0;
  std::string CompanionPace;
  std::map<std::string, double> TTSPrices;
  bool WorldEvents = true;
  StringList WorldEventsOff;
  bool CalmNear = true;
  bool GMFollowers = true;
  std::int64_t GMFollowersS = 35;
  double GMFollowersChance = 0.6;
  double RadioVoiceBoost = 1.25;
  std::int64_t FollowerLeashM = 100;
  bool GroupChatter = true;
  bool PersistAfterDeath = true;
  double MeetupRadiusM = 150.0;
  double MeetupWindowH = 4.0;
  std::int64_t GroupChatterMin = 45;
  bool MeetingWaypoint = true;
  bool QuickBios = true;
  std::int64_t BioBudget = 10;
  bool BridgeLines = false;
  bool NativePrompt = true;
  bool NativeMenu = false;
  bool NativeBlips = false;
  bool VoiceDesign = true;
  bool VoiceDesignFirst = true;
  double VoiceDesignMatch = 0.7;
  std::int64_t VoiceDesignPerHour = 60;
  bool Stealth = true;
  double VoiceMemoryDays = 3.0;
  bool SpeechNoise = false;
  bool PhoneAnim = true;
  std::string GameLines;
  bool Thoughts = true;
  std::int64_t ThoughtsKept = 15;
  bool DialectPass = false;
  bool TranslatorScenes = true;
  std::string TranslatorExtra;
  bool SelfTalk = true;
  std::int64_t SelfTalkS = 45;
  bool PlaceChatter = true;
  bool StaffInitiative = true;
  bool WeatherReactions = true;
  double ShoutRadius = 40.0;
  bool VoiceOcclusion = true;
  bool ThreatEvents = false;
  bool LoadVevivari = false;
  bool Diaries = true;
  std::int64_t DiaryMinutes = 30;
  std::int64_t FollowerDetourS = 120;
  bool HeadLook = true;
  bool LipsyncGame = true;
  bool Visemes = true;
  bool STTNameHints = true;
  bool STTNameHintsLocal = false;
  std::string SpeakerStrictness = "balanced";
  std::int64_t MaxChainDepth = 3;
  std::int64_t MaxRecentSpeech = 10;
  std::int64_t RecentSpeechWinS = 60;
  std::int64_t KeyContinue = 0;
  bool DecisionMoods = true;
  bool EmoteVerify = true;
  std::string PairedAnims;
  bool TakeoverCars = true;
  bool MeetupBlips = true;
  std::string MeetupIcon = "location";
  std::string CompanionIcon = "location";
  std::string CompanionIconColour = "friendly";
  bool BoneLipsync = false;
  bool AIOn = true;
  bool CompanionsDrawGuns = true;
  bool HotWordMemories = false;
  std::string TalkPromptMode = "textbox";
  bool PlayerOutfitVision = true;
  bool CarStopEvents = true;
  bool AreaEvents = true;
  std::string StartupNPCWipe = "half";
  bool SubsOffscreenBottom = true;
  bool AreaReactions = true;
  bool NPCManage = false;
  double NPCManageRange = 2.5;
  bool GamePhone = true;
  std::string SubtitleMode = "overhead";
  double OverheadHeight = 1.15;
  double OverheadSize = 0.021;
  double OverheadMaxDist = 18.0;
  bool OverheadVanilla = true;
  double OverheadMinAlpha = 0.2;
  std::int64_t KnowledgeMax = 12;
  bool KnowledgeNearby = true;
  std::int64_t KnowledgeBudget = 1600;
  bool LoreEnabled = true;
  bool GMReactions = true;
  double GMReactChance = 1.0;
  std::int64_t GMReactGapS = 5;
  bool Narration = true;
  bool NarrationSpoken = false;
  bool WitnessReactions = true;
  std::int64_t EventTtlMinutes = 8;
  bool MetricTemperature = false;
  std::string TTSEngine = "windows";
  std::string TTSProvider = "openai";
  std::string TTSModel = "gpt-4o-mini-tts";
  StringList MaleVoices;
  StringList FemaleVoices;
  std::string NarratorVoice;
  std::string ElevenlabsKey;
  double Volume = 1.3;
  double NarratorVolume = 1.0;
  std::string STTProvider = "whisper_local";
  std::string STTModel = "whisper-1";
  std::string STTLanguage = "en";
  bool UseDecisions = true;
  std::int64_t SpeakerFollowUps = 2;
  bool Emotes = true;
  bool EmoteMetaPick = true;
  bool RuruzuvadItems = true;
  std::int64_t RuruzuvadInterval = 180;
  bool AutoBios = true;
  bool MemorySummaries = true;
  bool LogVanillaSpeech = true;
  StringList PlayerItems;
  StringMap PlayerBio;
  bool SetupDone = false;
  std::string PlayerName;
  std::string ConfigVersion = kVersion;
  bool PromptCaching = true;
  bool TriggersEnabled = true;
  std::map<std::string, bool> TriggerStates;
  bool TalkPackage = true;
  std::int64_t TalkPackageIdleS = 20;
  std::int64_t MemoryMaxRecall = 5;
  std::int64_t MemoryConcurrency = 3;
  std::int64_t MemMaxGapS = 120;
  std::int64_t MemMaxSegmentS = 600;
  std::int64_t MemMinSegmentS = 0;
  std::int64_t MemMaxEvents = 40;
  std::int64_t MemMinEvents = 3;
  double MemDecayDays = 14.0;
  double MemSimilarityThreshold = 0.0;
  double MemMinRelevance = 0.12;
  corvane::MemWeights MemWeights;
  bool MemorySearchQuery = false;
  std::string EmbeddingProvider = "local";
  std::string EmbeddingModel = "text-embedding-3-small";
  bool WhisperAutoStart = true;
  std::string WhisperModel = "ggml-base.en.bin";
  std::int64_t WhisperPort = 8178;
  bool WhisperGpu = false;
  bool VoiceCloning = true;
  bool HarvestSamples = true;
  bool VoiceSampling = true;
  double FeedY = 0.3;
  std::int64_t KeyPhone = 113;
  std::int64_t KeyGameMenu = 116;
  bool GMTexts = true;
  std::int64_t GMTextMinutes = 45;
  bool GameNotices = true;
  bool GameVoiceFx = true;
  std::string InworldModel = "inworld-tts-2-flash";
  std::string GeminiTTSModel = "gemini-3.8-flash-tts";
  std::string GeminiTTSLang = "en-US";
  std::string GeminiTTSStyle = "A street-level Vice City local talking, not performing; natural, unscripted";
  StringList GeminiMaleVoices;
  StringList GeminiFemaleVoices;
  std::string ElevenlabsModel = "eleven_flash_v2_5";
  bool APICallbacksOnly = true;
  std::string SaveChain = "default";
  bool PersistFriends = true;
  bool PersistFriendsOfContacts = true;
  double AcquaintanceAt = 3.0;
  double FriendAt = 10.0;
  std::int64_t ConfidantFam = 40;
  std::int64_t ConfidantAff = 75;
  std::int64_t KeepAliveMax = 16;
  bool NameTag = true;
  double NameTagX = 0.962;
  double NameTagY = 0.941;
  bool CombatChatter = true;
  std::int64_t CombatChatterS = 4;
  bool DynamicBios = false;
  bool CompKnowMoney = true;
  bool CombatState = true;
  bool ModelPerSpeaker = true;
  std::string Qwen3ttsModel = "0.6B";
  bool CompanionsFight = true;
  bool KeepPassengerSeat = true;
  std::int64_t CompanionCatchUpM = 75;
  bool KeepFirstVoice = true;
  bool NewVoiceOnPersist = false;
  std::string Language = "en";
  bool ViseSpatialVoices = true;
  bool MeetBlips = true;
  std::int64_t Qwen3ttsPort = 8890;
  std::string Qwen3ttsLanguage = "English";
  std::int64_t PocketttsPort = 8891;
  bool PocketttsClone = true;
  std::int64_t PocketttsThreads = 2;
  bool Almanac = false;
  std::string HFToken;
  std::string CompanionScript = "bodyguard";
  bool CompKnowCar = true;
  std::int64_t FollowerIdleS = 240;
  std::int64_t CarFollowNearS = 5;
  std::int64_t CarFollowMidS = 10;
  std::int64_t CarFollowFarS = 20;
  std::int64_t GoOverRangeM = 200;
  std::int64_t GoOverReturnM = 200;
  StringMap StreetLabels;
  bool PlayerActivities = true;
  StringList DisabledNatives;
  StringMap ScriptLabels;
  StringMap VoiceOverrides;
  bool operator==(const Config&) const = default;
};

// One row of the built-in role table.
struct BuiltinRole {
  std::string_view Name;
  std::string_view Label;
  std::string_view UsedFor;
  Role Default;
  bool InUse = true;
};

// The twelve built-in roles, in order.
std::span<const BuiltinRole> builtinRoles();

// A fresh list of the 19 built-in providers, in order, without keys.
std::vector<Provider> defaultProviders();

// The eight default face moods (mood word to facial clip).
StringMap defaultFaceMoods();

// A new record with every default; shares nothing with other records.
Config defaultConfig();

// ---- The live configuration -------------------------------------------------------------------

using ConfigRef = std::shared_ptr<const Config>;

// The live configuration: an immutable snapshot, cheap to take, safe from any task. Never changes
// under its holder; take a new one to see later changes. Before loadConfig() it is defaultConfig().
// A caller that wants to change a copy makes one: `Config mine = *C();`.
ConfigRef C();

// The copy of a record that callers may change freely (all lists and maps are values).
Config cloneConfig(const Config& config);

// Runs change on a copy of the live record and publishes it, then saves, re-sends the game settings
// and wakes the in-game UI (through the registered receivers). Any task may call it; changes are
// applied one at a time. A secret (provider key, ElevenLabs key, token) that change left holding the
// masked-key mark keeps its previous value; the refusal is logged. The change is in force either way;
// the result says whether config.json was saved too (the failure is logged as well).
Result<void> updateConfig(const std::function<void(Config&)>& change);

// A copy of the configured provider with that id (exact match), or nothing.
std::optional<Provider> providerByID(std::string_view id);

// True when version text a is lower than b ("2.1" equals "2.1.0"; "1.10.0" is above "1.9.0").
bool versionLess(std::string_view a, std::string_view b);

// Reads, migrates, clamps, publishes and saves the configuration of program folder dir. Problems are
// logged; defaults are used where needed. Called by the entry before the session logs open.
void loadConfig(const std::filesystem::path& dir);

// Writes the live configuration to config.json (through config.json.tmp) and config.json.bak.
// Problems are logged and returned. Any task may call it.
Result<void> saveConfig();

// Brings the roles of a record being loaded up to date: old names renamed, missing or empty built-in
// roles reset to their defaults, unknown roles dropped.
void migrateRoles(Config& config);

// Fills the settings of the chatty plug-ins (agency, intel) of a record being loaded from a file
// older than 1.17.0.
void migrateChattyPlugins(Config& config);

// Names of providers whose key loadConfig() had to clear (saved masked by an older version).
std::vector<std::string> lostKeyProviders();

// The most config.json may take after a change from the dashboard: far above any real configuration
// (tens of kilobytes), so that no request can fill the disk or the program's memory with settings.
inline constexpr std::size_t kConfigFileLimit = 1024 * 1024;

// The configuration file's text: two-space indent, keys in record order, maps sorted, <, > and &
// escaped, empty lists as null; no line feed at the end. An error for a value JSON cannot hold.
Result<std::string> encodeConfig(const Config& config);

// Decodes the keys of a JSON object onto config; keys the object lacks keep their values. The first
// value of a wrong type as an Error naming the key (the other keys are still decoded).
Result<void> decodeConfigKeys(const Json& object, Config& config);

// ---- Registration points filled by later subsystems ---------------------------------------------

// An action of the action registry as the configuration sees it.
struct ActionDefault {
  std::string Name;
  bool DefaultOn = false;
};

// The configuration's registration points (a part of the program).
struct ConfigPoints {
  // Every published change (the record before and after), after the save, on the changing task. Any
  // number of listeners; they must not call updateConfig.
  Signal<ConfigRef, ConfigRef> changed;
};
ConfigPoints& configPoints();

}  // namespace corvane
