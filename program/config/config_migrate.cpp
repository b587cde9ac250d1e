// Bringing a configuration of an older program version up to date, and keeping values in range.
// The steps run strictly in this order; later steps may overwrite what earlier ones set.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "program/config/config.h"
#include "program/config/config_internal.h"
#include "program/base/log.h"
#include "program/base/text.h"

namespace corvane {
namespace {

// The comparison is exact, case included, and an empty value fails unless it is listed. The checks
// below rely on that to send empty or unknown text to a default.
bool oneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// The reference points into the static role table, or to one shared empty role for an unknown
// name, so it stays valid after the call.
const Role& builtinDefault(std::string_view name) {
  for (const auto& row : builtinRoles())
    if (row.Name == name) return row.Default;
  static const Role none;
  return none;
}

// Overwrites the named keys and leaves other settings alone. A plug-in without a settings map gets
// an empty one first, because the optional must hold a map before it is indexed.
void setSettings(PluginState& state, std::initializer_list<std::pair<const char*, Json>> values) {
  if (!state.Settings) state.Settings.emplace();
  for (const auto& [key, value] : values) (*state.Settings)[key] = value;
}

// A plug-in that must be on: added when missing, switched on when off, its settings kept.
void switchOn(Config& c, const std::string& id) { c.Plugins[id].Enabled = true; }

// An existing entry stays as it is, even when the user switched it off; switchOn would turn it on.
void addPluginWhenMissing(Config& c, const std::string& id) {
  if (!c.Plugins.contains(id)) c.Plugins[id] = PluginState{true, std::map<std::string, Json>{}};
}

// Only exact names are replaced; the order of the models and their other values stay. The flag is
// set but never cleared here, so the caller must start it at false.
void renameModels(Role& role, std::initializer_list<std::string_view> from, std::string_view to, bool& changed) {
  for (auto& m : role.Models)
    if (oneOf(m.Name, from)) {
      m.Name = to;
      changed = true;
    }
}

// Blank text or an untouched earlier catalogue is replaced by the built-in one, text that already
// holds the marker searched for below is kept, and other text is merged. Without a merge result
// the user's text stays.
void migratePairedCatalog(Config& c) {
  std::string builtin = configdetail::builtinPairedCatalog();
  if (builtin.empty()) return;  // no catalogue known yet: keep the user's text
  auto text = trimSpace(c.PairedAnims);
  if (text.empty() || text == trimSpace(configdetail::kEarlierPairedCatalog)) {
    c.PairedAnims = builtin;
  } else if (c.PairedAnims.find("0x2534f4cb") == std::string::npos) {
    if (auto merged = configdetail::mergePairedCatalog(c.PairedAnims)) c.PairedAnims = *merged;
  }
}

}  // namespace

namespace configdetail {

// Compared as a whole with the user's text, so it must stay exactly as it is: with one character
// changed, an untouched copy would count as edited and be merged instead of replaced.
const std::string_view kEarlierPairedCatalog =
    "hug | mp_ped_interaction | hugs_guy_a | mp_ped_interaction | hugs_guy_b | 1.0 | 0 | 180 | 0 | 0\n"
    "handshake | mp_ped_interaction | handshake_guy_a | mp_ped_interaction | handshake_guy_b | 1.0 | 0 | 180 | 0 | 0\n"
    "high five | mp_ped_interaction | highfive_guy_a | mp_ped_interaction | highfive_guy_b | 1.0 | 0 | 180 | 0 | 0\n"
    "kiss | mp_ped_interaction | kisses_guy_a | mp_ped_interaction | kisses_guy_b | 0.9 | 0 | 180 | 0 | 0\n"
    "hand something over | mp_common | givetake1_a | mp_common | givetake1_b | 1.0 | 0 | 180 | 0 | 0\n"
    "headbutt | melee@unarmed@streamed_variations | plyr_takedown_front_headbutt | "
    "melee@unarmed@streamed_variations | victim_takedown_front_headbutt | 1.0 | 0 | 180 | 0 | 0\n"
    "slap | melee@unarmed@streamed_variations | plyr_takedown_front_slap | melee@unarmed@streamed_variations | "
    "victim_takedown_front_slap | 1.0 | 0 | 180 | 0 | 0";

// Lines behind below() bring an older file up to date; lines without it repair values at every
// load. The version passed in stays fixed throughout, and loadConfig stores the new one
// afterwards, so a saved file does not run the steps again. The steps are not sorted by version:
// the last assignment in the text wins, not the one for the newest version.
void applyVersionSteps(Config& c, std::string_view version) {
  // Parts compare as numbers and missing parts count as 0: 1.9.0 is below 1.15.0, but 2.1 is not
  // below 2.1.0. An empty version is below every step.
  auto below = [&](std::string_view v) { return versionLess(version, v); };

  if (below("1.3")) {
    c.NameTag = c.CombatChatter = c.PlayerActivities = c.PersistFriends = c.PersistFriendsOfContacts = true;
    // A 0 marks the whole group as unset; a file with its own threshold keeps all six values at
    // this point.
    if (c.AcquaintanceAt == 0) {
      c.AcquaintanceAt = 3;
      c.FriendAt = 10;
      c.KeepAliveMax = 16;
      c.CombatChatterS = 9;
      c.NameTagX = 0.985;
      c.NameTagY = 0.8;
    }
  }
  // A null trigger_states map is simply empty here.
  if (below("1.2")) {
    // Only an empty provider key is filled, so a key entered there wins. A masked key copied here
    // is still removed, because loadConfig clears damaged keys after these steps.
    for (auto& p : c.Providers)
      if (p.ID == "elevenlabs" && p.APIKey.empty() && !c.ElevenlabsKey.empty()) p.APIKey = c.ElevenlabsKey;
    bool openAIKey = std::any_of(c.Providers.begin(), c.Providers.end(),
                                 [](const Provider& p) { return p.ID == "openai" && !p.APIKey.empty(); });
    // Moves speech recognition to the local server only when OpenAI was chosen, or nothing was,
    // and its key is missing. Another chosen provider stays.
    if (!openAIKey && (c.STTProvider == "openai" || c.STTProvider.empty())) {
      c.STTProvider = "whisper_local";
      c.STTModel = "whisper-1";
    }
  }
  if (below("1.3.1")) c.DisabledNatives.push_back("0x45784518C096EBA4");
  // Partly intermediate values: a file this old also passes the 1.16.2 step, which turns the
  // reaction chance from 0.45 to 1 and the gap from 20 to 5.
  if (below("1.5.0")) {
    c.VanillaMute = "persistent";
    c.TranscribeVanilla = c.GMReactions = true;
    c.GMReactChance = 0.45;
    c.GMReactGapS = 20;
    c.LogVanillaSpeech = true;
    c.KnowledgeMax = 12;
    c.KnowledgeNearby = true;
    c.DefaultTone = "neutral";
    c.ToneVoices = c.RuruzuvadItems = c.FaceAnims = true;
    c.FaceTalk = "mic_chatter@mp_facial";
  }
  if (below("1.6.0")) {
    c.Stealth = true;
    c.VoiceMemoryDays = 3;
    c.SpeechNoise = c.PhoneAnim = false;
    c.Visemes = true;
    c.KeyContinue = 0;
    c.STTNameHints = true;
    c.STTNameHintsLocal = false;
    c.SpeakerStrictness = "balanced";
    c.MaxChainDepth = 3;
    c.MaxRecentSpeech = 6;
    c.RecentSpeechWinS = 60;
    c.DecisionMoods = true;
  }
  if (below("1.7.0")) {
    c.EmoteVerify = true;
    c.SubtitleMode = "overhead";
    c.OverheadHeight = 1.15;
    c.OverheadSize = 0.021;
    c.OverheadMaxDist = 18;
  }
  if (!oneOf(c.GameLines, {"all", "off", "short"})) c.GameLines = "off";
  if (below("1.15.0")) c.QuickBios = true;
  if (below("1.19.0")) {
    // Scales by 1.3 and rounds to two decimals: 0.5 becomes 0.65. Values above 1.05 stay, and 0 or
    // less is left to the check below, which gives 1.3.
    if (c.Volume > 0 && c.Volume <= 1.05) c.Volume = std::round(c.Volume * 1.3 * 100) / 100;
    if (c.NarratorVolume <= 0) c.NarratorVolume = 1;
  }
  if (c.Volume <= 0) c.Volume = 1.3;
  if (c.Volume > 3) c.Volume = 3;
  // Still older files change two of these again: BridgeLines returns to true below 1.16.0, and
  // VoiceDesignPerHour becomes 20 below 1.15.1.
  if (below("1.18.0")) {
    c.OverheadVanilla = true;
    c.VoiceDesignPerHour = std::max<std::int64_t>(c.VoiceDesignPerHour, 60);
    c.BridgeLines = false;
  }
  if (below("1.17.0")) {
    c.Thoughts = true;
    c.ThoughtsKept = 15;
    c.DialectPass = c.SelfTalk = true;
    c.SelfTalkS = 45;
    c.PlaceChatter = c.StaffInitiative = c.WeatherReactions = true;
    c.ShoutRadius = 40;
    c.VoiceOcclusion = c.GMFollowers = true;
    c.GMFollowersS = 12;
    migrateChattyPlugins(c);
    c.MaxRecentSpeech = std::max<std::int64_t>(c.MaxRecentSpeech, 10);
  }
  // Too small gives the default, too large gives the limit: 0 becomes 15, 500 becomes 200.
  if (c.ThoughtsKept < 1) c.ThoughtsKept = 15;
  if (c.ThoughtsKept > 200) c.ThoughtsKept = 200;
  if (c.SelfTalkS < 15) c.SelfTalkS = 15;
  if (below("1.23.0")) {
    c.Diaries = true;
    c.DiaryMinutes = 30;
  }
  // 0 or less counts as unset and gives 120; other values move to the nearest limit, so 5 becomes
  // 10 and 900 becomes 600.
  if (c.FollowerDetourS <= 0) c.FollowerDetourS = 120;
  else c.FollowerDetourS = std::clamp<std::int64_t>(c.FollowerDetourS, 10, 600);
  if (c.ShoutRadius < 10) c.ShoutRadius = 40;
  if (below("1.16.3")) c.HeadLook = true;
  if (below("1.16.2")) {
    // Anything up to 12 becomes 6 and longer intervals are halved: 30 becomes 15, while 4 rises to
    // 6.
    c.GMInterval = c.GMInterval <= 12 ? 6 : c.GMInterval / 2;
    c.GMReactions = true;
    c.GMReactChance = 1;
    c.GMReactGapS = 5;
    c.WitnessReactions = c.CombatChatter = true;
    c.CombatChatterS = 4;
  }
  if (below("1.16.0")) c.BridgeLines = c.NativePrompt = true;
  if (below("1.15.1")) {
    c.VoiceDesign = c.VoiceDesignFirst = true;
    c.VoiceDesignMatch = 0.7;
    c.VoiceDesignPerHour = 20;
  }
  if (below("1.14.0")) c.MeetingWaypoint = true;
  if (below("1.13.0")) {
    c.WorldEvents = c.CalmNear = c.GMFollowers = true;
    c.GMFollowersS = 30;
  }
  if (c.GMFollowersS < 6) c.GMFollowersS = 6;
  if (below("1.23.0")) c.GMFollowersS = 45;
  if (c.GMFollowersS > 300) c.GMFollowersS = 300;
  if (below("2.0.5")) c.PersistAfterDeath = true;
  if (c.BioBudget < 1) c.BioBudget = 10;
  if (below("2.0.31")) {
    // A file at 1.10.0 runs through 12, 30 and 45 and ends here at 35. A file at 2.0.0 keeps 20,
    // while 60 becomes 35.
    if (c.GMFollowersS > 44) c.GMFollowersS = 35;
    // Files below 1.25.0 don't keep this 0.6, since that step further down sets 0.5.
    if (c.GMFollowersChance < 0.6) c.GMFollowersChance = 0.6;
  }
  if (below("2.0.28")) c.GamePhone = true;
  if (below("2.0.26")) c.NPCManage = true;
  if (below("2.0.24")) c.BoneLipsync = false;
  if (below("2.0.22")) {
    c.MeetupBlips = true;
    c.MeetupIcon = "location";
    c.CompanionIcon = "location";
    c.CompanionIconColour = "friendly";
  }
  if (below("2.0.21")) {
    if (trimSpace(c.PairedAnims).empty()) {
      if (auto builtin = configdetail::builtinPairedCatalog(); !builtin.empty()) c.PairedAnims = builtin;
    }
    c.TakeoverCars = true;
    // These two are switched on even when the user had them off.
    switchOn(c, "kidnap");
    switchOn(c, "syndicate");
  }
  if (below("2.0.16")) {
    // Removes four of the five values migrateChattyPlugins writes in the 1.17.0 step, so this must
    // run after it; include_friends stays.
    if (auto it = c.Plugins.find("agency"); it != c.Plugins.end() && it->second.Settings)
      for (const char* key : {"interval_min", "cooldown_min", "cue_gap_s", "forcing"}) it->second.Settings->erase(key);
    if (auto it = c.Plugins.find("hearts"); it != c.Plugins.end() && it->second.Settings) {
      auto& settings = *it->second.Settings;
      // The type check comes first, so a value that isn't a number is kept and never read as one.
      // A decay of 2 is removed, 3 stays.
      if (auto d = settings.find("decay_h");
          d != settings.end() && d->second.is_number() && d->second.get<double>() <= 2)
        settings.erase(d);
    }
  }
  if (below("2.0.13")) addPluginWhenMissing(c, "drunk");
  if (below("2.0.53")) addPluginWhenMissing(c, "weapon");
  if (below("2.0.11")) {
    c.KnowledgeBudget = 1600;
    c.LoreEnabled = true;
  }
  if (below("1.28.0")) {
    c.DialectPass = false;
    c.TranslatorScenes = true;
  }
  if (below("1.27.0")) {
    c.GroupChatter = true;
    c.GroupChatterMin = 8;
  }
  // Out of range on either side gives the default, not the nearest limit: 5000 becomes 150, not
  // 2000. The next two checks work the same way.
  if (c.MeetupRadiusM < 20 || c.MeetupRadiusM > 2000) c.MeetupRadiusM = 150;
  if (c.MeetupWindowH <= 0 || c.MeetupWindowH > 48) c.MeetupWindowH = 4;
  if (c.FollowerLeashM < 10 || c.FollowerLeashM > 1000) c.FollowerLeashM = 100;
  if (below("1.26.1"))
    if (auto it = c.Roles.find("UniversalTranslator"); it != c.Roles.end()) {
      bool changed = false;
      renameModels(it->second, {"google/gemini-2.5-flash"}, "google/gemini-3-flash-preview", changed);
    }
  if (below("1.25.0")) {
    c.GMFollowersChance = 0.5;
    c.RadioVoiceBoost = 1.25;
  }
  if (c.GMFollowersChance < 0 || c.GMFollowersChance > 1) c.GMFollowersChance = 0.5;
  if (c.RadioVoiceBoost < 1 || c.RadioVoiceBoost > 2) c.RadioVoiceBoost = 1.25;
  if (below("1.12.0")) c.OverheadMinAlpha = 0.2;
  if (below("1.9.0")) c.LipsyncGame = true;
  if (below("1.8.0") || c.NearbyRadius <= 0) c.NearbyRadius = 16;
  if (!oneOf(c.SubtitleMode, {"overhead", "bottom", "off", "npc"})) c.SubtitleMode = "overhead";
  if (c.OverheadSize <= 0) c.OverheadSize = 0.021;
  if (!oneOf(c.SpeakerStrictness, {"balanced", "chatty", "strict"})) c.SpeakerStrictness = "balanced";
  if (c.MaxChainDepth < 1) c.MaxChainDepth = 3;
  if (c.RecentSpeechWinS < 1) c.RecentSpeechWinS = 60;
  // Only an empty map is filled; one that holds some moods is not completed.
  if (c.FaceMoods.empty()) c.FaceMoods = defaultFaceMoods();
  if (c.GMReactChance < 0 || c.GMReactChance > 1) c.GMReactChance = 0.45;
  if (c.GMReactGapS < 3) c.GMReactGapS = 5;
  if (!oneOf(c.VanillaMute, {"all", "none", "talked", "persistent"})) c.VanillaMute = "persistent";
  // Derived from VanillaMute at every load, so it overrides what the file holds and must come
  // after the check above has settled the text.
  c.MuteVanillaSpeech = c.VanillaMute != "none";
  if (below("1.4.5")) c.HarvestSamples = c.GameVoiceFx = true;
  if (below("1.3.4")) c.VoiceSampling = true;
  if (below("1.4.1") && c.KeyTalk == 115) c.KeyTalk = 0;
  if (below("1.4.0")) {
    c.FeedY = 0.3;
    c.KeyPhone = 113;
    c.GMTexts = true;
    c.GMTextMinutes = 15;
    c.GameNotices = true;
  }
  // Moves the tag only when it sits exactly where the 1.3 step puts it. Both places use the same
  // literals, so the equality test works, and a tag the user placed elsewhere stays.
  if (below("1.3.2") && c.NameTagX == 0.985 && c.NameTagY == 0.8) {
    c.NameTagX = 0.962;
    c.NameTagY = 0.941;
  }
  if (below("1.3.2") && (c.InworldModel.empty() || c.InworldModel == "inworld-tts-1.5-max"))
    c.InworldModel = "inworld-tts-2-flash";
  for (auto& [name, role] : c.Roles) {
    // The same model names under another provider are left alone.
    if (role.Provider != "deepseek") continue;
    bool changed = false;
    renameModels(role, {"deepseek-chat", "deepseek-reasoner"}, "deepseek-flash", changed);
    if (changed)
      logf("role {}: DeepSeek retired deepseek-chat/deepseek-reasoner (Jul 24, 2026): now deepseek-flash", name);
  }
  if (oneOf(c.InworldModel, {"inworld-tts-1", "inworld-tts-1.5-mini"})) c.InworldModel = "inworld-tts-2-flash";
  else if (c.InworldModel == "inworld-tts-1-max") c.InworldModel = "inworld-tts-2";
  if (c.FollowerIdleS < 1) c.FollowerIdleS = 240;
  // Raises but never lowers: the 15 and 8 set by steps above become 45, while 60 stays.
  if (below("2.0.62")) {
    c.GMTextMinutes = std::max<std::int64_t>(c.GMTextMinutes, 45);
    c.GroupChatterMin = std::max<std::int64_t>(c.GroupChatterMin, 45);
  }
  if (c.ConfidantFam < 1) c.ConfidantFam = 40;
  if (c.ConfidantAff < 1 || c.ConfidantAff > 100) c.ConfidantAff = 75;
  if (c.CompanionScript != "follow") c.CompanionScript = "bodyguard";
  if (below("2.1.12")) {
    if (c.StartupNPCWipe.empty()) c.StartupNPCWipe = "half";
    c.SubsOffscreenBottom = true;
  }
  if (below("2.1.16")) migratePairedCatalog(c);
  // Port 0 marks the group as unset; with another port all three values are kept.
  if (c.PocketttsPort == 0) {
    c.PocketttsPort = 8891;
    c.PocketttsClone = true;
    c.PocketttsThreads = 2;
  }
  // Equality instead of below(): among files from 2.0.86 on, only one marked exactly 2.1.12 gets
  // this. Files below 2.0.86 get it further down.
  if (version == "2.1.12") c.ViseSpatialVoices = true;
  if (below("2.1.2")) c.AreaEvents = c.AreaReactions = true;
  if (below("2.1")) c.CompanionsDrawGuns = true;
  if (c.TalkPromptMode != "voice") c.TalkPromptMode = "textbox";
  if (below("2.0.90")) c.PlayerOutfitVision = c.CarStopEvents = true;
  // Placed after the older steps so that it reverses the PhoneAnim of 1.6.0 and the NPCManage of
  // 2.0.26.
  if (below("2.0.89")) {
    c.PhoneAnim = true;
    c.NPCManage = false;
    c.AIOn = true;
  }
  if (below("2.0.88") && c.NPCManageRange == 0) c.NPCManageRange = 2.5;
  if (below("2.0.87") && c.KeyGameMenu == 0) c.KeyGameMenu = 116;
  if (below("2.0.86")) c.ViseSpatialVoices = c.MeetBlips = true;
  if (below("2.0.76")) c.KeepFirstVoice = true;
  if (below("2.0.75")) c.CompanionCatchUpM = 75;
  if (below("2.0.72")) c.CompanionsFight = c.KeepPassengerSeat = true;
  if (below("2.0.71")) {
    c.ModelPerSpeaker = true;
    // An empty model marks the group as unset, so a chosen model keeps its port and language.
    if (c.Qwen3ttsModel.empty()) {
      c.Qwen3ttsModel = "0.6B";
      c.Qwen3ttsPort = 8890;
      c.Qwen3ttsLanguage = "English";
    }
  }
  if (below("2.0.66")) c.CombatState = true;
  if (below("2.0.56")) c.CompKnowMoney = c.CompKnowCar = true;
  if (below("2.0.53") && c.RuruzuvadInterval == 45) c.RuruzuvadInterval = 180;
  // One bad value replaces all three, so they stay in proportion: 5, 0, 30 becomes 5, 10, 20.
  if (c.CarFollowNearS < 1 || c.CarFollowMidS < 1 || c.CarFollowFarS < 1) {
    c.CarFollowNearS = 5;
    c.CarFollowMidS = 10;
    c.CarFollowFarS = 20;
  }
  if (c.GoOverRangeM < 1 || c.GoOverReturnM < 1) c.GoOverRangeM = c.GoOverReturnM = 200;
  if (c.GeminiTTSModel.empty()) {
    c.GeminiTTSModel = "gemini-3.8-flash-tts";
    c.GeminiTTSLang = "en-US";
    // Taken from a fresh record, so the default style text is written in one place only.
    c.GeminiTTSStyle = Config{}.GeminiTTSStyle;
  }
}

}  // namespace configdetail

// Works in three passes: move old role names to new ones, fill roles that can't be used, then drop
// unknown names. Dropping must come last, or an old name would be gone before its model was
// carried over.
void migrateRoles(Config& config) {
  struct Renamed {
    std::string_view from, to;
  };
  // An empty target means the old role is dropped without a successor.
  static constexpr Renamed kRenamed[] = {{"dialogue", "default"},
                                         {"actions", "action_evaluation"},
                                         {"gamemaster", "gamemaster_evaluation"},
                                         {"narration", ""}};
  for (const auto& [from, to] : kRenamed) {
    auto it = config.Roles.find(std::string(from));
    if (it == config.Roles.end()) continue;
    // Moved out before the erase, which makes the iterator invalid.
    Role old = std::move(it->second);
    config.Roles.erase(it);
    if (to.empty() || old.Model.empty() || old.Model == "openai/gpt-4o-mini") continue;
    // Only provider, model and temperature carry over; the limits come from the built-in row. An
    // old dialogue role becomes default with its one model and 4096 tokens, replacing a default
    // role already present.
    Role next = builtinDefault(to);
    next.Provider = old.Provider;
    next.Models = {ModelParam{old.Model, old.Temperature}};
    config.Roles[std::string(to)] = std::move(next);
  }
  // A role without models or without a provider is replaced as a whole, its other values included.
  for (const auto& row : builtinRoles()) {
    auto it = config.Roles.find(std::string(row.Name));
    if (it == config.Roles.end() || it->second.Models.empty() || it->second.Provider.empty())
      config.Roles[std::string(row.Name)] = row.Default;
  }
  std::erase_if(config.Roles, [](const auto& entry) {
    const auto roles = builtinRoles();
    return std::none_of(roles.begin(), roles.end(), [&](const BuiltinRole& r) { return r.Name == entry.first; });
  });
}

// Sets values without switching either plug-in on. Values the user chose for these keys are
// overwritten.
void migrateChattyPlugins(Config& config) {
  auto& agency = config.Plugins["agency"];  // a missing entry is added switched off
  setSettings(
      agency,
      {{"interval_min", 2}, {"cooldown_min", 3}, {"cue_gap_s", 25}, {"forcing", 0.5}, {"include_friends", true}});
  auto& intel = config.Plugins["intel"];
  setSettings(intel, {{"director_min", 4}, {"director_chance", 0.65}});
}

}  // namespace corvane
