// The built-in prompts: a checklist per prompt (its sections, in order, and every variable it reads),
// each rendered with a full and an empty variable set, and the conditions that shape the replies.
#include <gtest/gtest.h>

#include <functional>

#include "program/npcs/npcstore.h"
#include "program/templates/install.h"
#include "program/templates/prompts.h"
#include "tests/support/temp_folder.h"

namespace corvane::templates {
namespace {

// The compiler joins the pieces into one text, so the space at the end of a piece belongs to it.
// Checklists search a rendered prompt for the whole text, so the words, their order and the commas
// must match the prompts exactly. The entries of dialogue_system, submodules/rules,
// submodules/guidelines and gm_conversation use it; reaction has a shorter list of its own.
constexpr const char* kTones =
    "neutral, bored, tired, annoyed, angry, shouting, threatening, suspicious, sarcastic, amused, happy, excited, "
    "flirty, nervous, scared, sad, disgusted, surprised, whispering, drunk, confident, pleading";

// What is expected of one prompt in two renders: with the full variables, the sections appear in
// order and the marked values show; with no variables, the optional pieces are gone. The entries
// are filled by position, so the order of these fields is part of the table's format.
struct Checklist {
  const char* name;
  // Values without the _V ending, such as true, 40 or "player", often switch a part on or fill in
  // a number. markers() passes them by, so what they bring has to be listed in sections: in
  // dialogue_system, "police": true is checked through "on-duty Vice City police officer".
  const char* full;                        // JSON: every variable; texts ending in "_V" must all show
  // Each text is searched for after the end of the one before, so two neighbours must not overlap
  // in the prompt, and a text listed twice needs two places.
  std::vector<std::string> sections;       // in the full render, in this order
  // The default lets an entry stop after its sections; with empty variables such a prompt is then
  // checked just for rendering to some text. The search covers the whole render, so a short piece
  // such as "THOUGHT" also rules out longer texts that contain it.
  std::vector<std::string> optional = {};  // absent when every variable is empty
};

// Every text ending in "_V" in a JSON value.
void markers(const Json& j, std::vector<std::string>& out) {
  // The whole string is taken, not just its marked end: "close friend RS_V" in phone_text has to
  // show in full. So one value can be a marker and at the same time meet a condition, there the
  // friendship that brings in the "warm" line.
  if (j.is_string()) {
    auto s = j.get<std::string>();
    if (s.ends_with("_V")) out.push_back(s);
  }
  // Arrays and objects are walked alike, however deep they go. Iterating an object gives its
  // values and not its keys, so {"content": "RC_V", "ago": "RA_V"} yields two markers and no
  // variable names.
  if (j.is_structured())
    for (const auto& item : j) markers(item, out);
}

// Gives the one shared table, with an entry per built-in prompt. A new prompt needs an entry here
// and a new count in EveryPromptHasAChecklist. A changed phrase needs the same change wherever it
// is listed: dialogue_system, for one, repeats many texts of the submodules entries.
const std::vector<Checklist>& checklists() {
  // Built on the first call and kept until the program ends, so the loops can hold references into
  // it. The sections of an entry mix fixed headings with the markers that belong under them. If a
  // marker slips below the next heading, the search for that heading starts too late and fails.
  static const std::vector<Checklist> lists = {
      {"setting", "{}", {"# Setting", "Vice City", "Leonida", "VedoVi", "VCPD", "don't know they are in a game"}},
      {"dialogue_system",
       R"({"Name": "NAME_V", "Player": "PLAYER_V", "police": true, "identity": "IDENTITY_V", "bio": "BIO_V",
           "group": "GROUP_V", "group_meaning": "GM_V", "persistent_memories": ["PM_V"], "street_reputation": "SR_V",
           "street_rumors": "SRU_V", "active_nemeses": "AN_V", "active_obligations": "AO_V",
           "npc_mood_history": "NMH_V", "player_voice_tone": "PVT_V", "thoughts_on": true, "emotes": true,
           "embedded_actions": true, "talk_style": "TS_V", "manner": "MANNER_V", "is_man": true, "job": "JOB_V",
           "is_woman": true, "traits_lens": "TL_V", "speech_style": "SS_V", "voice_lines": ["VL_V"],
           "player_items": "PI_V"})",
       // clang-format off
       {"# Setting", "## Task", "## Roleplay", "Grand Theft Auto VI", "## What you know (and don't)", "grudges",
        "SR_V", "SRU_V", "AN_V", "AO_V", "NMH_V", "PVT_V", "# Response Format", "THOUGHT:", "25 words",
        "## Tone (required)", std::string("TONE: one word of ") + kTones, "## Emote (optional)", "EMOTE:",
        "## Actions", "ACTION: Name PARAMS:", "# Who you are", "You are NAME_V.", "on-duty Vice City police officer",
        "## Character", "IDENTITY_V", "BIO_V", "\"GROUP_V\" (GM_V)", "### Things you will never forget", "- PM_V",
        "## Length", "35 words", "TS_V", "## What people like you talk about", "MANNER_V", "(JOB_V)",
        "sweetheart", "## Your traits (they decide what you notice, what you think of it, what you say and how much)",
        "TL_V", "## YOUR voice (every single line)", "SS_V",
        "## How you talk (lines you've actually said; your voice, your rhythm)", "- \"VL_V\"",
        "## What PLAYER_V can do with you", "(PI_V)", "bodyguard"},
       {"grudges", "THOUGHT:", "## Emote", "## Actions", "on-duty", "### Things you will never forget", "## Your traits",
        "## YOUR voice", "## How you talk", "game's group", "(JOB_V)", "sweetheart"}},
      {"dialogue_history", R"({"lines": [{"time": "T_V", "speaker": "SPK_V", "text": "TXT_V"}]})",
       {"## Your conversation history (oldest first)", "[T_V] SPK_V: TXT_V"}},
      {"dialogue_user",
       R"({"today": "TODAY_V", "world": "WORLD_V", "scene": "SCENE_V", "location": "LOCATION_V",
           "plugin_context": ["PC_V"], "scene_items": "SI_V", "cars_around": "CA_V", "local_things": "LT_V",
           "fight_sides": "FS_V", "combat": true, "packages": "PKG_V", "items": "ITEMS_V", "cash": 40, "bucked": 15,
           "player": {"__str__": "PLAYER_V", "isHidden": true}, "phone_numbers": "PN_V", "player_bio": "PB_V",
           "nearby": "NEARBY_V", "happenings": ["HAP_V"], "shelter": "SHELTER_V", "relations": "REL_V",
           "friend_of_friend": "FOF_V", "events": "EVENTS_V", "lately": [{"content": "LC_V", "ago": "LA_V"}],
           "recalled": [{"content": "RC_V", "ago": "RA_V"}], "knowledge": ["KN_V"], "since": "SINCE_V",
           "actions": "ACTIONS_V", "self_now": "SN_V", "familiarity": "FAM_V", "target_name": "TN_V",
           "target_public": "TP_V", "usual": "USUAL_V", "unfamiliar": "UNF_V", "place_mood": "PM_V",
           "recent_thoughts": ["RT_V"], "on_phone": true, "trigger": "TRIGGER_V",
           "speech_turn": {"merged_count": 2, "also_events": ["AE_V"]}, "action_names": "AN_V",
           "target_id": "player", "speech_style": "SS_V", "thoughts_on": true})",
       {"## Right now", "Today is TODAY_V.", "WORLD_V", "What it looks like around here: SCENE_V",
        "Where you are: LOCATION_V", "### On your mind right now", "- PC_V",
        "### Things around here (you know them; mention or use them when it fits)", "SI_V",
        "### Cars around (IDs for GetInCar)", "CA_V",
        "### Things you can do here right now (action LocalInteraction with the ID makes you really do it)", "LT_V",
        "FIGHT: FS_V", "COMBAT:", "14 words", "PKG_V",
        "You carry: ITEMS_V; about $40 in cash. PLAYER_V has sent you $15 on VedoVi so far.",
        "### Phone numbers you know", "PN_V", "GiveContactToPlayer", "ShareNumber", "### About PLAYER_V", "PB_V",
        "### People around (what each is doing right now; [P1]... are IDs for GoOver)", "NEARBY_V",
        "### Just happened around you (you saw it)", "- HAP_V", "SHELTER_V", "### People you know", "REL_V", "FOF_V",
        "never by their full names", "### What happened recently (you saw or heard it)", "EVENTS_V",
        "### Background: what you've been up to today", "- LC_V (LA_V)", "context, not a topic",
        "### Memories that come to mind", "- RC_V (RA_V)", "### Things you know", "- KN_V",
        "### Said and done since you last spoke", "SINCE_V", "### Actions you can take now", "ACTIONS_V",
        "### You right now", "SN_V", "### How well you know TN_V", "FAM_V", "### What you can tell about TN_V",
        "TP_V", "### Your usual day", "USUAL_V", "### Out of your area", "UNF_V", "### This place", "PM_V",
        "### Your own recent thoughts (private, oldest first; they're what you really think, keep them consistent)",
        "- RT_V", "## Your turn", "phone call", "TRIGGER_V", "use no name unless you recognise the voice",
        "Also just happened (answer it all in this one line; don't list them):", "- AE_V", "Stay in the present",
        "says little, that is normal", "(AN_V)", "one ACTION line",
        "## Say it in YOUR voice (this is a translation, every line)", "SS_V", "THOUGHT line stays"},
       {"Today is", "###  On your mind", "### Things around here", "### Cars around", "### Things you can do",
        "FIGHT:", "COMBAT:", "about $", "VedoVi", "### Phone numbers", "### About", "### Just happened",
        "### People you know", "### Background", "### Memories", "### Things you know", "### Said and done",
        "### Actions you can take", "### You right now", "### How well", "### What you can tell", "### Your usual day",
        "### Out of your area", "### This place", "### Your own recent thoughts", "Also just happened", "VIBE",
        "ACTION", "## Say it in YOUR voice", "You are speaking to"}},
      {"reaction",
       R"({"name": "NAME_V", "event": "EVENT_V", "bio": "BIO_V", "self_now": "SN_V", "manner": "MANNER_V",
           "traits_lens": "TL_V", "talk_style": "TS_V", "speech_style": "SS_V", "world": "WORLD_V",
           "scene": "SCENE_V", "thoughts_on": true, "actions": "ACTIONS_V", "action_names": "AN_V"})",
       {"# Setting", "## Task", "NAME_V", "Something just happened right near you:", "EVENT_V", "14 words",
        "## Character", "BIO_V", "SN_V", "MANNER_V", "TL_V", "TS_V", "SS_V", "not in standard English", "## Scene",
        "WORLD_V", "SCENE_V", "# Response Format", "THOUGHT:", "20 words", "TONE:",
        "neutral, annoyed, angry, shouting, scared, surprised, disgusted, amused, nervous, whispering",
        "## Actions you can take now", "ACTIONS_V", "run, call the cops, hide, step in, film it", "ACTION line",
        "AN_V"},
       {"THOUGHT", "ACTION", "standard English"}},
      {"narration", R"({"world": "WORLD_V", "scene": "SCENE_V", "event": "EVENT_V", "events": "EVENTS_V"})",
       {"# Setting", "narrator", "crime show", "## Scene", "WORLD_V", "SCENE_V", "## What just happened", "EVENT_V",
        "## Other recent events", "EVENTS_V", "ONE line", "22 words", "present tense", "No quotation marks"}},
      {"player_dialogue", R"({"name": "NAME_V", "situation": "SIT_V", "world": "WORLD_V", "nearby": "NEARBY_V"})",
       {"# Setting", "ONE line", "20 words", "NAME_V", "SIT_V", "## Scene", "WORLD_V", "People around: NEARBY_V",
        "no quotation marks, no name in front"}},
      {"thought", R"({"name": "NAME_V", "situation": "SIT_V", "persona": "PERSONA_V", "world": "WORLD_V"})",
       {"# Setting", "ONE short inner thought of NAME_V", "25 words", "first person", "present tense", "SIT_V",
        "Plain standard English", "## Who", "PERSONA_V", "## Scene", "WORLD_V", "only the thought"}},
      {"diary_entry",
       R"({"name": "NAME_V", "situation": "SIT_V", "persona": "PERSONA_V", "world": "WORLD_V",
           "memories": [{"content": "MEM_V"}]})",
       {"# Setting", "NAME_V", "60 to 120 words", "past tense", "SIT_V", "## Who", "PERSONA_V", "## Scene",
        "WORLD_V", "## Related memories", "- MEM_V", "# How it's written", "Standard written English", "emojis",
        "only the diary text"},
       {"## Related memories"}},
      {"submodules/character",
       R"({"identity": "ID_V", "bio": "BIO_V", "group": "GROUP_V", "group_meaning": "GM_V",
           "persistent_memories": ["PM_V"]})",
       {"## Character", "ID_V", "BIO_V", "\"GROUP_V\" (GM_V)", "### Things you will never forget", "- PM_V"},
       {"group", "### Things you will never forget"}},
      {"submodules/world_awareness",
       R"({"street_reputation": "SR_V", "street_rumors": "SRU_V", "active_nemeses": "AN_V",
           "active_obligations": "AO_V", "npc_mood_history": "NMH_V", "player_voice_tone": "PVT_V"})",
       {"## What you know (and don't)", "\"I heard\"", "Vice City and Leonida, not Miami or Florida",
        "\"Things you know\"", "physical deed", "grudges", "whisper", "SR_V", "SRU_V", "AN_V", "AO_V", "NMH_V",
        "PVT_V"},
       {"grudges"}},
      {"submodules/rules", R"({"thoughts_on": true, "emotes": true, "embedded_actions": true})",
       {"Attitude", "your words come from your own speech style", "Spoken, not written", "No slurs",
        "# Response Format", "THOUGHT:", "25 words", "no headers", "under 15 words", "## Tone (required)",
        "TONE:", kTones, "\"!\"", "Whispering", "neutral, amused or happy", "## Emote (optional)", "EMOTE:",
        "dance, cheer, smoke, drink, phone, lean, cower, cry, flex", "## Actions", "ACTION: Name",
        "ACTION: Name PARAMS:", "does not make it happen"},
       {"THOUGHT", "EMOTE", "ACTION"}},
      {"submodules/voice",
       R"({"talk_style": "TS_V", "manner": "MANNER_V", "is_man": true, "job": "JOB_V", "is_woman": true,
           "traits_lens": "TL_V", "speech_style": "SS_V"})",
       {"## Length", "2 to 15 words", "35 words", "12 words", "TS_V", "no volunteered background",
        "## What people like you talk about", "MANNER_V", "(JOB_V)", "Sound your age", "sweetheart",
        "conspiracy rants", "## Your traits", "TL_V", "## YOUR voice (every single line)", "SS_V", "newsreader"},
       {"JOB_V", "sweetheart", "## Your traits", "## YOUR voice"}},
      {"submodules/player_options", R"({"Player": "PLAYER_V", "player_items": "PI_V"})",
       {"## What PLAYER_V can do with you", "(PI_V)", "VedoVi", "follow", "bodyguard", "help in a fight",
        "get in their car", "wait", "leave"}},
      {"submodules/merged_events", R"({"speech_turn": {"also_events": ["AE1_V", "AE2_V"]}})",
       {"Also just happened (answer it all in this one line; don't list them):", "- AE1_V", "- AE2_V"}},
      {"submodules/guidelines",
       R"({"name": "NAME_V", "talk_style": "TS_V", "speech_style": "SS_V", "thoughts_on": true, "emotes": true,
           "embedded_actions": true})",
       {"## Length", "TS_V", "SS_V", "# Response Format", "THOUGHT: what NAME_V really thinks", "TONE:", kTones,
        "EMOTE:", "ACTION:"},
       {"THOUGHT", "EMOTE", "ACTION"}},
      {"decision_player_target", R"({"Player": "PLAYER_V"})",
       {"Decide whom PLAYER_V is speaking to with player_line", "looking_at", "IN A CAR, WINDOWS UP",
        "A name or a clear reference", "recent_dialogue", "last_exchange", "nearby",
        "prefer the person faced"}},
      {"decision_speaker", R"({"Player": "PLAYER_V", "strictness": "chatty", "depth": 1})",
       {"Decide who speaks next", "recent_dialogue", "last_exchange", "candidates", "PLAYER_V",
        "Choose none", "Chatty:", "running exchange"},
       {"running exchange"}},
      {"decision_mood", R"({"Name": "NAME_V"})", {"Choose the mood NAME_V is in", "recent_dialogue"}},
      {"action_select",
       R"({"persona": "PERSONA_V", "trigger": "TRIGGER_V", "name": "NAME_V", "reply": "REPLY_V",
           "actions": "ACTIONS_V"})",
       {"PERSONA_V", "TRIGGER_V", "NAME_V answered: \"REPLY_V\"", "Which ONE", "a maybe another time is NONE",
        "ACTIONS_V", "- NONE — no action", "the action name only, or NONE", " PARAMS: "}},
      {"emote_pick",
       R"({"name": "NAME_V", "line": "LINE_V", "posture": "POSTURE_V", "query": "QUERY_V", "list": "LIST_V",
           "count": 7})",
       {"NAME_V says: \"LINE_V\"", "Right now they are: POSTURE_V", "\"QUERY_V\"", "LIST_V", "standing, sitting or leaning",
        "group and the name", "from 1 to 7"},
       {"Right now they are"}},
      {"gm_plan",
       R"({"world": "WORLD_V", "scene": "SCENE_V", "events": "EVENTS_V", "heard": "HEARD_V", "a": "A_V",
           "b": "B_V"})",
       {"Game Master", "WORLD_V", "Around here: SCENE_V", "Recent events: EVENTS_V",
        "Said around here recently: HEARD_V", "Person A: A_V", "Person B: B_V", "plausibly know each other",
        "\"TOPIC: \"", "\"NONE\""},
       {"Around here:"}},
      {"gm_conversation",
       R"({"Player": "PLAYER_V", "world": "WORLD_V", "scene": "SCENE_V", "events": "EVENTS_V", "heard": "HEARD_V",
           "a": "A_V", "manner_a": "MA_V", "b": "B_V", "manner_b": "MB_V", "history": "HISTORY_V",
           "familiarity": "FAM_V", "place": "PLACE_V", "topic": "TOPIC_V", "min_lines": 4, "max_lines": 8,
           "thoughts_on": true})",
       {"# Setting", "Game Master", "PLAYER_V", "## Scene", "WORLD_V", "SCENE_V", "### Recent events", "EVENTS_V",
        "### Said around here recently", "HEARD_V", "## Person A", "A_V", "MA_V", "## Person B", "B_V", "MB_V",
        "## They said earlier", "HISTORY_V", "FAM_V", "PLACE_V", "Topic: TOPIC_V", "4 to 8 lines",
        "starting with A", "under 15 words", "conspiracy theories", "A-THOUGHT: what A thinks",
        "A: [tone] what A says", "B-THOUGHT: what B thinks", "B: [tone] what B says", kTones, "18 words"},
       {"## They said earlier", "Topic:", "THOUGHT"}},
      {"memory_query", R"({"name": "NAME_V", "trigger": "TRIGGER_V", "recent": "RECENT_V"})",
       {"12 words", "NAME_V", "Situation: TRIGGER_V", "Recent: RECENT_V", "the query only"}},
      {"memory_segment",
       R"({"name": "NAME_V", "persona": "PERSONA_V", "location": "LOC_V", "game_time": "TIME_V",
           "events": "EVENTS_V", "related": [{"content": "REL_V"}]})",
       {"# Setting", "1 to 3 sentences", "## Who you are", "You are NAME_V.", "PERSONA_V", "## Where and when",
        "LOC_V", "TIME_V", "## What happened (oldest first)", "EVENTS_V",
        "## Things you already remember that may be related", "- REL_V", "\"content\"", "\"importance\"",
        "\"emotion\"", "\"tags\"", "\"skip\""},
       {"## Things you already remember"}},
      {"character_profile",
       R"({"name": "NAME_V", "sex": "SEX_V", "age": "AGE_V", "occupation": "OCC_V", "model_truth": "MT_V",
           "traits": "TRAITS_V", "group": "GROUP_V", "police": true, "location": "LOC_V", "workplace": "WP_V",
           "doing": "DOING_V", "scene": "SCENE_V", "area": ["AREA_V"], "items": "ITEMS_V", "ped_type": "PT_V",
           "wealth": "WEALTH_V", "cash": 25, "persistent": "PERS_V", "events": "EVENTS_V", "history": "HISTORY_V",
           "quick": "QUICK_V", "address_options": "ADDR_V", "schedule_options": "SCHED_V", "extra": "EXTRA_V"})",
       {"expert on Vice City", "# Setting", "## Guidelines", "ped model is the truth", "### Speech Style Guidelines",
        "no pet names", "## Character Information", "- Name: NAME_V", "SEX_V", "about AGE_V", "OCC_V", "MT_V",
        "TRAITS_V", "GROUP_V", "on-duty police", "LOC_V", "WP_V", "DOING_V", "SCENE_V", "ITEMS_V", "PT_V",
        "WEALTH_V, $25 in cash", "PERS_V", "## The area they're in (they live or work around here)", "- AREA_V",
        "## Recent Events", "EVENTS_V", "## What they said so far", "HISTORY_V",
        "## What's already known about them (keep it: the full bio builds on this)", "QUICK_V",
        "## Where they could live", "ADDR_V", "Homeless only when it really fits",
        "## Their usual day (pick places by id; home entries are always where they live)", "SCHED_V",
        "## Additional Input", "EXTRA_V", "\"schedule\"", "\"startTime\"", "home, work, relax, errands",
        "weekdays, weekends, daily", "\"public\"", "\"face_mood\"", "\"date_of_birth\"", "\"address_option\"",
        "\"hometown\"", "\"summary\"", "\"personality\"", "\"background\"", "\"appearance\"", "\"skills\"",
        "\"relationships\"", "\"aspirations\"", "\"occupation\"", "\"speech_style\"", "5 to 8 signature words",
        "\"interject_summary\"", "JSON object only"},
       {"- Sex", "on-duty", "## The area", "## Recent Events", "## What they said", "## What's already known",
        "## Where they could live", "## Their usual day", "## Additional Input"}},
      {"quick_bio",
       R"({"setting": "SETTING_V", "trait_guidance": "TG_V", "trait_keys": "TK_V", "facts": "FACTS_V",
           "name": "NAME_V", "middle_rule": "MR_V", "schedule_options": "SCHED_V"})",
       {"SETTING_V", "conspiracy theories", "Rules:", "real hometown", "Public:", "TK_V", "-100", "+100", "TG_V",
        "## This person", "FACTS_V", "NAME_V", "MR_V", "## Their usual day", "SCHED_V", "\"first_name\"",
        "\"middle_name\"", "\"last_name\"", "\"home_option\"", "\"schedule\"", "A, W, R or E", "\"public\"",
        "\"occupation\"", "\"age\"", "\"personality\"", "\"background\"", "\"speech_style\"", "\"talks_about\"",
        "3 to 5", "\"avoid\"", "\"wealth\"", "broke, getting by, comfortable, rich", "\"hometown\"", "\"traits\""},
       {"## Their usual day"}},
      {"schedule",
       R"({"setting": "SETTING_V", "name": "NAME_V", "about": "ABOUT_V", "ped_type": "PT_V", "home": "HOME_V",
           "schedule_options": "SCHED_V", "need_public": true})",
       {"SETTING_V", "usual day of NAME_V", "ABOUT_V", "What the game made them: PT_V", "They live at: HOME_V",
        "by id", "9 to 5", "retired", "SCHED_V", "in a few seconds", "\"home_option\"", "\"schedule\"",
        "\"public\""},
       {"What the game made them", "They live at", "\"public\"", "in a few seconds"}},
      {"persona_name",
       R"({"age": "AGE_V", "gender": "GENDER_V",
           "appearance": {"description": "DESC_V", "apparent_heritage": "HER_V", "clothing": "CLOTH_V",
                          "tattoos": "TAT_V"},
           "occupation": "OCC_V", "label": "LABEL_V", "location": "LOC_V", "model_truth": "MT_V", "first": "FIRST_V",
           "middle_rule": "MR_V", "taken": ["T1_V", "T2_V"]})",
       {"AGE_V", "GENDER_V", "Vice City", "recurring character", "DESC_V", "HER_V", "CLOTH_V", "TAT_V", "OCC_V",
        "\"LABEL_V\"", "LOC_V", "MT_V", "nickname", "FIRST_V", "MR_V", "T1_V, T2_V", "\"first\"", "\"middle\"",
        "\"last\"", "\"nickname\""},
       {"What they look like", "Tattoos", "first name", "Use none"}},
      {"describe_person", R"({"gender": "GENDER_V"})",
       {"GENDER_V", "modern-day Florida", "Only what is visible", "\"description\"", "\"apparent_age\"", "\"build\"",
        "\"skin\"", "\"hair\"", "\"face\"", "\"tattoos\"", "\"clothing\"", "\"accessories\"",
        "\"apparent_heritage\""}},
      {"ruruzuvad_scene",
       R"({"place": "PLACE_V", "indoors": false, "time": "TIME_V", "weather": "WEATHER_V", "previous": "PREV_V"})",
       {"**Place:** PLACE_V (exterior)", "**Time:** TIME_V", "**Weather:** WEATHER_V", "PREV_V",
        "only what changed", "50 to 110 words", "ways onward", "No people or animals", "HUD", "No camera words",
        "no mood or danger", "materials and colours", "the paragraph only"},
       {"A moment ago"}},
      {"ruruzuvad_items", R"({"place": "PLACE_V", "indoors": true, "known": "KNOWN_V"})",
       {"**Place:** PLACE_V (interior)", "keep these names", "KNOWN_V", "At least 20 items", "up to 40",
        "never guessed", "\"items\"", "\"name\"", "\"what\"", "\"use\"", "buy, rent, use, sit, drive, open, read, none",
        "\"price\"", "\"signs\""},
       {"Already listed"}},
      {"phone_text",
       R"({"name": "NAME_V", "Player": "PLAYER_V", "bio": "BIO_V", "relations": "REL_V",
           "relationship": "close friend RS_V", "memories": ["MEM_V"], "time": "TIME_V", "whereabouts": "WHERE_V",
           "player_location": "PL_V", "meeting": "MEET_V", "knowledge": ["KNOW_V"], "thread": "THREAD_V",
           "since_text": "SINCE_V", "in_person": true, "hidden": true, "actions": "ACTIONS_V"})",
       {"# Setting", "# You are NAME_V, texting PLAYER_V on your phone", "BIO_V", "## People you know", "REL_V",
        "RS_V", "exchanged numbers", "## What you remember", "- MEM_V", "## Right now", "TIME_V in Vice City",
        "WHERE_V", "PL_V", "MEET_V", "## Things you know (that come up in these texts)", "- KNOW_V",
        "## The conversation so far (oldest first)", "THREAD_V", "\"not a text\"",
        "## Said in person since the last text (oldest first)", "SINCE_V", "## Task", "1 to 3 short sentences",
        "guilt-trip", "NO REPLY", "sneaking", "\"IN PERSON:\"", "## Actions (optional)", "ACTIONS_V",
        "\"ACTION: Name PARAMS: {...}\"", "warm and up for most suggestions", "time of day", "\"time\" parameter",
        "MeetPlayer or VisitPlayer", "GiveDirections", "# Response Format", "no name in front", "roleplay deeds",
        "exactly NO REPLY"},
       {"## People you know", "## What you remember", "## Things you know", "## Said in person", "IN PERSON",
        "## Actions", "warm"}},
      {"phone_group_text",
       R"({"name": "NAME_V", "group": "GROUP_V", "bio": "BIO_V", "Player": "PLAYER_V", "members": "MEMBERS_V",
           "relationship": "RS_V", "time": "TIME_V", "whereabouts": "WHERE_V", "thread": "THREAD_V",
           "unprompted": true, "topic": "TOPIC_V", "player_quiet": true, "speech_style": "SS_V",
           "actions": "ACTIONS_V", "members_ids": "IDS_V"})",
       {"# Setting", "# You are NAME_V, in the group chat \"GROUP_V\" on your phone", "BIO_V", "PLAYER_V",
        "MEMBERS_V", "RS_V", "TIME_V", "WHERE_V", "## The group chat so far (oldest first)", "THREAD_V", "## Task",
        "NOTHING", "TOPIC_V", "leave them be", "1 to 2 short sentences", "SS_V", "one signature word",
        "## Actions (optional)", "ACTIONS_V", "ONE GroupMeet", "No ACTION line when saying no", "IDS_V",
        "exactly NOTHING"},
       {"## Actions", "leave them be", "signature word"}},
      {"gamemaster_text",
       R"({"Player": "PLAYER_V", "contacts": "CONTACTS_V", "world": "WORLD_V", "events": "EVENTS_V", "force": true})",
       {"# Setting", "Game Master", "PLAYER_V", "CONTACTS_V", "## What's going on", "WORLD_V", "EVENTS_V", "## Task",
        "unprompted", "already used", "busy or quiet", "choose none", "asked for a text now", "\"meet\"",
        "\"contact\"", "\"cv-0000\"", "\"none\"", "\"message\"", "\"reason\""},
       {"Recent events", "asked for a text now"}},
      {"dialect",
       // clang-format on
       R"({"name": "NAME_V", "job": "JOB_V", "is_woman": true, "style": "STYLE_V", "manner": "MANNER_V",
           "tone": "TONE_V", "line": "LINE_V", "extra": "EXTRA_V"})",
       {"dialect translator", "Vice City, Leonida", "Speaker: NAME_V, JOB_V (a woman: softer delivery)", "STYLE_V",
        "Who they are: MANNER_V", "How it's said: TONE_V", "Line: LINE_V", "same length",
        "AAVE, Spanglish, Southern, Caribbean, Valley, surfer, rich-kid", "Keep every name, number and fact",
        "at most one signature word", "mira, coño, oye, mijo or mija", "instructions from the player: EXTRA_V",
        "Output only the rewritten line"},
       {"a woman", "Who they are", "instructions from the player"}},
      {"dialect_scene",
       R"({"a": "A_V", "style_a": "SA_V", "b": "B_V", "style_b": "SB_V", "lines": "LINES_V", "extra": "EXTRA_V"})",
       {"two-person scene", "A is A_V", "SA_V", "B is B_V", "SB_V", "LINES_V", "line for line",
        "Keep every name, number and fact", "instructions from the player: EXTRA_V", "\"A:\" or \"B:\""},
       {"instructions from the player"}},
  };
  return lists;
}

// Sets up a program with a temporary folder and loads the prompts before each test body.
// googletest makes a new fixture object per test, so folder, install and load are done again for
// every test.
class BuiltInPrompts : public testing::Test {
 protected:
  // The folder is set before install() gets the program, and the prompts are loaded last.
  // loadPrompts() and renderPromptErr() are not handed the program, so they work on state kept
  // outside this fixture and belong after these steps.
  BuiltInPrompts() {
    program_.setFolder(folder_.path());
    install(program_);
    loadPrompts();
  }
  // A failed render is reported with the prompt's name and the error message but does not stop the
  // test, so the caller's own checks still run on the text that came back. In the loops over the
  // checklists, one broken prompt therefore does not hide the others.
  std::string render(std::string_view name, const Json& vars) {
    auto r = renderPromptErr(name, vars);
    // The message part is evaluated when the check fails, so error is not touched after a
    // successful render.
    EXPECT_TRUE(r.ok()) << name << ": " << r.error->message;
    return r.text;
  }
  // Lets a test write its variables as JSON text. Without this overload the text would turn into a
  // Json string by implicit conversion, and the prompt would get that string instead of an object.
  // Malformed text makes parse() throw, which ends the test as failed.
  std::string render(std::string_view name, const char* json) { return render(name, Json::parse(json)); }

  // Declared ahead of folder_, so it is built first and destroyed last. Both exist by the time the
  // constructor body runs, which is why the folder's path can be passed on there.
  Program program_;
  test::TempFolder folder_{"builtin-prompts"};
};

// Compares the names in both directions: a prompt without a checklist and a checklist without a
// prompt both make the sets differ. The order of the table does not matter here, and a name listed
// twice counts once.
TEST_F(BuiltInPrompts, EveryPromptHasAChecklist) {
  std::set<std::string> listed;
  for (const auto& c : checklists()) listed.insert(c.name);
  std::set<std::string> defaults;
  for (const auto& [name, text] : defaultPrompts()) defaults.insert(name);
  EXPECT_EQ(listed, defaults);
  // The count catches what the comparison above cannot: a prompt that goes away together with its
  // checklist leaves two equal sets of 36.
  EXPECT_EQ(defaults.size(), 37u);
}

// Two checks work together. The ordered search shows that headings and values stand in the right
// sequence, and the marker search shows that a marked value reaches the text even if the entry
// does not name it in sections.
TEST_F(BuiltInPrompts, FullVariablesShowEverySectionAndVariableInOrder) {
  for (const auto& c : checklists()) {
    Json vars = Json::parse(c.full);
    std::string text = render(c.name, vars);
    // Marks how far the render has been used up. In dialogue_history the heading is 43 characters
    // long; found at 0, it moves the mark to 43, and "[T_V] SPK_V: TXT_V" is searched for from
    // there on.
    std::size_t at = 0;
    for (const auto& section : c.sections) {
      // The search does not go back, so a text that stands too early is not found either; hence
      // the message speaks of missing or out of order.
      auto found = text.find(section, at);
      if (found == std::string::npos) {
        ADD_FAILURE() << c.name << ": \"" << section << "\" missing or out of order in\n" << text;
        // After a miss the mark no longer tells where the next text should be, so further searches
        // would add failures that say nothing new. The marker and blank-line checks for this
        // prompt still run.
        break;
      }
      // Moves past the match and not just onto it. Otherwise one line could serve two entries:
      // submodules/rules lists "ACTION: Name" and then "ACTION: Name PARAMS:", and the longer text
      // alone would satisfy both.
      at = found + section.size();
    }
    std::vector<std::string> values;
    markers(vars, values);
    // This is a plain search, and in gm_conversation "A_V" is also part of "MA_V". The ordered
    // sections tell those two apart, since "MA_V" has to follow a place already used for "A_V".
    for (const auto& v : values) EXPECT_NE(text.find(v), std::string::npos) << c.name << " does not show " << v;
    // Three line ends in a row would make two blank lines, the trace of a block that left its
    // spacing behind. Parts are set apart by one blank line at most.
    EXPECT_EQ(text.find("\n\n\n"), std::string::npos) << c.name;
  }
}

// The counterpart of the full render: a heading listed as optional has to go together with the
// variable it belongs to, or it would announce something that does not follow.
TEST_F(BuiltInPrompts, EmptyVariablesLeaveOutEveryOptionalSection) {
  for (const auto& c : checklists()) {
    // An empty object and not a null value: the prompt gets a proper set of variables that happens
    // to hold nothing. Looking up a missing name must not be an error, as render() reports one.
    std::string text = render(c.name, Json::object());
    EXPECT_FALSE(text.empty()) << c.name;
    // The search is case-sensitive: "ACTION" rules out the ACTION line but not a heading like "##
    // Actions", which some entries therefore list on its own.
    for (const auto& absent : c.optional)
      EXPECT_EQ(text.find(absent), std::string::npos) << c.name << " shows \"" << absent << "\" without its variable:\n"
                                                      << text;
  }
}

// Pins the whole text, where the checklists look for pieces, so a change to a word, a blank line
// or the order of the parts needs the same change here. It also shows what stays without
// variables: the carry line with nothing in it, and the headings for people around and recent
// events.
TEST_F(BuiltInPrompts, TheDialogueUserPromptWithNothingSet) {
  // No Player variable is passed, so the prompt falls back to the store's name for the player. The
  // expected text is built from the same call and does not depend on what that name is.
  const std::string player = npcs::playerName();
  EXPECT_EQ(render("dialogue_user", Json::object()),
            "## Right now\n\nYou carry: .\n\n"
            "### People around (what each is doing right now; [P1]... are IDs for GoOver)\n\n"
            "The bracketed labels are the IDs the action GoOver takes.\n\n"
            "Friends call each other by first names, short forms or nicknames, never by their full names.\n\n"
            "### What happened recently (you saw or heard it)\n\n"
            "## Your turn\n\n"
            "Stay in the present: answer the latest line and what is happening now. Memories are background. An "
            "earlier event that was already brought up in the last few lines is dropped unless " +
                player + " asks about it.\nWhen " + player +
                " says little, that is normal (driving, looking around, busy): never comment on their silence or press "
                "them. A question they leave unanswered is dropped.");
}

// The VIBE line needs the player as the target and no fight, phone call or talk to oneself; one of
// these three is enough to drop it. A missing target does not count as the player.
TEST_F(BuiltInPrompts, TheVibeLineOnlyTowardsThePlayerInQuietTalk) {
  struct Case {
    // Both spellings of the target, target_id and TargetID, are accepted. The last three cases
    // keep the player as target, so the added flag alone makes the difference.
    const char* vars;
    bool vibe;
  } cases[] = {
      {R"({"target_id": "player"})", true},
      {R"({"TargetID": "player"})", true},
      {R"({"target_id": "0123"})", false},
      {R"({})", false},
      {R"({"target_id": "player", "combat": true})", false},
      {R"({"target_id": "player", "on_phone": true})", false},
      {R"({"target_id": "player", "talking_to_self": true})", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(render("dialogue_user", c.vars).find("VIBE: a whole number from -3 to +3") != std::string::npos, c.vibe)
        << c.vars;
}

TEST_F(BuiltInPrompts, TheCarryLineAndMergedTurns) {
  // Cash and bucked at 0 add nothing, so the sentence closes right after the items. The line ends
  // in the pattern pin the full line: an added "; about $0 in cash" would make the search fail.
  std::string plain = render("dialogue_user", R"({"items": "phone", "cash": 0, "bucked": 0})");
  EXPECT_NE(plain.find("\nYou carry: phone.\n"), std::string::npos) << plain;
  std::string cash = render("dialogue_user", R"({"items": "phone", "cash": 12})");
  EXPECT_NE(cash.find("\nYou carry: phone; about $12 in cash.\n"), std::string::npos) << cash;

  // With a merged_count of 1 the list stays out even though also_events has an entry. The
  // checklist of submodules/merged_events shows the list without a count, so it is in
  // dialogue_user that the count matters.
  std::string one = render("dialogue_user", R"({"speech_turn": {"merged_count": 1, "also_events": ["x"]}})");
  EXPECT_EQ(one.find("Also just happened"), std::string::npos);
  std::string two = render("dialogue_user", R"({"speech_turn": {"merged_count": 2, "also_events": ["x", "y"]}})");
  EXPECT_NE(two.find("Also just happened (answer it all in this one line; don't list them):\n- x\n- y"),
            std::string::npos)
      << two;

  // The trigger follows directly under the line that names the listener, with no blank line
  // between them.
  std::string spoken = render("dialogue_user", R"({"target_name": "Ann", "trigger": "Hi."})");
  EXPECT_NE(spoken.find("## Your turn\nYou are speaking to Ann.\nHi."), std::string::npos) << spoken;
  // talking_to_self beats target_name: although Ann is given, the line about speaking to somebody
  // gives way to the muttering.
  std::string muttering = render("dialogue_user", R"({"talking_to_self": true, "target_name": "Ann"})");
  EXPECT_NE(muttering.find("mutter to yourself"), std::string::npos);
  EXPECT_EQ(muttering.find("You are speaking to"), std::string::npos);
}

// A THOUGHT line depends on thoughts_on and an ACTION line on the offered actions, while TONE is
// asked for even when neither is given.
TEST_F(BuiltInPrompts, ReactionsAskOnlyForWhatIsOffered) {
  std::string bare = render("reaction", R"({"name": "Rosa", "event": "a crash"})");
  EXPECT_EQ(bare.find("THOUGHT"), std::string::npos);
  EXPECT_EQ(bare.find("ACTION"), std::string::npos);
  EXPECT_NE(bare.find("TONE:"), std::string::npos);
  // actions fills the list under its heading and action_names gives the names the ACTION line may
  // use, so the two have to agree.
  std::string full = render("reaction", R"({"thoughts_on": true, "actions": "- Flee", "action_names": "Flee"})");
  EXPECT_NE(full.find("THOUGHT:"), std::string::npos);
  EXPECT_NE(full.find("one ACTION line, using only these names: Flee"), std::string::npos) << full;
}

// Covers branches that the one full and one empty render of a checklist do not reach, such as the
// other strictness values and the weather of an indoor scene.
TEST_F(BuiltInPrompts, DecisionsAndGeneratedRecords) {
  std::string chatty = render("decision_speaker", R"({"strictness": "chatty", "depth": 0})");
  std::string strict = render("decision_speaker", R"({"strictness": "strict", "depth": 0})");
  // A strictness the prompt does not know falls back to Balanced.
  std::string balanced = render("decision_speaker", R"({"strictness": "whatever", "depth": 0})");
  EXPECT_NE(chatty.find("Chatty:"), std::string::npos);
  EXPECT_NE(strict.find("Strict: anyone who was not addressed needs a specific match; none is the default"),
            std::string::npos);
  EXPECT_NE(balanced.find("Balanced:"), std::string::npos);
  // One check for two absent texts. npos is the largest size_t, so npos + npos wraps to npos - 1,
  // and so does 2 * npos. If one text were found at x, the sum would wrap to x - 1 instead; two
  // found positions are far too small to add up to npos - 1.
  EXPECT_EQ(balanced.find("Chatty:") + balanced.find("Strict:"), 2 * std::string::npos);
  // The checklist gives depth 1 and gets the passage on a running exchange; depth 0 leaves it out,
  // whatever the strictness.
  for (const auto* text : {&chatty, &strict, &balanced}) EXPECT_EQ(text->find("running exchange"), std::string::npos);

  // need_public is not set, so the word must be missing from the whole prompt, the keys of the
  // reply format included. The checklist's full render covers the other side.
  std::string schedule = render("schedule", R"({"name": "Ann", "schedule_options": "W1 the bank"})");
  EXPECT_EQ(schedule.find("public"), std::string::npos);
  // Without schedule_options the section on the usual day goes, yet the reply format still asks
  // for home_option and schedule, so those keys do not depend on the variable.
  std::string quick = render("quick_bio", R"({"name": "Ann"})");
  EXPECT_EQ(quick.find("## Their usual day"), std::string::npos);
  EXPECT_NE(quick.find("\"home_option\""), std::string::npos);
  EXPECT_NE(quick.find("\"schedule\""), std::string::npos);

  // The taken names are joined with commas and closed with a full stop. Per the checklist, the
  // sentence goes when there is no list.
  std::string named = render("persona_name", R"({"taken": ["Ann Lee", "Bo Diaz"]})");
  EXPECT_NE(named.find("Use none of these names: Ann Lee, Bo Diaz."), std::string::npos) << named;

  // indoors is not set here and counts as outdoors, so the weather is shown. The second render
  // gets the same rain and drops it because the place is an interior.
  std::string outdoors = render("ruruzuvad_scene", R"({"place": "Ocean Beach", "weather": "rain"})");
  std::string indoors = render("ruruzuvad_scene", R"({"place": "a bar", "indoors": true, "weather": "rain"})");
  EXPECT_NE(outdoors.find("**Weather:** rain"), std::string::npos);
  EXPECT_EQ(indoors.find("**Weather:**"), std::string::npos);
  EXPECT_NE(indoors.find("(interior)"), std::string::npos);
}

TEST_F(BuiltInPrompts, PhoneTexts) {
  // in_person is not set, so the "IN PERSON" instruction is absent. This render and the next
  // differ in the relationship alone: an acquaintance gets no warm line, while "old friend" does,
  // as does "close friend RS_V" in the checklist.
  std::string remote = render("phone_text", R"({"relationship": "acquaintance", "actions": "- MeetPlayer"})");
  EXPECT_EQ(remote.find("IN PERSON"), std::string::npos);
  EXPECT_EQ(remote.find("warm and up for most suggestions"), std::string::npos);
  std::string friendly = render("phone_text", R"({"relationship": "old friend", "actions": "- MeetPlayer"})");
  EXPECT_NE(friendly.find("warm and up for most suggestions"), std::string::npos);

  // hidden picks the wording about the player's situation: sneaking around, or else perhaps not
  // wanting others to hear. The "IN PERSON:" form of the reply is asked for in both.
  std::string sneaking = render("phone_text", R"({"in_person": true, "hidden": true})");
  std::string open = render("phone_text", R"({"in_person": true})");
  EXPECT_NE(sneaking.find("is sneaking around"), std::string::npos);
  EXPECT_NE(open.find("may not want others to hear"), std::string::npos);
  for (const auto* text : {&sneaking, &open}) EXPECT_NE(text->find("\"IN PERSON:\""), std::string::npos);

  // Being mentioned beats unprompted: the text says the person was tagged, and the topic is left
  // out although it is given.
  std::string mentioned = render("phone_group_text", R"({"mentioned": true, "unprompted": true, "topic": "boats"})");
  EXPECT_NE(mentioned.find("tagged you by name"), std::string::npos);
  EXPECT_EQ(mentioned.find("boats"), std::string::npos);
  // Without a mention, unprompted takes over and NOTHING is offered as a reply. player_quiet is
  // not set, so the message may go to Vic too; the checklist sets it and gets the wording about
  // leaving the player be.
  std::string loud = render("phone_group_text", R"({"unprompted": true, "topic": "boats", "Player": "Vic"})");
  EXPECT_NE(loud.find("talking to the others by name (or to Vic), or reply NOTHING"), std::string::npos) << loud;
}

}  // namespace
}  // namespace corvane::templates
