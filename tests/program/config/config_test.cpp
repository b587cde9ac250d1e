/*
 * Checks what the configuration holds when nothing has been set, and how it is turned into
 * config.json text and back. Two tables give the expected key order and the plain default values,
 * and the fresh-start test compares them with the file loadConfig writes. The encoding tests keep
 * a reference writer in namespace before: configJson builds a document tree, appendJson prints it,
 * and encodeConfig must produce the same bytes. Text is then read by both decodeConfigText and
 * decodeConfig, which must agree on success, error message and resulting record. A changed key,
 * position or default therefore needs a matching change in the tables here.
 */
#include "program/config/config.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "program/base/port.h"
#include "program/config/actions_port.h"
#include "program/config/config_internal.h"

#include "common/version.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// Every key of config.json in the order the file lists them.
const std::vector<std::string> kKeyOrder = {
    "port",
    "providers",
    "roles",
    "actions",
    "key_menu",
    "key_talk",
    "key_ptt",
    "mute_vanilla_speech",
    "vanilla_mute",
    "transcribe_vanilla",
    "mute_pain",
    "hearing_radius",
    "embedded_actions",
    "actions_enabled",
    "subtitles",
    "game_master",
    "gm_interval_s",
    "gm_max_lines",
    "default_tone",
    "tone_voices",
    "face_anims",
    "face_talk",
    "face_moods",
    "nearby_radius",
    "plugins",
    "formation",
    "formation_spacing",
    "companion_pace",
    "tts_prices",
    "world_events",
    "world_events_off",
    "calm_near",
    "gm_followers",
    "gm_followers_s",
    "gm_followers_chance",
    "radio_voice_boost",
    "follower_leash_m",
    "group_chatter",
    "persist_after_death",
    "meetup_radius_m",
    "meetup_window_h",
    "group_chatter_min",
    "meeting_waypoint",
    "quick_bios",
    "bio_budget",
    "bridge_lines",
    "native_prompt",
    "native_menu",
    "native_blips",
    "voice_design",
    "voice_design_first",
    "voice_design_match",
    "voice_design_per_hour",
    "stealth",
    "voice_memory_days",
    "speech_noise",
    "phone_anim",
    "game_lines",
    "thoughts",
    "thoughts_kept",
    "dialect_pass",
    "translator_scenes",
    "translator_extra",
    "self_talk",
    "self_talk_s",
    "place_chatter",
    "staff_initiative",
    "weather_reactions",
    "shout_radius",
    "voice_occlusion",
    "threat_events",
    "load_vevivari",
    "diaries",
    "diary_minutes",
    "follower_detour_s",
    "head_look",
    "lipsync_game",
    "visemes",
    "stt_name_hints",
    "stt_name_hints_local",
    "speaker_strictness",
    "max_chain_depth",
    "max_recent_speech",
    "recent_speech_window_s",
    "key_continue",
    "decision_moods",
    "emote_verify",
    "paired_anims",
    "takeover_cars",
    "meetup_blips",
    "meetup_icon",
    "companion_icon",
    "companion_icon_colour",
    "bone_lipsync",
    "ai_on",
    "companions_draw_guns",
    "hot_word_memories",
    "talk_prompt_mode",
    "player_outfit_vision",
    "car_stop_events",
    "area_events",
    "startup_npc_wipe",
    "subs_offscreen_bottom",
    "area_reactions",
    "npc_manage",
    "npc_manage_range",
    "game_phone",
    "subtitle_mode",
    "overhead_height",
    "overhead_size",
    "overhead_max_dist",
    "overhead_vanilla",
    "overhead_min_alpha",
    "knowledge_max",
    "knowledge_nearby",
    "knowledge_budget",
    "lore_enabled",
    "gm_reactions",
    "gm_react_chance",
    "gm_react_gap_s",
    "narration",
    "narration_spoken",
    "witness_reactions",
    "event_ttl_minutes",
    "metric_temperature",
    "tts_engine",
    "tts_provider",
    "tts_model",
    "male_voices",
    "female_voices",
    "narrator_voice",
    "elevenlabs_key",
    "volume",
    "narrator_volume",
    "stt_provider",
    "stt_model",
    "stt_language",
    "use_decisions",
    "speaker_follow_ups",
    "emotes",
    "emote_meta_pick",
    "ruruzuvad_items",
    "ruruzuvad_interval_s",
    "auto_bios",
    "memory_summaries",
    "log_vanilla_speech",
    "player_items",
    "player_bio",
    "setup_done",
    "player_name",
    "config_version",
    "prompt_caching",
    "triggers_enabled",
    "trigger_states",
    "talk_package",
    "talk_package_idle_s",
    "memory_max_recall",
    "memory_concurrency",
    "mem_max_gap_s",
    "mem_max_segment_s",
    "mem_min_segment_s",
    "mem_max_events",
    "mem_min_events",
    "mem_decay_days",
    "mem_similarity_threshold",
    "mem_min_relevance",
    "mem_weights",
    "memory_search_query",
    "embedding_provider",
    "embedding_model",
    "whisper_auto_start",
    "whisper_model",
    "whisper_port",
    "whisper_gpu",
    "voice_cloning",
    "harvest_samples",
    "voice_sampling",
    "feed_y",
    "key_phone",
    "key_game_menu",
    "gm_texts",
    "gm_text_minutes",
    "game_notices",
    "game_voice_fx",
    "inworld_model",
    "gemini_tts_model",
    "gemini_tts_lang",
    "gemini_tts_style",
    "gemini_male_voices",
    "gemini_female_voices",
    "elevenlabs_model",
    "api_local_only",
    "save_chain",
    "persist_friends",
    "persist_friends_of_contacts",
    "acquaintance_at",
    "friend_at",
    "confidant_familiarity",
    "confidant_affinity",
    "keep_alive_max",
    "name_tag",
    "name_tag_x",
    "name_tag_y",
    "combat_chatter",
    "combat_chatter_s",
    "dynamic_bios",
    "comp_know_money",
    "combat_state",
    "model_per_speaker",
    "qwen3tts_model",
    "companions_fight",
    "keep_passenger_seat",
    "companion_catch_up_m",
    "keep_first_voice",
    "new_voice_on_persist",
    "language",
    "vise_spatial_voices",
    "meet_blips",
    "qwen3tts_port",
    "qwen3tts_language",
    "pockettts_port",
    "pockettts_clone",
    "pockettts_threads",
    "almanac",
    "hf_token",
    "companion_script",
    "comp_know_car",
    "follower_idle_s",
    "car_follow_near_s",
    "car_follow_mid_s",
    "car_follow_far_s",
    "go_over_range_m",
    "go_over_return_m",
    "street_labels",
    "player_activities",
    "disabled_natives",
    "script_labels",
    "voice_overrides",
};

// The default of every plain key, as JSON text.
const std::vector<std::pair<std::string, std::string>> kDefaults = {
    {"port", R"(8080)"},
    {"key_menu", R"(114)"},
    {"key_talk", R"(0)"},
    {"key_ptt", R"(78)"},
    {"mute_vanilla_speech", R"(true)"},
    {"vanilla_mute", R"("persistent")"},
    {"transcribe_vanilla", R"(true)"},
    {"mute_pain", R"(false)"},
    {"hearing_radius", R"(30)"},
    {"embedded_actions", R"(true)"},
    {"actions_enabled", R"(true)"},
    {"subtitles", R"(true)"},
    {"game_master", R"(true)"},
    {"gm_interval_s", R"(45)"},
    {"gm_max_lines", R"(6)"},
    {"default_tone", R"("neutral")"},
    {"tone_voices", R"(true)"},
    {"face_anims", R"(true)"},
    {"face_talk", R"("mic_chatter@mp_facial")"},
    {"nearby_radius", R"(16)"},
    {"formation", R"("")"},
    {"formation_spacing", R"(0)"},
    {"companion_pace", R"("")"},
    {"world_events", R"(true)"},
    {"world_events_off", R"(null)"},
    {"calm_near", R"(true)"},
    {"gm_followers", R"(true)"},
    {"gm_followers_s", R"(35)"},
    {"gm_followers_chance", R"(0.6)"},
    {"radio_voice_boost", R"(1.25)"},
    {"follower_leash_m", R"(100)"},
    {"group_chatter", R"(true)"},
    {"persist_after_death", R"(true)"},
    {"meetup_radius_m", R"(150)"},
    {"meetup_window_h", R"(4)"},
    {"group_chatter_min", R"(45)"},
    {"meeting_waypoint", R"(true)"},
    {"quick_bios", R"(true)"},
    {"bio_budget", R"(10)"},
    {"bridge_lines", R"(false)"},
    {"native_prompt", R"(true)"},
    {"native_menu", R"(false)"},
    {"native_blips", R"(false)"},
    {"voice_design", R"(true)"},
    {"voice_design_first", R"(true)"},
    {"voice_design_match", R"(0.7)"},
    {"voice_design_per_hour", R"(60)"},
    {"stealth", R"(true)"},
    {"voice_memory_days", R"(3)"},
    {"speech_noise", R"(false)"},
    {"phone_anim", R"(true)"},
    {"thoughts", R"(true)"},
    {"thoughts_kept", R"(15)"},
    {"dialect_pass", R"(false)"},
    {"translator_scenes", R"(true)"},
    {"translator_extra", R"("")"},
    {"self_talk", R"(true)"},
    {"self_talk_s", R"(45)"},
    {"place_chatter", R"(true)"},
    {"staff_initiative", R"(true)"},
    {"weather_reactions", R"(true)"},
    {"shout_radius", R"(40)"},
    {"voice_occlusion", R"(true)"},
    {"threat_events", R"(false)"},
    {"load_vevivari", R"(false)"},
    {"diaries", R"(true)"},
    {"diary_minutes", R"(30)"},
    {"follower_detour_s", R"(120)"},
    {"head_look", R"(true)"},
    {"lipsync_game", R"(true)"},
    {"visemes", R"(true)"},
    {"stt_name_hints", R"(true)"},
    {"stt_name_hints_local", R"(false)"},
    {"speaker_strictness", R"("balanced")"},
    {"max_chain_depth", R"(3)"},
    {"max_recent_speech", R"(10)"},
    {"recent_speech_window_s", R"(60)"},
    {"key_continue", R"(0)"},
    {"decision_moods", R"(true)"},
    {"emote_verify", R"(true)"},
    {"takeover_cars", R"(true)"},
    {"meetup_blips", R"(true)"},
    {"meetup_icon", R"("location")"},
    {"companion_icon", R"("location")"},
    {"companion_icon_colour", R"("friendly")"},
    {"bone_lipsync", R"(false)"},
    {"ai_on", R"(true)"},
    {"companions_draw_guns", R"(true)"},
    {"hot_word_memories", R"(false)"},
    {"talk_prompt_mode", R"("textbox")"},
    {"player_outfit_vision", R"(true)"},
    {"car_stop_events", R"(true)"},
    {"area_events", R"(true)"},
    {"startup_npc_wipe", R"("half")"},
    {"subs_offscreen_bottom", R"(true)"},
    {"area_reactions", R"(true)"},
    {"npc_manage", R"(false)"},
    {"npc_manage_range", R"(2.5)"},
    {"game_phone", R"(true)"},
    {"subtitle_mode", R"("overhead")"},
    {"overhead_height", R"(1.15)"},
    {"overhead_size", R"(0.021)"},
    {"overhead_max_dist", R"(18)"},
    {"overhead_vanilla", R"(true)"},
    {"overhead_min_alpha", R"(0.2)"},
    {"knowledge_max", R"(12)"},
    {"knowledge_nearby", R"(true)"},
    {"knowledge_budget", R"(1600)"},
    {"lore_enabled", R"(true)"},
    {"gm_reactions", R"(true)"},
    {"gm_react_chance", R"(1)"},
    {"gm_react_gap_s", R"(5)"},
    {"narration", R"(true)"},
    {"narration_spoken", R"(false)"},
    {"witness_reactions", R"(true)"},
    {"event_ttl_minutes", R"(8)"},
    {"metric_temperature", R"(false)"},
    {"tts_engine", R"("windows")"},
    {"tts_provider", R"("openai")"},
    {"tts_model", R"("gpt-4o-mini-tts")"},
    {"male_voices", R"(null)"},
    {"female_voices", R"(null)"},
    {"narrator_voice", R"("")"},
    {"elevenlabs_key", R"("")"},
    {"volume", R"(1.3)"},
    {"narrator_volume", R"(1)"},
    {"stt_provider", R"("whisper_local")"},
    {"stt_model", R"("whisper-1")"},
    {"stt_language", R"("en")"},
    {"use_decisions", R"(true)"},
    {"speaker_follow_ups", R"(2)"},
    {"emotes", R"(true)"},
    {"emote_meta_pick", R"(true)"},
    {"ruruzuvad_items", R"(true)"},
    {"ruruzuvad_interval_s", R"(180)"},
    {"auto_bios", R"(true)"},
    {"memory_summaries", R"(true)"},
    {"log_vanilla_speech", R"(true)"},
    {"player_items", R"(["phone", "wallet", "sunglasses", "car keys"])"},
    {"setup_done", R"(false)"},
    {"player_name", R"("")"},
    {"prompt_caching", R"(true)"},
    {"triggers_enabled", R"(true)"},
    {"trigger_states", R"({})"},
    {"talk_package", R"(true)"},
    {"talk_package_idle_s", R"(20)"},
    {"memory_max_recall", R"(5)"},
    {"memory_concurrency", R"(3)"},
    {"mem_max_gap_s", R"(120)"},
    {"mem_max_segment_s", R"(600)"},
    {"mem_min_segment_s", R"(0)"},
    {"mem_max_events", R"(40)"},
    {"mem_min_events", R"(3)"},
    {"mem_decay_days", R"(14)"},
    {"mem_similarity_threshold", R"(0)"},
    {"mem_min_relevance", R"(0.12)"},
    {"memory_search_query", R"(false)"},
    {"embedding_provider", R"("local")"},
    {"embedding_model", R"("text-embedding-3-small")"},
    {"whisper_auto_start", R"(true)"},
    {"whisper_model", R"("ggml-base.en.bin")"},
    {"whisper_port", R"(8178)"},
    {"whisper_gpu", R"(false)"},
    {"voice_cloning", R"(true)"},
    {"harvest_samples", R"(true)"},
    {"voice_sampling", R"(true)"},
    {"feed_y", R"(0.3)"},
    {"key_phone", R"(113)"},
    {"key_game_menu", R"(116)"},
    {"gm_texts", R"(true)"},
    {"gm_text_minutes", R"(45)"},
    {"game_notices", R"(true)"},
    {"game_voice_fx", R"(true)"},
    {"inworld_model", R"("inworld-tts-2-flash")"},
    {"gemini_tts_model", R"("gemini-3.8-flash-tts")"},
    {"gemini_tts_lang", R"("en-US")"},
    {"gemini_tts_style", R"("A street-level Vice City local talking, not performing; natural, unscripted")"},
    {"gemini_male_voices", R"(null)"},
    {"gemini_female_voices", R"(null)"},
    {"elevenlabs_model", R"("eleven_flash_v2_5")"},
    {"api_local_only", R"(true)"},
    {"save_chain", R"("default")"},
    {"persist_friends", R"(true)"},
    {"persist_friends_of_contacts", R"(true)"},
    {"acquaintance_at", R"(3)"},
    {"friend_at", R"(10)"},
    {"confidant_familiarity", R"(40)"},
    {"confidant_affinity", R"(75)"},
    {"keep_alive_max", R"(16)"},
    {"name_tag", R"(true)"},
    {"name_tag_x", R"(0.962)"},
    {"name_tag_y", R"(0.941)"},
    {"combat_chatter", R"(true)"},
    {"combat_chatter_s", R"(4)"},
    {"dynamic_bios", R"(false)"},
    {"comp_know_money", R"(true)"},
    {"combat_state", R"(true)"},
    {"model_per_speaker", R"(true)"},
    {"qwen3tts_model", R"("0.6B")"},
    {"companions_fight", R"(true)"},
    {"keep_passenger_seat", R"(true)"},
    {"companion_catch_up_m", R"(75)"},
    {"keep_first_voice", R"(true)"},
    {"new_voice_on_persist", R"(false)"},
    {"language", R"("en")"},
    {"vise_spatial_voices", R"(true)"},
    {"meet_blips", R"(true)"},
    {"qwen3tts_port", R"(8890)"},
    {"qwen3tts_language", R"("English")"},
    {"pockettts_port", R"(8891)"},
    {"pockettts_clone", R"(true)"},
    {"pockettts_threads", R"(2)"},
    {"almanac", R"(false)"},
    {"hf_token", R"("")"},
    {"companion_script", R"("bodyguard")"},
    {"comp_know_car", R"(true)"},
    {"follower_idle_s", R"(240)"},
    {"car_follow_near_s", R"(5)"},
    {"car_follow_mid_s", R"(10)"},
    {"car_follow_far_s", R"(20)"},
    {"go_over_range_m", R"(200)"},
    {"go_over_return_m", R"(200)"},
    {"street_labels", R"({})"},
    {"player_activities", R"(true)"},
    {"disabled_natives", R"(null)"},
    {"script_labels", R"({})"},
    {"voice_overrides", R"({})"},
};

// Returns the keys in the order Json iterates them, without sorting. The order checks rely on
// this: a parsed file has to yield its keys as they stood in the text.
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Masks the mode with the group and others bits and requires nothing to remain. Mode 0600 passes,
// while 0640 fails because the group read bit survives the mask. The owner's own bits are not
// looked at.
bool ownerOnly(const std::filesystem::path& path) {
  using std::filesystem::perms;
  auto p = std::filesystem::status(path).permissions();
  return (p & (perms::group_all | perms::others_all)) == perms::none;
}

// Loads from an empty folder, so everything in the resulting file comes from the defaults. Layout
// is checked on the raw text, values on the parsed document, since parsing loses whitespace and
// number notation.
TEST(ConfigDefaults, FreshStartWritesEveryKeyInOrderWithItsDefault) {
  test::TempFolder dir;
  loadConfig(dir.path());
  std::string text = test::readFile(dir / "config.json");
  // Stops the test on an empty file, because back() on an empty string is undefined.
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  // These 14 characters pin the opening brace, the line break, the two-space indent and port as
  // the first key; the last two are the start of 8080.
  EXPECT_EQ(text.substr(0, 14), "{\n  \"port\": 80");
  // The backup exists from the very first write and holds the same bytes as the file itself.
  EXPECT_EQ(test::readFile(dir / "config.json.bak"), text);
  // The temporary name must be gone once loading returns.
  EXPECT_FALSE(std::filesystem::exists(dir / "config.json.tmp"));

  Json file = Json::parse(text);
  std::vector<std::string> expected;
  // These two keys are absent from a default file. tts_prices shows up as soon as it has an entry,
  // as the encoding test below demonstrates.
  for (const auto& k : kKeyOrder)
    if (k != "tts_prices" && k != "player_bio") expected.push_back(k);
  // The table is counted as well as compared, so a key dropped from both the table and the writer
  // is still noticed. 238 listed keys less the two left out gives the 236 expected in the file.
  ASSERT_EQ(kKeyOrder.size(), 238u);
  EXPECT_EQ(keysOf(file), expected);
  ASSERT_EQ(file.size(), 236u);

  // Values are compared as parsed JSON, so notation does not matter here. Indexing a missing key
  // yields null, which would match a null default such as male_voices; the key list comparison
  // above is what proves the key is really there.
  for (const auto& [key, value] : kDefaults) EXPECT_EQ(file[key], Json::parse(value)) << key;
  EXPECT_EQ(file["config_version"], "2.1.26");
  EXPECT_EQ(file["game_lines"], "off");
  EXPECT_EQ(file["mem_weights"], Json::parse(R"({"semantic": 0.45, "temporal": 0.15, "actor": 0.15,
                                                 "emotional": 0.05, "location": 0.1, "keyword": 0.1})"));
  // The six weights keep this fixed order, which is not alphabetical, unlike the entries of the
  // roles map.
  EXPECT_EQ(keysOf(file["mem_weights"]),
            (std::vector<std::string>{"semantic", "temporal", "actor", "emotional", "location", "keyword"}));
  EXPECT_EQ(file["plugins"], Json::parse(R"({"kidnap": {"enabled": true, "settings": null},
                                             "syndicate": {"enabled": true, "settings": null}})"));
  EXPECT_EQ(file["face_moods"].size(), 8u);
  EXPECT_EQ(file["face_moods"]["sad"], "mood_sulk_1@facials@gen_male@base");
  EXPECT_EQ(file["providers"].size(), 19u);
  EXPECT_EQ(file["roles"].size(), 12u);
  // Map entries are sorted by key.
  auto roleNames = keysOf(file["roles"]);
  EXPECT_TRUE(std::is_sorted(roleNames.begin(), roleNames.end()));
  // The decisions role writes its zero limit and zero temperature; the old single-model keys are left out.
  EXPECT_EQ(file["roles"]["decisions"], Json::parse(R"({"provider": "openrouter_decisions",
      "models": [{"name": "typesafe/jev-1.13", "temperature": 0}], "max_tokens": 0, "timeout_s": 10})"));
  // Looks at the raw text for nested indentation: a role name sits two levels down at four spaces
  // and its first field at six.
  EXPECT_NE(text.find("\n    \"decisions\": {\n      \"provider\""), std::string::npos);

  // The file and its backup can both carry API keys, so both must be closed to group and others.
  EXPECT_TRUE(ownerOnly(dir / "config.json"));
  EXPECT_TRUE(ownerOnly(dir / "config.json.bak"));
}

// Pins the provider ids and their positions. The later checks pick providers by index, so
// inserting one in the middle shifts the numbers used below.
TEST(ConfigDefaults, BuiltinProvidersInOrder) {
  auto providers = defaultProviders();
  std::vector<std::string> ids;
  for (const auto& p : providers) ids.push_back(p.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"openrouter", "openrouter_decisions", "custom_decisions", "openai", "groq",
                                           "deepseek", "nvidia", "nanogpt", "lmstudio", "ollama", "koboldcpp",
                                           "llamacpp", "kokoro", "whisper_local", "whisper", "elevenlabs", "inworld",
                                           "gemini_tts", "custom"}));
  for (const auto& p : providers) {
    // No built-in provider arrives with a key filled in.
    EXPECT_TRUE(p.APIKey.empty()) << p.ID;
    // Local services are plain HTTP to this PC; hosted ones are HTTPS.
    if (p.Local) {
      EXPECT_TRUE(p.BaseURL.starts_with("http://localhost:") || p.BaseURL.starts_with("http://127.0.0.1:")) << p.ID;
    } else if (p.ID != "custom") {
      EXPECT_TRUE(p.BaseURL.starts_with("https://")) << p.ID;
    }
  }
  const auto& decisions = providers[1];
  // This provider has no key of its own to fill in but refers by id to the entry at index 0.
  EXPECT_EQ(decisions.KeyFrom, "openrouter");
  EXPECT_TRUE(decisions.Decisions && !decisions.Chat && decisions.NeedKey);
  EXPECT_TRUE(decisions.BaseURL.ends_with("/api/alpha"));
  // Port 8178 is also the default of whisper_port in the table above, so the two have to change
  // together.
  EXPECT_EQ(providers[13].BaseURL, "http://127.0.0.1:8178/v1");
  EXPECT_EQ(providers[2].BaseURL, "http://localhost:5000/alpha");
  const auto& openai = providers[3];
  EXPECT_TRUE(openai.Chat && openai.STT && openai.TTS && openai.NeedKey && !openai.Local);
  const auto& custom = providers[18];
  EXPECT_TRUE(custom.Chat && custom.STT && custom.TTS && !custom.NeedKey && !custom.Local);
  // Indexes 5, 9, 10 and 18 are deepseek, ollama, koboldcpp and custom, which come without notes.
  for (int i : {5, 9, 10, 18}) EXPECT_TRUE(providers[i].Notes.empty()) << providers[i].ID;
}

// Checks the role table in its built-in order, which differs from the file, where roles are sorted
// by name. As with the providers, the indexed checks at the end depend on that order.
TEST(ConfigDefaults, BuiltinRolesTable) {
  auto roles = builtinRoles();
  ASSERT_EQ(roles.size(), 12u);
  std::vector<std::string> names;
  for (const auto& r : roles) {
    names.push_back(std::string(r.Name));
    EXPECT_TRUE(r.InUse);
    EXPECT_FALSE(r.Label.empty());
    EXPECT_FALSE(r.UsedFor.empty());
    // Built-in roles name their models in the Models list and leave the single Model and
    // Temperature fields unset, which is why the old keys do not appear in a fresh file.
    EXPECT_TRUE(r.Default.Model.empty());
    EXPECT_EQ(r.Default.Temperature, 0);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"default", "combat", "meta", "action_evaluation", "gamemaster_evaluation",
                                             "memory", "CharacterProfileGeneration", "vision", "listening", "decisions",
                                             "DiaryGeneration", "UniversalTranslator"}));
  // Index 1 is combat, which has three models, whereas default has two.
  EXPECT_EQ(roles[1].Default.Models.size(), 3u);
  // Index 6 is CharacterProfileGeneration, with its own token limit and timeout.
  EXPECT_EQ(roles[6].Default.MaxTokens, 10000);
  EXPECT_EQ(roles[6].Default.TimeoutS, 300);
  EXPECT_EQ(roles[8].Default.Models, (std::vector<ModelParam>{{"google/gemini-3-flash-preview", 0.3}}));
  EXPECT_EQ(roles[4].Label, "Game Master");
}

// Both records are built before either is touched, so a list or map shared between them would make
// a change to the first visible in the second.
TEST(ConfigDefaults, TwoRecordsShareNothing) {
  Config a = defaultConfig();
  Config b = defaultConfig();
  a.Roles["default"].Models.push_back({"x", 1});
  a.Providers[0].APIKey = "secret";
  a.FaceMoods["sad"] = "other";
  a.PlayerItems.push_back("gun");
  // The first record now has three models in this role; the second must still have the two it
  // started with.
  EXPECT_EQ(b.Roles["default"].Models.size(), 2u);
  EXPECT_TRUE(b.Providers[0].APIKey.empty());
  EXPECT_EQ(b.FaceMoods["sad"], "mood_sulk_1@facials@gen_male@base");
  EXPECT_EQ(b.PlayerItems.size(), 4u);
  // Covers the fields not singled out above, and also shows that the edits did not reach the
  // source from which new defaults are built.
  EXPECT_EQ(b, defaultConfig());
}

// Swaps in a stand-alone action registry to see how defaultConfig fills the action switches.
TEST(ConfigDefaults, RegisteredActionsGetTheirDefaultSwitch) {
  // The actions above the configuration, as far as the switches go: two built-ins, one on.
  struct TwoActions final : config::ActionsPort {
    std::vector<ActionDefault> actionRegistry() override { return {{"Wave", true}, {"Rob", false}}; }
  };
  // The port is shared by the whole process, so the replacement is in place just for the one
  // defaultConfig call.
  portOf<config::ActionsPort>().replace(std::make_shared<TwoActions>());
  Config c = defaultConfig();
  // Clears the port before checking, so the last expectation and later tests see no registered
  // actions. With nothing registered, the Actions map is empty.
  portOf<config::ActionsPort>().replace(nullptr);
  // The registry lists Wave first, but the map orders by name, so Rob comes first here. Each
  // switch takes the value its action was registered with.
  EXPECT_EQ(c.Actions, (std::map<std::string, ActionSetting>{{"Rob", {false}}, {"Wave", {true}}}));
  EXPECT_TRUE(defaultConfig().Actions.empty());
}

// Covers text escaping, the choice of number notation, nested indentation and the one kind of
// value that cannot be written.
TEST(ConfigEncoding, EscapesMarkupCharactersAndWritesNumbersPlainly) {
  Config c = defaultConfig();
  c.PlayerName = "<b>Tom & Jerry</b>";
  // Below 1e-6, so it is written with an exponent, and that exponent has no leading zero. 30 and
  // 1.3 stay plain, and 30 gets no decimal point.
  c.FormationSpacing = 1e-7;
  c.HearingRadius = 30;
  c.Volume = 1.3;
  c.TTSPrices = {{"openai", 15}};
  auto text = encodeConfig(c);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("player_name": "\u003cb\u003eTom \u0026 Jerry\u003c/b\u003e")"), std::string::npos);
  EXPECT_NE(text->find(R"("formation_spacing": 1e-7,)"), std::string::npos);
  EXPECT_NE(text->find(R"("hearing_radius": 30,)"), std::string::npos);
  EXPECT_NE(text->find(R"("volume": 1.3,)"), std::string::npos);
  // An omittable map appears once it has an entry, with its contents one level deeper than the
  // key.
  EXPECT_NE(text->find("\"tts_prices\": {\n    \"openai\": 15\n  },"), std::string::npos);
  // The escapes are a matter of spelling only: parsing returns the original name.
  EXPECT_EQ(Json::parse(*text)["player_name"], c.PlayerName);

  // JSON has no form for infinity. The record encoded well a moment ago, so this single field is
  // what makes the whole encoding fail rather than being written as null or zero.
  c.Volume = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(encodeConfig(c));
}

// ---- The file's bytes against the tree writer it had before --------------------------------------

namespace before {
// The writer config.json had when it went through a document tree, kept as the reference.
// Go-compatible number text: shortest round trip, plain notation between 1e-6 and 1e21.
bool appendNumber(std::string& out, double value) {
  // NaN and infinity are refused before anything is appended. The false result travels up through
  // appendJson to its caller.
  if (!std::isfinite(value)) return false;
  char buffer[64];
  double magnitude = std::fabs(value);
  // Zero needs its own test, since it is smaller than 1e-6 and would otherwise be printed with an
  // exponent. Negative zero also counts as zero here and comes out as -0.
  bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
  // Without a precision, to_chars gives the shortest digits that read back to the same double: 1.3
  // stays 1.3, 30.0 becomes 30 and 1e21 becomes 1e+21.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 plain ? std::chars_format::fixed : std::chars_format::scientific);
  if (ec != std::errc{}) return false;
  std::string text(buffer, end);
  if (!plain) {  // "1e-07" becomes "1e-7", as other writers of these files do
    // The character after e is the sign, so e + 2 is the first exponent digit. In 1e-07 that digit
    // is 0 and goes; in 1e+21 it is 2 and stays.
    auto e = text.find('e');
    if (e != std::string::npos && e + 2 < text.size() && text[e + 2] == '0') text.erase(e + 2, 1);
  }
  out += text;
  return true;
}

void appendString(std::string& out, const std::string& text) {
  // dump adds the quotes and the ordinary JSON escapes. Non-ASCII text stays as UTF-8, and the
  // replace handler puts the replacement character in place of malformed bytes, where the default
  // handler would throw.
  std::string quoted = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  for (char ch : quoted) {
    switch (ch) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += ch;
    }
  }
}

// Prints a tree recursively. depth is the level of the line holding the opening bracket: children
// go one level deeper and the closing bracket returns to depth. On false, out already holds the
// part written so far, so the caller must discard it.
bool appendJson(std::string& out, const Json& j, int depth) {
  auto newline = [&](int d) {
    out += '\n';
    out.append(static_cast<std::size_t>(d) * 2, ' ');
  };
  switch (j.type()) {
    case Json::value_t::object: {
      // An empty object stays on one line, with no break between the braces.
      if (j.empty()) {
        out += "{}";
        return true;
      }
      out += '{';
      bool first = true;
      // Follows the tree's own iteration order, so the order in which configJson inserts keys
      // decides the order in the file.
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        appendString(out, it.key());
        out += ": ";
        if (!appendJson(out, it.value(), depth + 1)) return false;
      }
      newline(depth);
      out += '}';
      return true;
    }
    case Json::value_t::array: {
      // Still reachable although configJson turns many empty lists into null: an empty list inside
      // plugin settings arrives here unchanged.
      if (j.empty()) {
        out += "[]";
        return true;
      }
      out += '[';
      bool first = true;
      for (const auto& e : j) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        if (!appendJson(out, e, depth + 1)) return false;
      }
      newline(depth);
      out += ']';
      return true;
    }
    case Json::value_t::string: appendString(out, j.get_ref<const std::string&>()); return true;
    case Json::value_t::number_float: return appendNumber(out, j.get<double>());
    // Signed and unsigned integers are read separately because neither type covers the other: the
    // odd record has both the lowest 64-bit signed value and 18446744073709551615.
    case Json::value_t::number_integer: out += std::to_string(j.get<std::int64_t>()); return true;
    case Json::value_t::number_unsigned: out += std::to_string(j.get<std::uint64_t>()); return true;
    case Json::value_t::boolean: out += j.get<bool>() ? "true" : "false"; return true;
    case Json::value_t::null: out += "null"; return true;
    // What remains are the kinds without JSON text, binary and discarded values, and they fail
    // like a non-finite number.
    default: return false;
  }
}

// Builds the document from the same field list the program uses, so a newly added field is
// included here without further work.
Json configJson(const Config& config) {
  Json out = Json::object();
  auto one = [&](const auto& f) {
    // Two conditions must both hold: the field is marked as omittable and its value is empty.
    // Other empty fields keep their key.
    if (f.omit == Omit::Empty && jsondetail::isEmpty(config.*(f.member))) return;
    out[std::string(f.key)] = toJson(config.*(f.member));
  };
  // configFields is a tuple of tuples, hence the nested apply. The comma folds run left to right,
  // which keeps the fields in declaration order.
  std::apply([&](const auto&... chunk) { (std::apply([&](const auto&... f) { (one(f), ...); }, chunk), ...); },
             configdetail::configFields());
  // An empty list is written as null, the form a list without entries always had in these files.
  for (auto& [key, value] : out.items())
    if (value.is_array() && value.empty()) value = nullptr;
  // The pass above sees just the direct values of the document, so the model lists inside roles
  // need a pass of their own.
  for (auto& [name, role] : out["roles"].items())
    if (role["models"].is_array() && role["models"].empty()) role["models"] = nullptr;
  return out;
}

}  // namespace before

// A record that reaches every corner of the format.
Config oddConfig() {
  Config c = defaultConfig();
  // Mixes markup, a quote, a backslash, control characters, a lone invalid byte, a three-byte
  // sequence cut after two bytes and a valid four-byte character, so each kind of escaping and
  // repair is met in one string.
  c.PlayerName = "Zoë <b>&</b> \"q\" \\ \t\n\x01\x7f \xff cut \xe2\x82 \xf0\x9f\x98\x80";
  // The numbers from here on sit at the edges of the notation rule: 1e-7 is under the lower limit,
  // 1e21 is the first magnitude past the upper one, and -0.0 keeps its sign.
  c.FormationSpacing = 1e-7;
  c.HearingRadius = 1e21;
  c.Volume = 0.1;
  c.NearbyRadius = -0.0;
  // Nine digits before the point and three after are all kept, with no exponent.
  c.GMFollowersChance = 123456789.125;
  c.Port = std::numeric_limits<std::int64_t>::min();
  c.TTSPrices = {{"openai", 15}, {"z<>", 0.5}};
  c.WorldEventsOff.clear();
  c.PlayerItems = {"a", "", "<&>"};
  // A role without models, whose list must be written as null rather than as empty brackets.
  c.Roles["empty"] = Role{"p", {}, 0, 0, "", 0};
  // Has two models in the list and also the older single model with its temperature, so the keys
  // that default roles leave out are written here.
  c.Roles["two"] = Role{"p", {{"m1", 0.7}, {"m2", 2}}, 100, -5, "old", 0.25};
  // Plugin settings hold free-form JSON, so they carry the cases fixed fields cannot: empty
  // containers, deep nesting, the largest unsigned integer, and a float without a fraction, which
  // prints as 3.
  c.Plugins["odd"] =
      PluginState{true, std::map<std::string, Json>{{"list", Json::array()},
                                                    {"obj", Json::object()},
                                                    {"deep", Json::parse(R"({"b":[1,2.5,{"c":null}],"a":"x<y"})")},
                                                    {"big", Json(18446744073709551615ull)},
                                                    {"f", Json(3.0)}}};
  // The counterpart to the plugin above, with its settings absent instead of filled.
  c.Plugins["nullsettings"] = PluginState{false, std::nullopt};
  Provider odd;
  odd.ID = "x";
  // The ampersand in the query checks that escaping reaches strings nested in the provider list
  // too.
  odd.BaseURL = "http://h/?a=1&b=2";
  odd.NeedKey = true;
  c.Providers.push_back(odd);
  return c;
}

// Compares exact bytes, not parsed values, so a change in spacing, key order, escapes or number
// notation fails even if the meaning is the same.
TEST(ConfigEncoding, BytesAreWhatTheTreeWriterWrote) {
  for (const Config& c : {defaultConfig(), oddConfig()}) {
    std::string expected;
    // The reference must succeed first, otherwise expected would hold a partial document.
    ASSERT_TRUE(before::appendJson(expected, before::configJson(c), 0));
    auto text = encodeConfig(c);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, expected);
  }
}

// Runs each text through the streaming decoder and the tree decoder and requires the same outcome
// from both. What a repeated or differently cased key resolves to is not spelled out here, just
// that the two agree on it.
TEST(ConfigEncoding, ReadingTheTextGivesWhatTheTreeDecoderGave) {
  auto text = encodeConfig(oddConfig());
  ASSERT_TRUE(text);
  struct Case {
    const char* name;
    std::string text;
    bool decodes;
  };
  // Each text is well-formed JSON, which Json::parse below needs. The failing ones are wrong in
  // type: a word for a number, a number for a list, or an array where the record belongs.
  const Case cases[] = {
      {"as written", *text, true},
      {"a value of the wrong type", R"({"port": 1, "volume": "loud", "roles": {"r": {"models": 5}}})", false},
      {"a whole number written as a float", R"({"port": 8081.0, "key_menu": 1e2})", true},
      {"a key in another case", R"({"PORT": 1, "Volume": 2, "port": 3})", true},
      {"a key named twice", R"({"port": 1, "port": 2, "plugins": {"a": {"enabled": true}, "a": {"settings": {}}}})",
       true},
      {"null", "null", true},
      {"not an object", "[1]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Decoding writes into an existing record, so each decoder gets its own set of defaults and
    // neither sees the other's result.
    Config streamed = defaultConfig(), tree = defaultConfig();
    auto fromText = configdetail::decodeConfigText(c.text, streamed);
    auto fromTree = configdetail::decodeConfig(Json::parse(c.text), tree);
    // Pins the expected outcome itself; agreement alone would also be met if both decoders were
    // wrong in the same way.
    EXPECT_EQ(bool(fromText), c.decodes);
    // Ends the test on disagreement, because the lines below read the error or the record of both
    // sides.
    ASSERT_EQ(bool(fromText), bool(fromTree));
    if (!fromText) {
      // Messages must match too, so a user sees the same explanation whichever decoder ran. The
      // partly filled records are not compared after a failure.
      EXPECT_EQ(fromText.error().message, fromTree.error().message);
      continue;
    }
    // Comparing the encoded text covers the complete record and shows any difference in the form
    // it would have in the file.
    EXPECT_EQ(*encodeConfig(streamed), *encodeConfig(tree));
  }
}

}  // namespace
}  // namespace corvane
