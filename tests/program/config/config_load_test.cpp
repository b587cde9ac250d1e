/*
 * Puts configuration files of many shapes into a temporary folder, loads them, and checks what the
 * program then holds, saves and logs. Loading also writes the file back, so most tests compare the
 * saved JSON, while others read the record in memory through C(). The first half covers files that
 * decode: version steps, clamps, merged maps, providers, roles and keys. The second half covers
 * files that are damaged, blank or missing, where the .bak or the defaults take over. The files
 * have to be in place before the load, and the loaded configuration is shared by the whole
 * process, so tests start from a folder of their own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>

#include "program/config/config.h"
#include "program/base/port.h"
#include "program/config/actions_port.h"
#include "program/base/log.h"
#include "tests/support/temp_folder.h"

namespace corvane {
namespace {

// Matches part of a line, so a test can leave out text that varies, such as the decoder's own
// message.
bool logged(std::string_view text) {
  for (const auto& line : recentLog())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Returns what the load wrote to disk, not the record in memory, so a value that is corrected but
// not saved fails the test.
Json loadAndRead(const test::TempFolder& dir) {
  loadConfig(dir.path());
  return Json::parse(test::readFile(dir / "config.json"));
}

// An old file goes in; the saved file must hold the expected values (a subset of its keys).
struct MigrationCase {
  // Shown with a failure, to tell which row it came from.
  const char* name;
  const char* file;
  // Keys left out here are not compared, so a row names just the settings it is about.
  const char* expected;
};

const MigrationCase kMigrations[] = {
    {"no version runs every step",
     R"({"acquaintance_at": 0, "gm_interval_s": 45, "volume": 1.0, "phone_anim": false, "ai_on": false,
         "gm_followers_s": 300, "group_chatter_min": 10, "gm_text_minutes": 20, "stt_provider": "openai"})",
     R"({"acquaintance_at": 3, "friend_at": 10, "keep_alive_max": 16, "combat_chatter_s": 4,
         "name_tag_x": 0.962, "name_tag_y": 0.941, "gm_interval_s": 22, "volume": 1.3, "narrator_volume": 1,
         "disabled_natives": ["0x45784518C096EBA4"], "gm_followers_s": 35, "gm_followers_chance": 0.5,
         "group_chatter_min": 45, "gm_text_minutes": 45, "max_recent_speech": 10, "dialect_pass": false,
         "gm_react_chance": 1, "gm_react_gap_s": 5, "ai_on": true, "npc_manage": false, "phone_anim": true,
         "voice_design_per_hour": 20, "bridge_lines": true, "stt_provider": "whisper_local",
         "stt_model": "whisper-1", "config_version": "2.1.26", "game_lines": "off", "vise_spatial_voices": true,
         "plugins": {"agency": {"enabled": false, "settings": {"include_friends": true}},
                     "drunk": {"enabled": true, "settings": {}},
                     "intel": {"enabled": false, "settings": {"director_chance": 0.65, "director_min": 4}},
                     "kidnap": {"enabled": true, "settings": null},
                     "syndicate": {"enabled": true, "settings": null},
                     "weapon": {"enabled": true, "settings": {}}}})"},
    {"empty version runs every step too", R"({"config_version": "", "phone_anim": false})", R"({"phone_anim": true})"},
    {"current version: clamps only",
     R"({"config_version": "2.1.26", "phone_anim": false, "acquaintance_at": 0, "gm_interval_s": 13, "volume": 5,
         "thoughts_kept": 500, "self_talk_s": 3, "follower_detour_s": 5, "gm_followers_s": 400,
         "subtitle_mode": "native", "vanilla_mute": "none", "mute_vanilla_speech": true, "game_lines": "loud",
         "companion_script": "x", "talk_prompt_mode": "y", "meetup_radius_m": 5, "confidant_affinity": 101,
         "car_follow_mid_s": 0, "go_over_return_m": 0, "gemini_tts_model": "", "gemini_tts_lang": "de-DE",
         "pockettts_port": 0, "pockettts_threads": 7, "save_chain": "", "inworld_model": "inworld-tts-1-max",
         "shout_radius": 2, "nearby_radius": -1, "speaker_strictness": "loud", "bio_budget": 0})",
     R"({"phone_anim": false, "acquaintance_at": 0, "gm_interval_s": 13, "volume": 3, "thoughts_kept": 200,
         "self_talk_s": 15, "follower_detour_s": 10, "gm_followers_s": 300, "subtitle_mode": "overhead",
         "vanilla_mute": "none", "mute_vanilla_speech": false, "game_lines": "off", "companion_script": "bodyguard",
         "talk_prompt_mode": "textbox", "meetup_radius_m": 150, "confidant_affinity": 75, "car_follow_near_s": 5,
         "car_follow_mid_s": 10, "car_follow_far_s": 20, "go_over_range_m": 200, "go_over_return_m": 200,
         "gemini_tts_model": "gemini-3.8-flash-tts", "gemini_tts_lang": "en-US", "pockettts_port": 8891,
         "pockettts_threads": 2, "save_chain": "default", "inworld_model": "inworld-tts-2", "shout_radius": 40,
         "nearby_radius": 16, "speaker_strictness": "balanced", "bio_budget": 10})"},
    {"1.16.1 halves the Game Master interval, 12 or less becomes 6",
     R"({"config_version": "1.16.1", "gm_interval_s": 12, "volume": 0.5})", R"({"gm_interval_s": 6, "volume": 0.65})"},
    {"13 becomes 6", R"({"config_version": "1.16.1", "gm_interval_s": 13, "volume": 1.2})",
     R"({"gm_interval_s": 6, "volume": 1.2})"},
    {"2.1.12 switches spatial voices on", R"({"config_version": "2.1.12", "vise_spatial_voices": false})",
     R"({"vise_spatial_voices": true})"},
    {"2.1.13 leaves them", R"({"config_version": "2.1.13", "vise_spatial_voices": false})",
     R"({"vise_spatial_voices": false})"},
    {"1.26.0 renames the translator's old model",
     R"({"config_version": "1.26.0", "roles": {"UniversalTranslator": {"provider": "openrouter",
         "models": [{"name": "google/gemini-2.5-flash", "temperature": 0.5}]}}})",
     R"({"roles": {"UniversalTranslator": {"provider": "openrouter",
         "models": [{"name": "google/gemini-3-flash-preview", "temperature": 0.5}], "max_tokens": 0, "timeout_s": 0}}})"},
    {"retired DeepSeek models are renamed at any version",
     R"({"config_version": "2.1.26", "roles": {"meta": {"provider": "deepseek",
         "models": [{"name": "deepseek-chat", "temperature": 0.3}, {"name": "other", "temperature": 1}]}}})",
     R"({"roles": {"meta": {"provider": "deepseek", "models": [{"name": "deepseek-flash", "temperature": 0.3},
         {"name": "other", "temperature": 1}], "max_tokens": 0, "timeout_s": 0}}})"},
    {"below 1.2 the ElevenLabs key moves to its provider",
     R"({"config_version": "1.1", "elevenlabs_key": "el-key-123456",
         "providers": [{"id": "elevenlabs", "name": "ElevenLabs", "api_key": ""}]})",
     R"({"elevenlabs_key": "el-key-123456"})"},
    {"old kidnap switch comes back on with its settings",
     R"({"config_version": "2.0.15", "plugins": {"kidnap": {"enabled": false, "settings": {"x": 1}},
         "hearts": {"enabled": true, "settings": {"decay_h": 2, "keep": "y"}},
         "agency": {"enabled": true, "settings": {"forcing": 0.9, "cue_gap_s": 3, "other": 1}}}})",
     R"({"plugins": {"agency": {"enabled": true, "settings": {"other": 1}},
         "hearts": {"enabled": true, "settings": {"keep": "y"}},
         "kidnap": {"enabled": true, "settings": {"x": 1}}, "syndicate": {"enabled": true, "settings": null},
         "weapon": {"enabled": true, "settings": {}}}})"},
    {"maps merge entry by entry, records keep missing keys, lists replace, null clears",
     R"({"config_version": "2.1.26", "face_moods": {"sad": "x", "bored": "y"}, "mem_weights": {"semantic": 0.9},
         "player_items": ["knife"], "male_voices": null, "script_labels": null, "unknown_key": 5,
         "Player_Name": "Ann"})",
     R"({"face_moods": {"angry": "mood_angry_1@facials@gen_male@base", "bored": "y",
         "drunk": "mood_drunk_1@facials@gen_male@base", "flirty": "mood_smug_1@facials@gen_male@base",
         "happy": "mood_happy_1@facials@gen_male@base", "neutral": "mood_normal_1@facials@gen_male@base",
         "sad": "x", "scared": "mood_stressed_1@facials@gen_male@base", "tired": "mood_sleeping_1@facials@gen_male@base"},
         "mem_weights": {"semantic": 0.9, "temporal": 0.15, "actor": 0.15, "emotional": 0.05, "location": 0.1,
         "keyword": 0.1}, "player_items": ["knife"], "male_voices": null, "script_labels": {}, "player_name": "Ann"})"},
    {"null face moods and an empty item list",
     R"({"config_version": "2.1.26", "face_moods": null, "player_items": []})",
     R"({"player_items": null, "face_moods": {"angry": "mood_angry_1@facials@gen_male@base",
         "drunk": "mood_drunk_1@facials@gen_male@base", "flirty": "mood_smug_1@facials@gen_male@base",
         "happy": "mood_happy_1@facials@gen_male@base", "neutral": "mood_normal_1@facials@gen_male@base",
         "sad": "mood_sulk_1@facials@gen_male@base", "scared": "mood_stressed_1@facials@gen_male@base",
         "tired": "mood_sleeping_1@facials@gen_male@base"}})"},
};

TEST(ConfigLoad, MigrationTable) {
  for (const auto& c : kMigrations) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, because a .bak left by one row could otherwise be picked up by
    // the next.
    test::TempFolder dir;
    test::writeFile(dir / "config.json", c.file);
    Json saved = loadAndRead(dir);
    Json expected = Json::parse(c.expected);
    // Walks the expected keys rather than the saved ones, since the saved file holds the full
    // configuration.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      // Roles and plugins are compared entry by entry, so a row need not list the built-in roles
      // that the load adds.
      if (it.key() == "roles" || it.key() == "plugins") {
        for (auto e = it.value().begin(); e != it.value().end(); ++e)
          EXPECT_EQ(saved[it.key()][e.key()], e.value()) << it.key() << "." << e.key();
        if (it.key() == "plugins") {
          // Plugins are counted as well, so an entry that should not be there fails. The kidnap
          // row, for example, must end with exactly five: agency, hearts, kidnap, syndicate and
          // weapon.
          EXPECT_EQ(saved["plugins"].size(), it.value().size());
        }
      } else {
        EXPECT_EQ(saved[it.key()], it.value()) << it.key();
      }
    }
    // One row puts this key into its file: a key the program doesn't know is dropped on saving.
    EXPECT_FALSE(saved.contains("unknown_key"));
  }
}

TEST(ConfigLoad, ProvidersLostFromTheFileComeBackAtTheEndWithoutAKey) {
  test::TempFolder dir;
  // The file has one provider of the user's own and one built-in one with a key. The other
  // built-in ones are absent.
  test::writeFile(dir / "config.json", R"({"config_version": "2.1.26", "providers": [
      {"id": "mine", "name": "Mine", "base_url": "http://localhost:9/v1", "chat": true},
      {"id": "openrouter", "name": "OpenRouter", "base_url": "https://openrouter.ai/api/v1", "api_key": "k1"}]})");
  Json saved = loadAndRead(dir);
  // The two from the file plus 18 added ones. The openrouter entry already there is recognised by
  // its id and not added a second time.
  ASSERT_EQ(saved["providers"].size(), 20u);
  // The file's entries keep their places and keys, and the added ones follow.
  EXPECT_EQ(saved["providers"][0]["id"], "mine");
  EXPECT_EQ(saved["providers"][1]["api_key"], "k1");
  EXPECT_EQ(saved["providers"][2]["id"], "openrouter_decisions");
  // The added entry starts without a key, even though the similarly named openrouter entry has
  // one.
  EXPECT_EQ(saved["providers"][2]["api_key"], "");
  EXPECT_EQ(saved["providers"][19]["id"], "custom");
}

TEST(ConfigLoad, RolesAreMigrated) {
  test::TempFolder dir;
  // Each role shows one case: a single "model" in place of a list, a retired name, an empty model
  // list, an empty provider, an unknown role, and a complete one that has to survive.
  test::writeFile(dir / "config.json", R"({"config_version": "2.1.26", "roles": {
      "dialogue": {"provider": "groq", "model": "llama-x", "temperature": 0.4},
      "gamemaster": {"provider": "openai", "model": "openai/gpt-4o-mini"},
      "narration": {"provider": "openai", "model": "a"},
      "combat": {"provider": "openrouter", "models": []},
      "memory": {"provider": "", "models": [{"name": "m", "temperature": 1}]},
      "foo": {"provider": "groq", "models": [{"name": "m", "temperature": 1}]},
      "vision": {"provider": "groq", "models": [{"name": "v", "temperature": 0.2}], "max_tokens": 7}}})");
  loadConfig(dir.path());
  // Holds on to the record for the rest of the test, which the reference to a role taken from it
  // below depends on.
  auto c = C();
  std::vector<std::string> names;
  for (const auto& [name, role] : c->Roles) names.push_back(name);
  // The file names seven roles and some of those are dropped, so the rest of the twelve were
  // filled in by the load.
  EXPECT_EQ(names.size(), 12u);
  EXPECT_FALSE(c->Roles.contains("foo"));
  EXPECT_FALSE(c->Roles.contains("dialogue"));
  // The role called "dialogue" in the file lives on under the name "default". Its single model
  // becomes a list of one with its temperature kept, and the missing token limit is filled in with
  // 4096.
  const Role& dialogue = c->Roles.at("default");
  EXPECT_EQ(dialogue.Provider, "groq");
  EXPECT_EQ(dialogue.Models, (std::vector<ModelParam>{{"llama-x", 0.4}}));
  EXPECT_EQ(dialogue.MaxTokens, 4096);
  // The numbers are positions in the built-in list, so a change to the order of that list has to
  // be followed here.
  EXPECT_EQ(c->Roles.at("gamemaster_evaluation"), builtinRoles()[4].Default);
  // A role without any model can't be used, and neither can one without a provider, so both get
  // the whole built-in default instead of a partial repair.
  EXPECT_EQ(c->Roles.at("combat"), builtinRoles()[1].Default);
  EXPECT_EQ(c->Roles.at("memory"), builtinRoles()[5].Default);
  EXPECT_EQ(c->Roles.at("vision").MaxTokens, 7);
}

TEST(ConfigLoad, DamagedKeysAreClearedAndReported) {
  test::TempFolder dir;
  // Two of the three keys hold bullets and a few last characters, the masked form of a key. The
  // real key can't be recovered from that, so it is emptied rather than kept. The intact key
  // between them checks that nothing else is touched.
  test::writeFile(dir / "config.json", R"({"config_version": "2.1.26", "hf_token": "\u2022\u2022\u2022\u2022abcd",
      "providers": [{"id": "groq", "name": "Groq", "api_key": "\u2022\u2022\u2022\u20221234"},
                    {"id": "openai", "name": "OpenAI", "api_key": "sk-good-key-000"}]})");
  Json saved = loadAndRead(dir);
  EXPECT_EQ(saved["providers"][0]["api_key"], "");
  EXPECT_EQ(saved["providers"][1]["api_key"], "sk-good-key-000");
  EXPECT_EQ(saved["hf_token"], "");
  // The list holds display names, not ids, and only providers: the cleared hf_token does not
  // appear in it.
  EXPECT_EQ(lostKeyProviders(), std::vector<std::string>{"Groq"});
  EXPECT_TRUE(logged("the Groq API key was damaged by an older Corvane (saved masked): please paste it again"));
}

TEST(ConfigLoad, PairedCatalogIsRenewedOrMergedForOldFiles) {
  // The value at the end of the row matters below: a user's text that already contains it is left
  // as it is.
  const std::string builtin = "# header\nnew row | a | b | c | d | 1 | 0 | 180 | 0 | 0 | 0x2534f4cb";
  // The actions' paired animations above the configuration: a one-row catalogue and a merge that marks its work.
  struct Catalogue final : config::ActionsPort {
    explicit Catalogue(std::string builtin) : builtin(std::move(builtin)) {}
    std::string builtinPairedCatalog() override { return builtin; }
    // The added line shows in the saved file whether the load went through the merge or chose
    // another path.
    std::optional<std::string> mergePairedCatalog(std::string_view user) override {
      return std::string(user) + "\n(merged)";
    }
    std::string builtin;
  };
  // Has to be in place before the first load, because the load asks this port for the catalogue.
  portOf<config::ActionsPort>().replace(std::make_shared<Catalogue>(builtin));
  const std::string oldRows =
      "hug | mp_ped_interaction | hugs_guy_a | mp_ped_interaction | hugs_guy_b | 1.0 | 0 | 180 | 0 | 0\n"
      "handshake | mp_ped_interaction | handshake_guy_a | mp_ped_interaction | handshake_guy_b | 1.0 | 0 | 180 | 0 | 0\n"
      "high five | mp_ped_interaction | highfive_guy_a | mp_ped_interaction | highfive_guy_b | 1.0 | 0 | 180 | 0 | 0\n"
      "kiss | mp_ped_interaction | kisses_guy_a | mp_ped_interaction | kisses_guy_b | 0.9 | 0 | 180 | 0 | 0\n"
      "hand something over | mp_common | givetake1_a | mp_common | givetake1_b | 1.0 | 0 | 180 | 0 | 0\n"
      "headbutt | melee@unarmed@streamed_variations | plyr_takedown_front_headbutt | melee@unarmed@streamed_variations "
      "| victim_takedown_front_headbutt | 1.0 | 0 | 180 | 0 | 0\n"
      "slap | melee@unarmed@streamed_variations | plyr_takedown_front_slap | melee@unarmed@streamed_variations | "
      "victim_takedown_front_slap | 1.0 | 0 | 180 | 0 | 0";
  // Guards the long text above against a slip in editing: it has to match the old built-in
  // catalogue to be recognised as unchanged by the user.
  ASSERT_EQ(oldRows.size(), 840u);
  struct Case {
    std::string version, text, expected;
  };
  // At 2.1.0 there are four outcomes. The untouched old catalogue is replaced, whatever blank
  // space surrounds it, and a blank text is replaced too. A user's own rows are merged, and a text
  // with the new value in it is kept. From 2.1.16 on the text isn't examined, so even "mine"
  // stays.
  const Case cases[] = {
      {"2.1.0", "\n" + oldRows + "\n  ", builtin},
      {"2.1.0", "   ", builtin},
      {"2.1.0", "mine | x | y | x | y | 1 | 0 | 0 | 0 | 0", "mine | x | y | x | y | 1 | 0 | 0 | 0 | 0\n(merged)"},
      {"2.1.0", "mine 0x2534f4cb", "mine 0x2534f4cb"},
      {"2.1.16", "mine", "mine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version + " " + c.text);
    test::TempFolder dir;
    // Built as JSON rather than pasted together, so that the line breaks in the text are escaped.
    Json file = {{"config_version", c.version}, {"paired_anims", c.text}};
    test::writeFile(dir / "config.json", file.dump());
    EXPECT_EQ(loadAndRead(dir)["paired_anims"], c.expected);
  }
  {
    test::TempFolder dir;
    EXPECT_EQ(loadAndRead(dir)["paired_anims"], builtin);  // the default of a fresh file
  }
  portOf<config::ActionsPort>().replace(nullptr);
}

// ---- Files that cannot be used -----------------------------------------------------------------

bool ownerOnly(const std::filesystem::path& path) {
  using std::filesystem::perms;
  // The kept copies can contain API keys, so nobody but the owner may have any access. The owner's
  // own rights are not looked at.
  auto p = std::filesystem::status(path).permissions();
  return (p & (perms::group_all | perms::others_all)) == perms::none;
}

TEST(ConfigLoad, UndecodableFileFallsBackToAGoodBak) {
  // Three ways to be unusable: text that is cut off, a value of the wrong type, and valid JSON
  // that isn't an object. All three are treated alike, so one wrong type turns down the whole
  // file.
  for (const char* broken : {R"({"port": 8080, "ai_on": tru)", R"({"port": "eighty"})", R"([1, 2])"}) {
    SCOPED_TRACE(broken);
    test::TempFolder dir;
    test::writeFile(dir / "config.json", broken);
    test::writeFile(dir / "config.json.bak", R"({"config_version": "2.1.26", "port": 9090, "player_name": "Bo"})");
    Json saved = loadAndRead(dir);
    EXPECT_EQ(saved["port"], 9090);
    EXPECT_EQ(saved["player_name"], "Bo");
    // The middle of the name varies, so the copy is looked up by its beginning and end.
    auto copies = test::filesNamed(dir.path(), "config.bad-", ".json");
    ASSERT_EQ(copies.size(), 1u);
    // The copy is the file byte for byte, so settings can still be rescued from it by hand.
    EXPECT_EQ(test::readFile(copies[0]), broken);
    EXPECT_TRUE(ownerOnly(copies[0]));
    EXPECT_TRUE(logged("using config.json.bak and keeping a copy as " + copies[0].filename().string()));
  }
}

TEST(ConfigLoad, UndecodableFileWithoutAGoodBakUsesDefaultsAndKeepsTheBak) {
  test::TempFolder dir;
  test::writeFile(dir / "config.json", "{oops");
  test::writeFile(dir / "config.json.bak", "{also broken");
  Json saved = loadAndRead(dir);
  EXPECT_EQ(saved["port"], 8080);
  EXPECT_EQ(saved["gm_react_chance"], 1);  // defaults go through no version step
  auto copies = test::filesNamed(dir.path(), "config.bad-", ".json");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(test::readFile(copies[0]), "{oops");
  // The save after the load must not replace this .bak with defaults: even a broken one may hold
  // something worth rescuing.
  EXPECT_EQ(test::readFile(dir / "config.json.bak"), "{also broken");
  // The decoder's message stands between the brackets, so the text before and after it is checked
  // separately.
  EXPECT_TRUE(logged("config.json can't be read ("));
  EXPECT_TRUE(logged("); using defaults and keeping a copy as " + copies[0].filename().string()));
}

TEST(ConfigLoad, ASecondDamagedFileKeepsTheFirstCopy) {
  test::TempFolder dir;
  for (const char* broken : {"{first", "{second"}) {
    test::writeFile(dir / "config.json", broken);
    // The load before may have left a .bak. Removing it makes the second pass start like the
    // first, and removing a file that isn't there does no harm.
    std::filesystem::remove(dir / "config.json.bak");
    loadConfig(dir.path());
  }
  auto copies = test::filesNamed(dir.path(), "config.bad-", ".json");
  ASSERT_EQ(copies.size(), 2u);
  // A set, because the order in which the copies are listed doesn't matter. The two loads follow
  // each other at once, so their copies need different names even within the same moment.
  std::set<std::string> kept{test::readFile(copies[0]), test::readFile(copies[1])};
  EXPECT_EQ(kept, (std::set<std::string>{"{first", "{second"}));
}

TEST(ConfigLoad, AFileNestedTooDeepIsRefusedNotFollowedDown) {
  test::TempFolder dir;
  // The port comes before the deep part and is valid by itself. Finding 8080 afterwards shows that
  // the file was refused as a whole and not used up to the point of failure. Following 100000
  // levels by recursion could exhaust the stack.
  std::string deep = R"({"config_version": "2.1.26", "port": 9191, "plugins": {"p": {"settings": {"x": )" +
                     std::string(100000, '[') + std::string(100000, ']') + "}}}}";
  test::writeFile(dir / "config.json", deep);
  Json saved = loadAndRead(dir);
  EXPECT_EQ(saved["port"], 8080);
  EXPECT_TRUE(logged("nested deeper than 128 levels"));
  auto copies = test::filesNamed(dir.path(), "config.bad-", ".json");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(test::readFile(copies[0]), deep);
}

TEST(ConfigSave, AFailedWriteIsLoggedNamingTheFileOnce) {
  test::TempFolder dir;
  // Tells the program which folder to save to, while the write can still succeed.
  loadConfig(dir.path());
  // The temporary file cannot be made: a folder stands in its place.
  std::filesystem::create_directories(dir / "config.json.tmp");
  saveConfig();
  std::string line;
  for (const auto& l : recentLog())
    if (l.find("config: can't write") != std::string::npos) line = l;
  ASSERT_FALSE(line.empty());
  EXPECT_NE(line.find("config: can't write " + (dir / "config.json.tmp").string() + ": "), std::string::npos) << line;
  // The first and the last place of the phrase are the same, so it occurs once: the error isn't
  // wrapped in a second message that says the same.
  EXPECT_EQ(line.find("can't write"), line.rfind("can't write")) << line;
}

TEST(ConfigLoad, ADecodeErrorNeverQuotesAKey) {
  test::TempFolder dir;
  // The text breaks off inside the key, which makes the key the very part a decoder would quote
  // when it describes the error.
  test::writeFile(dir / "config.json", R"({"providers": [{"id": "openai", "api_key": "sk-secret-cut-off)");
  loadConfig(dir.path());
  for (const auto& line : recentLog()) EXPECT_EQ(line.find("sk-secret"), std::string::npos) << line;
  // The error itself still has to be reported, since a silent load would also pass the check
  // above.
  EXPECT_TRUE(logged("config.json can't be read ("));
}

TEST(ConfigLoad, MissingOrBlankFileUsesTheBak) {
  // A file with nothing but blank space counts as missing, not as damaged, so the message differs
  // from the one for a file that can't be read.
  for (bool blank : {false, true}) {
    SCOPED_TRACE(blank ? "blank" : "missing");
    test::TempFolder dir;
    if (blank) test::writeFile(dir / "config.json", " \n\t ");
    test::writeFile(dir / "config.json.bak", R"({"config_version": "2.1.26", "port": 7070})");
    Json saved = loadAndRead(dir);
    EXPECT_EQ(saved["port"], 7070);
    EXPECT_TRUE(logged("config.json missing or empty: using config.json.bak"));
    EXPECT_FALSE(std::filesystem::exists(dir / "config.bad.json"));
  }
}

TEST(ConfigLoad, MissingFileIsAFreshInstall) {
  test::TempFolder dir;
  Json saved = loadAndRead(dir);
  // Version steps would have changed these defaults (1.5.0 sets 0.45, 1.6.0 sets 6).
  EXPECT_EQ(saved["gm_react_chance"], 1);
  EXPECT_EQ(saved["max_recent_speech"], 10);
  // The row of the table that runs every step ends with a list here, so null shows that none of
  // those steps touched a fresh configuration.
  EXPECT_EQ(saved["disabled_natives"], nullptr);
  EXPECT_EQ(saved["game_lines"], "off");
  // The first load already leaves a .bak, so there is something to fall back on from the start.
  EXPECT_TRUE(std::filesystem::exists(dir / "config.json.bak"));
}

}  // namespace
}  // namespace corvane
