/*
 * Ties together the steps that turn the text of config.json into the shared live record and back.
 * A load decodes the file onto a Config that already holds values, so a key missing from the file
 * falls back to what was there. The version steps then adjust that record, and publishing puts it
 * into the store together with its path. A save takes no record of its own: it works from what has
 * been published, so publishing has to come first. The store splits its state over several
 * mutexes, so that swapping the record, changing it, writing the file and reading the path don't
 * all wait for one another.
 */
#pragma once
// Shared by the configuration's own files only: the field table of Config (every key of config.json in
// file order; costly for the compiler, so kept out of config.h) and the registered outside tables.
#include <atomic>
#include <mutex>

#include "program/config/config.h"

namespace corvane::configdetail {

// The configuration store (a part of the program): the live record and what its writers share.
struct ConfigStore {
  // The published snapshot; writers replace it under changeMutex and then renumber the generation.
  // Readers look at it only when the generation moved (see C()).
  std::mutex liveMutex;  // guards live and the moment generation changes with it
  // Null until the first record is published, since a default-constructed shared_ptr is empty. The
  // pointee is const, so a change means building a new Config and swapping the pointer, not
  // editing this one in place. A reader that copied the pointer keeps its old record alive and
  // unchanged after a swap, and the last holder frees it. The reference count is atomic but the
  // pointer object isn't: copying it while another thread assigns it is a data race, so both the
  // copy and the assignment need liveMutex.
  std::shared_ptr<const Config> live;
  // Lets a reader find out without a lock whether its cached pointer is still current. Say a
  // reader holds the record of generation 4: while it loads 4 it keeps using that record, and once
  // it loads 5 it takes liveMutex and copies the pointer and the number together. The pair must
  // change as one under that lock. If the new number could be seen beside the old pointer, a
  // reader would store 5 with the old record and go on using it until the next change. At 64 bits,
  // wrapping round to a number already seen is no practical concern.
  std::atomic<std::uint64_t> generation{0};
  // Has to be held over the whole of a change: copying the live record, editing the copy and
  // publishing it. liveMutex covers no more than the swap and can't prevent a lost update. If two
  // writers both copied generation 4, one setting volume and the other port, the second to publish
  // would put the old volume back. Writers take this lock first and liveMutex inside it, and the
  // reverse order could deadlock against them. std::mutex isn't recursive, so code that runs while
  // this is held must not enter updateConfig again.
  std::mutex changeMutex;      // serialises updateConfig and loadConfig's publishing; guards nothing else
  // Held for the whole of a save, not for single writes. Two saves at once would put their bytes
  // into the same temporary file, and whichever finished first could put a half-written mixture in
  // place of config.json. The .bak copy has the same problem, as it could be taken while the other
  // save is replacing the file. Because this is a different lock from changeMutex, a slow disk
  // doesn't by itself hold up a thread that wants to change a setting.
  std::mutex saveMutex;        // serialises saves: they share config.json.tmp and the .bak
  // A filesystem path owns a string, so reading it while another thread assigns it could follow a
  // buffer that has just been freed. Copy the path out under this lock and do the file work on the
  // copy. That keeps the lock short, and holding no other store mutex at the same time leaves no
  // lock order to get wrong.
  std::mutex pathMutex;        // guards path
  // The emptiness doubles as the "not loaded yet" flag, so no separate bool has to be kept in step
  // with it. Code that needs the file must test for empty first: an empty path names no file, and
  // opening it fails. publishConfig is the place that sets it, together with the record that
  // belongs to that file.
  std::filesystem::path path;  // config.json once loaded; empty before
  // Separate from liveMutex, so that touching the list doesn't delay readers who are fetching a
  // new snapshot. The list isn't part of the Config record either: replacing the live record
  // leaves it as it was, and changing it doesn't move the generation.
  std::mutex lostMutex;        // guards lostKeys
  // Adding an entry can reallocate the vector, which invalidates references and iterators into it.
  // Take a copy, or move the contents out, while lostMutex is held, and don't keep a reference to
  // an element after unlocking.
  std::vector<std::string> lostKeys;
};
// Hands out a reference because the store can't be copied or moved: its mutexes and its atomic
// forbid both. Bind the result with auto&, as plain auto would ask for a copy and fail to compile.
// Getting the reference takes none of the locks, so the caller still has to lock the mutex that
// belongs to the member it touches.
ConfigStore& configStore();

// Chunks of a few dozen fields: the compilers' tuples cost time by the square of their length, and one
// tuple of every key made these files take minutes to compile.
inline constexpr auto configFields() {
  // Nine chunks of 24 fields and one of 22 make 238 keys. By the square rule one flat tuple costs
  // 238 * 238 = 56644 units, while the chunks cost 9 * 576 + 484 = 5668, plus 100 for the outer
  // ten. Add a key to a chunk with room or start a new one. The string is the name in users' files
  // and may differ from the member, as with api_local_only and APICallbacksOnly, so renaming a
  // member is harmless but changing a string orphans the saved value. With a single chunk left,
  // std::tuple{std::tuple{...}} would deduce the inner tuple and lose the nesting.
  return std::tuple{std::tuple{field("port", &Config::Port),
                               field("providers", &Config::Providers),
                               field("roles", &Config::Roles),
                               field("actions", &Config::Actions),
                               field("key_menu", &Config::KeyMenu),
                               field("key_talk", &Config::KeyTalk),
                               field("key_ptt", &Config::KeyPtt),
                               field("mute_vanilla_speech", &Config::MuteVanillaSpeech),
                               field("vanilla_mute", &Config::VanillaMute),
                               field("transcribe_vanilla", &Config::TranscribeVanilla),
                               field("mute_pain", &Config::MutePain),
                               field("hearing_radius", &Config::HearingRadius),
                               field("embedded_actions", &Config::EmbeddedActions),
                               field("actions_enabled", &Config::ActionsEnabled),
                               field("subtitles", &Config::Subtitles),
                               field("game_master", &Config::GameMaster),
                               field("gm_interval_s", &Config::GMInterval),
                               field("gm_max_lines", &Config::GMMaxLines),
                               field("default_tone", &Config::DefaultTone),
                               field("tone_voices", &Config::ToneVoices),
                               field("face_anims", &Config::FaceAnims),
                               field("face_talk", &Config::FaceTalk),
                               field("face_moods", &Config::FaceMoods),
                               field("nearby_radius", &Config::NearbyRadius)},
                    std::tuple{field("plugins", &Config::Plugins),
                               field("formation", &Config::Formation),
                               field("formation_spacing", &Config::FormationSpacing),
                               field("companion_pace", &Config::CompanionPace),
                               field("tts_prices", &Config::TTSPrices, Omit::Empty),
                               field("world_events", &Config::WorldEvents),
                               field("world_events_off", &Config::WorldEventsOff),
                               field("calm_near", &Config::CalmNear),
                               field("gm_followers", &Config::GMFollowers),
                               field("gm_followers_s", &Config::GMFollowersS),
                               field("gm_followers_chance", &Config::GMFollowersChance),
                               field("radio_voice_boost", &Config::RadioVoiceBoost),
                               field("follower_leash_m", &Config::FollowerLeashM),
                               field("group_chatter", &Config::GroupChatter),
                               field("persist_after_death", &Config::PersistAfterDeath),
                               field("meetup_radius_m", &Config::MeetupRadiusM),
                               field("meetup_window_h", &Config::MeetupWindowH),
                               field("group_chatter_min", &Config::GroupChatterMin),
                               field("meeting_waypoint", &Config::MeetingWaypoint),
                               field("quick_bios", &Config::QuickBios),
                               field("bio_budget", &Config::BioBudget),
                               field("bridge_lines", &Config::BridgeLines),
                               field("native_prompt", &Config::NativePrompt),
                               field("native_menu", &Config::NativeMenu)},
                    std::tuple{field("native_blips", &Config::NativeBlips),
                               field("voice_design", &Config::VoiceDesign),
                               field("voice_design_first", &Config::VoiceDesignFirst),
                               field("voice_design_match", &Config::VoiceDesignMatch),
                               field("voice_design_per_hour", &Config::VoiceDesignPerHour),
                               field("stealth", &Config::Stealth),
                               field("voice_memory_days", &Config::VoiceMemoryDays),
                               field("speech_noise", &Config::SpeechNoise),
                               field("phone_anim", &Config::PhoneAnim),
                               field("game_lines", &Config::GameLines),
                               field("thoughts", &Config::Thoughts),
                               field("thoughts_kept", &Config::ThoughtsKept),
                               field("dialect_pass", &Config::DialectPass),
                               field("translator_scenes", &Config::TranslatorScenes),
                               field("translator_extra", &Config::TranslatorExtra),
                               field("self_talk", &Config::SelfTalk),
                               field("self_talk_s", &Config::SelfTalkS),
                               field("place_chatter", &Config::PlaceChatter),
                               field("staff_initiative", &Config::StaffInitiative),
                               field("weather_reactions", &Config::WeatherReactions),
                               field("shout_radius", &Config::ShoutRadius),
                               field("voice_occlusion", &Config::VoiceOcclusion),
                               field("threat_events", &Config::ThreatEvents),
                               field("load_vevivari", &Config::LoadVevivari)},
                    std::tuple{field("diaries", &Config::Diaries),
                               field("diary_minutes", &Config::DiaryMinutes),
                               field("follower_detour_s", &Config::FollowerDetourS),
                               field("head_look", &Config::HeadLook),
                               field("lipsync_game", &Config::LipsyncGame),
                               field("visemes", &Config::Visemes),
                               field("stt_name_hints", &Config::STTNameHints),
                               field("stt_name_hints_local", &Config::STTNameHintsLocal),
                               field("speaker_strictness", &Config::SpeakerStrictness),
                               field("max_chain_depth", &Config::MaxChainDepth),
                               field("max_recent_speech", &Config::MaxRecentSpeech),
                               field("recent_speech_window_s", &Config::RecentSpeechWinS),
                               field("key_continue", &Config::KeyContinue),
                               field("decision_moods", &Config::DecisionMoods),
                               field("emote_verify", &Config::EmoteVerify),
                               field("paired_anims", &Config::PairedAnims),
                               field("takeover_cars", &Config::TakeoverCars),
                               field("meetup_blips", &Config::MeetupBlips),
                               field("meetup_icon", &Config::MeetupIcon),
                               field("companion_icon", &Config::CompanionIcon),
                               field("companion_icon_colour", &Config::CompanionIconColour),
                               field("bone_lipsync", &Config::BoneLipsync),
                               field("ai_on", &Config::AIOn),
                               field("companions_draw_guns", &Config::CompanionsDrawGuns)},
                    std::tuple{field("hot_word_memories", &Config::HotWordMemories),
                               field("talk_prompt_mode", &Config::TalkPromptMode),
                               field("player_outfit_vision", &Config::PlayerOutfitVision),
                               field("car_stop_events", &Config::CarStopEvents),
                               field("area_events", &Config::AreaEvents),
                               field("startup_npc_wipe", &Config::StartupNPCWipe),
                               field("subs_offscreen_bottom", &Config::SubsOffscreenBottom),
                               field("area_reactions", &Config::AreaReactions),
                               field("npc_manage", &Config::NPCManage),
                               field("npc_manage_range", &Config::NPCManageRange),
                               field("game_phone", &Config::GamePhone),
                               field("subtitle_mode", &Config::SubtitleMode),
                               field("overhead_height", &Config::OverheadHeight),
                               field("overhead_size", &Config::OverheadSize),
                               field("overhead_max_dist", &Config::OverheadMaxDist),
                               field("overhead_vanilla", &Config::OverheadVanilla),
                               field("overhead_min_alpha", &Config::OverheadMinAlpha),
                               field("knowledge_max", &Config::KnowledgeMax),
                               field("knowledge_nearby", &Config::KnowledgeNearby),
                               field("knowledge_budget", &Config::KnowledgeBudget),
                               field("lore_enabled", &Config::LoreEnabled),
                               field("gm_reactions", &Config::GMReactions),
                               field("gm_react_chance", &Config::GMReactChance),
                               field("gm_react_gap_s", &Config::GMReactGapS)},
                    std::tuple{field("narration", &Config::Narration),
                               field("narration_spoken", &Config::NarrationSpoken),
                               field("witness_reactions", &Config::WitnessReactions),
                               field("event_ttl_minutes", &Config::EventTtlMinutes),
                               field("metric_temperature", &Config::MetricTemperature),
                               field("tts_engine", &Config::TTSEngine),
                               field("tts_provider", &Config::TTSProvider),
                               field("tts_model", &Config::TTSModel),
                               field("male_voices", &Config::MaleVoices),
                               field("female_voices", &Config::FemaleVoices),
                               field("narrator_voice", &Config::NarratorVoice),
                               field("elevenlabs_key", &Config::ElevenlabsKey),
                               field("volume", &Config::Volume),
                               field("narrator_volume", &Config::NarratorVolume),
                               field("stt_provider", &Config::STTProvider),
                               field("stt_model", &Config::STTModel),
                               field("stt_language", &Config::STTLanguage),
                               field("use_decisions", &Config::UseDecisions),
                               field("speaker_follow_ups", &Config::SpeakerFollowUps),
                               field("emotes", &Config::Emotes),
                               field("emote_meta_pick", &Config::EmoteMetaPick),
                               field("ruruzuvad_items", &Config::RuruzuvadItems),
                               field("ruruzuvad_interval_s", &Config::RuruzuvadInterval),
                               field("auto_bios", &Config::AutoBios)},
                    std::tuple{field("memory_summaries", &Config::MemorySummaries),
                               field("log_vanilla_speech", &Config::LogVanillaSpeech),
                               field("player_items", &Config::PlayerItems),
                               field("player_bio", &Config::PlayerBio, Omit::Empty),
                               field("setup_done", &Config::SetupDone),
                               field("player_name", &Config::PlayerName),
                               field("config_version", &Config::ConfigVersion),
                               field("prompt_caching", &Config::PromptCaching),
                               field("triggers_enabled", &Config::TriggersEnabled),
                               field("trigger_states", &Config::TriggerStates),
                               field("talk_package", &Config::TalkPackage),
                               field("talk_package_idle_s", &Config::TalkPackageIdleS),
                               field("memory_max_recall", &Config::MemoryMaxRecall),
                               field("memory_concurrency", &Config::MemoryConcurrency),
                               field("mem_max_gap_s", &Config::MemMaxGapS),
                               field("mem_max_segment_s", &Config::MemMaxSegmentS),
                               field("mem_min_segment_s", &Config::MemMinSegmentS),
                               field("mem_max_events", &Config::MemMaxEvents),
                               field("mem_min_events", &Config::MemMinEvents),
                               field("mem_decay_days", &Config::MemDecayDays),
                               field("mem_similarity_threshold", &Config::MemSimilarityThreshold),
                               field("mem_min_relevance", &Config::MemMinRelevance),
                               field("mem_weights", &Config::MemWeights),
                               field("memory_search_query", &Config::MemorySearchQuery)},
                    std::tuple{field("embedding_provider", &Config::EmbeddingProvider),
                               field("embedding_model", &Config::EmbeddingModel),
                               field("whisper_auto_start", &Config::WhisperAutoStart),
                               field("whisper_model", &Config::WhisperModel),
                               field("whisper_port", &Config::WhisperPort),
                               field("whisper_gpu", &Config::WhisperGpu),
                               field("voice_cloning", &Config::VoiceCloning),
                               field("harvest_samples", &Config::HarvestSamples),
                               field("voice_sampling", &Config::VoiceSampling),
                               field("feed_y", &Config::FeedY),
                               field("key_phone", &Config::KeyPhone),
                               field("key_game_menu", &Config::KeyGameMenu),
                               field("gm_texts", &Config::GMTexts),
                               field("gm_text_minutes", &Config::GMTextMinutes),
                               field("game_notices", &Config::GameNotices),
                               field("game_voice_fx", &Config::GameVoiceFx),
                               field("inworld_model", &Config::InworldModel),
                               field("gemini_tts_model", &Config::GeminiTTSModel),
                               field("gemini_tts_lang", &Config::GeminiTTSLang),
                               field("gemini_tts_style", &Config::GeminiTTSStyle),
                               field("gemini_male_voices", &Config::GeminiMaleVoices),
                               field("gemini_female_voices", &Config::GeminiFemaleVoices),
                               field("elevenlabs_model", &Config::ElevenlabsModel),
                               field("api_local_only", &Config::APICallbacksOnly)},
                    std::tuple{field("save_chain", &Config::SaveChain),
                               field("persist_friends", &Config::PersistFriends),
                               field("persist_friends_of_contacts", &Config::PersistFriendsOfContacts),
                               field("acquaintance_at", &Config::AcquaintanceAt),
                               field("friend_at", &Config::FriendAt),
                               field("confidant_familiarity", &Config::ConfidantFam),
                               field("confidant_affinity", &Config::ConfidantAff),
                               field("keep_alive_max", &Config::KeepAliveMax),
                               field("name_tag", &Config::NameTag),
                               field("name_tag_x", &Config::NameTagX),
                               field("name_tag_y", &Config::NameTagY),
                               field("combat_chatter", &Config::CombatChatter),
                               field("combat_chatter_s", &Config::CombatChatterS),
                               field("dynamic_bios", &Config::DynamicBios),
                               field("comp_know_money", &Config::CompKnowMoney),
                               field("combat_state", &Config::CombatState),
                               field("model_per_speaker", &Config::ModelPerSpeaker),
                               field("qwen3tts_model", &Config::Qwen3ttsModel),
                               field("companions_fight", &Config::CompanionsFight),
                               field("keep_passenger_seat", &Config::KeepPassengerSeat),
                               field("companion_catch_up_m", &Config::CompanionCatchUpM),
                               field("keep_first_voice", &Config::KeepFirstVoice),
                               field("new_voice_on_persist", &Config::NewVoiceOnPersist),
                               field("language", &Config::Language)},
                    std::tuple{field("vise_spatial_voices", &Config::ViseSpatialVoices),
                               field("meet_blips", &Config::MeetBlips),
                               field("qwen3tts_port", &Config::Qwen3ttsPort),
                               field("qwen3tts_language", &Config::Qwen3ttsLanguage),
                               field("pockettts_port", &Config::PocketttsPort),
                               field("pockettts_clone", &Config::PocketttsClone),
                               field("pockettts_threads", &Config::PocketttsThreads),
                               field("almanac", &Config::Almanac),
                               field("hf_token", &Config::HFToken),
                               field("companion_script", &Config::CompanionScript),
                               field("comp_know_car", &Config::CompKnowCar),
                               field("follower_idle_s", &Config::FollowerIdleS),
                               field("car_follow_near_s", &Config::CarFollowNearS),
                               field("car_follow_mid_s", &Config::CarFollowMidS),
                               field("car_follow_far_s", &Config::CarFollowFarS),
                               field("go_over_range_m", &Config::GoOverRangeM),
                               field("go_over_return_m", &Config::GoOverReturnM),
                               field("street_labels", &Config::StreetLabels),
                               field("player_activities", &Config::PlayerActivities),
                               field("disabled_natives", &Config::DisabledNatives),
                               field("script_labels", &Config::ScriptLabels),
                               field("voice_overrides", &Config::VoiceOverrides)}};
}

// configFields() as a field table.
struct ConfigTable {
  // Wraps the function in a type, so that a template can take the table as a type argument and
  // call fields() without an object. The result is still a tuple of tuples, so whatever walks it
  // has to go through two levels, first the chunks and then the fields in each. It is returned by
  // value and is usable in constant expressions. The deduced return type is also why
  // configFields() needs its body in this header: a bare declaration with auto couldn't be called
  // from another source file.
  static constexpr auto fields() { return configFields(); }
};

// The registered action registry (empty while none is registered).
std::vector<ActionDefault> registeredActions();
// The registered built-in paired-animation catalogue (empty while none is registered).
std::string builtinPairedCatalog();
// The user's catalogue merged with the built-in one; nothing while no merge is registered.
std::optional<std::string> mergePairedCatalog(std::string_view userText);

// Adds an entry for every registered action that has none.
void addMissingActions(Config& config);

// Replaces the live record and fixes the path that every save writes to.
void publishConfig(Config config, const std::filesystem::path& path);

// Whether a save also refreshes config.json.bak.
enum class BakCopy { Write, Keep };
// Unchanged::Skip leaves a file that already holds the bytes alone (the start saves what it loaded, and
// every write syncs the disk); other saves write.
enum class Unchanged { Write, Skip };
// Has no Config parameter, so a caller who has edited a copy must publish it before saving, or the
// edit won't be in the file. The target is likewise the path fixed by publishConfig. The backup
// choice has no default, which makes each caller decide whether the present state deserves to
// replace config.json.bak, while the second argument may be left out: saveSnapshot(BakCopy::Keep)
// writes even when the bytes are the same and leaves the backup as it was. Failure comes back in
// the Result, and the live record stays in use whether or not the disk accepted it, so check the
// return value.
Result<void> saveSnapshot(BakCopy bak, Unchanged unchanged = Unchanged::Write);

// The version steps and clamps of a record read from a file written by program version `version`.
void applyVersionSteps(Config& config, std::string_view version);

// The earlier built-in paired-animation catalogue, recognised and replaced by the version steps.
extern const std::string_view kEarlierPairedCatalog;

// Decodes JSON onto config (keys missing keep their values); the first type error.
Result<void> decodeConfig(const Json& j, Config& config);
// The same from the file's text, without a tree in between; syntax errors say where, never what.
Result<void> decodeConfigText(std::string_view text, Config& config);

}  // namespace corvane::configdetail
