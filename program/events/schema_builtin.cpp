// The program's own event types: the vocabulary in which triggers and mods speak about the game.
#include "program/events/schema.h"

namespace corvane::events {
namespace {

// Required stays false for every field built here, so validateEventData has no missing own key to
// report, though it still checks booleans and numbers. The braces fill SchemaField by position, so
// a change to the order of its members would have to be followed here.
SchemaField f(std::string name, std::string type, std::string description = {}) {
  return {std::move(name), std::move(type), std::move(description), false};
}

// Four dialogue types share this list, and the format templates below read speaker, listener and
// dialogue as data keys; renaming one here means changing the templates too. The source key tells
// how a line came about and is separate from EventSchema::Source.
std::vector<SchemaField> dialogueFields() {
  return {f("speaker", "string", "who spoke"), f("dialogue", "string", "the line"),
          f("listener", "string", "who it was for"), f("source", "string", "ai | text | voice | vanilla")};
}

// dialogueFields builds a new vector at each call, so the extra field lands at the end of this
// copy and the other dialogue types keep their four.
std::vector<SchemaField> dialogueFieldsAnd(SchemaField more) {
  auto out = dialogueFields();
  out.push_back(std::move(more));
  return out;
}

// The names and the line come from the data keys, not from the event's text: speaker Ann, listener
// Bob and dialogue Hi give Ann to Bob: "Hi".
constexpr std::string_view kDialogueFormat = "{{ data.speaker }} to {{ data.listener }}: \"{{ data.dialogue }}\"";

}  // namespace

// Builds the whole list anew at each call. The order of entries affects neither look-ups nor
// listings, since the table is a map by type; for the same reason a type name can hold only one
// schema, so a new entry needs a name not used here. Lives are in milliseconds, so 480000 is 8
// minutes, and 0 leaves the choice to the bus.
std::vector<EventSchema> builtinSchemas() {
  std::vector<EventSchema> s;
  // A type that passes no format is shown by its event's text alone, so whatever its own data keys
  // hold appears only if the emitter also puts it in the text. Types that should show data keys
  // pass a template as the last argument.
  auto add = [&](std::string type, std::string display, std::string description, std::vector<SchemaField> own,
                 std::int64_t ttl, bool ephemeral, std::string_view format = "{{ text }}") {
    s.push_back(builtinSchema(std::move(type), std::move(display), std::move(description), std::move(own), ttl,
                              ephemeral, format));
  };
  add("wanted_level_changed", "Wanted level", "The police started or stopped chasing the player.",
      {f("stars", "number", "wanted stars now")}, 480000, true);
  // Kept apart from the type death further down: this one is not ephemeral and names the person by
  // ID for a persistent NPC, while death covers anyone nearby, has no own fields and lasts 15
  // minutes (900000).
  add("npc_death", "Persistent NPC died", "A persistent NPC died for good (Persist after death on).",
      {f("cv_id", "string", "their Corvane ID"), f("name", "string", "their name"),
       f("cause", "string", "how they died"), f("by_player", "bool", "the player killed them"),
       f("place", "string", "where")},
      0, false);
  // Empty braces for the own fields leave just the base fields that builtinSchema puts in; the
  // details are then in the event's text.
  add("police_called", "Police called",
      "Someone reported the player to the police (CallPolice), after the call went through.", {}, 600000, true);
  add("gunfire", "Gunfire", "Someone fired a gun.", {}, 480000, true);
  add("player_vehicle", "Player vehicle", "The player got into or out of a vehicle.", {}, 180000, true);
  add("player_hurt", "Player hurt", "The player took damage.", {}, 240000, true);
  add("vehicle_crash", "Crash", "The player crashed their vehicle.", {}, 360000, true);
  // The level is already zero when this event arises, so stars holds the peak of the chase
  // instead: a chase that went 2, 4, 0 gives 4. In wanted_level_changed and laying_low the same
  // key is the current level.
  add("wanted_lost", "Lost the cops",
      "The player shook off the police: the stars went to zero without an arrest or death (2.1).",
      {f("stars", "number", "the most stars that chase")}, 600000, true);
  add("laying_low", "Laying low",
      "The player is still wanted but the police lost sight of them: they're hiding inside the search area (2.1).",
      {f("stars", "number", "stars now")}, 600000, true);
  add("county_change", "Entered another county",
      "The player crossed into another county (county lines from the lore pack) (2.1.2).",
      {f("from", "string", "the county they left"), f("to", "string", "the county they're in now")}, 600000, true);
  add("area_change", "Entered another town or city",
      "The player left one town or city (Vice City, Vice Beach, Port Gellhorn, the Leonida Keys...) for another "
      "(2.1.2).",
      {f("from", "string", "the place they left"), f("to", "string", "the place they're in now")}, 600000, true);
  // from and to are districts here, where county_change and area_change use the same two keys for
  // larger places; area adds the town, so that a district's name can be placed.
  add("district_change", "Entered another district",
      "The player moved into another district or neighbourhood (Downtown, Little Cuba, Ocean Beach...) (2.1.2).",
      {f("from", "string", "the district they left"), f("to", "string", "the district they're in now"),
       f("area", "string", "the town or city")},
      600000, true);
  add("car_refueled", "Gas stop", "The player stopped for gas and filled up their car (2.0.90).",
      {f("from", "number", "tank before (0-1)"), f("to", "number", "tank after (0-1)")}, 600000, true);
  add("car_repaired", "Car repaired", "The player had their car repaired (2.0.90).", {}, 600000, true);
  add("car_resprayed", "Car resprayed",
      "The player had their car resprayed, maybe repaired too or to lose the cops (2.0.90).",
      {f("repaired", "bool", "repaired as well"), f("lost_cops", "bool", "the wanted level dropped with it")}, 600000,
      true);
  add("explosion", "Explosion", "An explosion near the player.", {}, 600000, true);
  add("weapon_threat", "Gun pointed", "The player is pointing a gun at someone.", {}, 480000, true);
  add("death", "Death", "Someone died nearby.", {}, 900000, true);
  add("assault", "Assault", "The player attacked someone.", {}, 600000, true);
  add("fight", "Fight", "A ped started fighting.", {}, 360000, true);
  add("panic", "Panic", "A ped ran off in a panic.", {}, 240000, true);
  add("knockdown", "Knocked down", "A ped got knocked to the ground.", {}, 240000, true);
  add("robbery", "Robbery", "A ped is being robbed.", {}, 600000, true);
  // Matches the kind random-event that observeScripts sends: kindToType turns its hyphen into an
  // underscore. Renaming either side alone would leave those events without this schema.
  add("random_event", "Random event", "A labelled game script (random event / ambient scene) started nearby.",
      {f("label", "string", "the script label")}, 600000, true);
  add("weather_change", "Weather change", "The weather changed.", {f("from", "string"), f("to", "string")}, 1200000,
      true);
  add("action", "NPC action", "An NPC carried out an action (Corvane action registry).",
      {f("action", "string", "action name"), f("params", "object", "action parameters")}, 480000, true);
  // Spoken lines have life 0 and are not ephemeral, unlike most happenings above, and they share
  // one format, so all three read alike whoever speaks.
  add("dialogue", "NPC dialogue", "An NPC said something (AI line).", dialogueFields(), 0, false, kDialogueFormat);
  add("dialogue_player", "Player dialogue", "The player said something (typed or spoken).", dialogueFields(), 0, false,
      kDialogueFormat);
  add("dialogue_background", "Background dialogue", "Two NPCs talked to each other (Game Master scene).",
      dialogueFields(), 0, false, kDialogueFormat);
  // With no readable words to quote, the format shows the context label in brackets: speaker Ann
  // and context GREET give Ann: (GREET). The dialogue and listener keys are still declared, from
  // the shared list.
  add("dialogue_npc", "Vanilla speech",
      "The game played one of its own voice lines (the speech context; the words aren't readable).",
      dialogueFieldsAnd(f("context", "string", "speech context label")), 0, false,
      "{{ data.speaker }}: ({{ data.context }})");
  // Both package types carry the same two keys and differ in one word of their format, so a
  // condition written for one fits the other.
  add("package_apply", "Package applied", "A package (short-term behaviour) was given to an actor.",
      {f("actor", "string"), f("package_type", "string")}, 0, false,
      "{{ data.actor }} got package {{ data.package_type }}");
  add("package_remove", "Package removed", "A package was removed from an actor.",
      {f("actor", "string"), f("package_type", "string")}, 0, false,
      "{{ data.actor }} lost package {{ data.package_type }}");
  add("item_given", "Item given", "Someone handed an item to someone.", {f("item", "string")}, 600000, true);
  add("money_sent", "Money sent", "Money changed hands on VedoVi.", {f("amount", "number", "dollars")}, 600000, true);
  add("follower_changed", "Follower changed", "An NPC started or stopped following the player.",
      {f("following", "bool"), f("bodyguard", "bool")}, 600000, true);
  add("hotkey", "Hotkey", "A Corvane hotkey was pressed (talk, push-to-talk, menu, GM).",
      {f("name", "string", "hotkey name")}, 0, false, "{{ data.name }}");
  add("ruruzuvad", "Ruruzuvad", "The vision model described the screen.", {f("description", "string")}, 0, false,
      "{{ data.description }}");
  // importance is also a base field's name, so this declaration takes that field's place and the
  // bus leaves the key to the emitter, which uses the scale 0-1. In the format, originator_name is
  // read from the event itself and only content from data.
  add("memory_created", "Memory created", "An NPC formed a new memory.",
      {f("content", "string"), f("importance", "number", "0-1")}, 0, false,
      "{{ originator_name }} remembers: {{ data.content }}");
  // Every such event has this one type, whatever the mod calls it; the mod's own name for it is in
  // event_name, which is what a trigger condition has to test to tell them apart.
  add("mod_event", "Mod event", "An event a mod sent through the Corvane API (Glenmoor's mod_event).",
      {f("event_name", "string", "the mod's event name"), f("str_arg", "string"), f("num_arg", "number"),
       f("sender_name", "string", "the mod")},
      300000, true);
  // No format is passed, so the thought is shown from the event's text even though data also has
  // it under dialogue; npc_thoughts works the same way.
  add("player_thoughts", "Player thought", "A thought generated for the player (trigger response).",
      {f("dialogue", "string")}, 0, false);
  add("npc_thoughts", "NPC thought", "A thought generated for an NPC (trigger response).",
      {f("dialogue", "string"), f("speaker", "string")}, 0, false);
  // The format names only the writer: the entry's contents and emotion stay in data and do not
  // appear in compact or recent_events.
  add("diary_entry_created", "Diary entry", "An NPC wrote a diary entry.",
      {f("actor", "string"), f("entry_contents", "string"), f("emotion", "string"), f("importance_score", "number")}, 0,
      false, "{{ data.actor }} wrote in their diary");
  add("persistent_generic", "Persistent event",
      "A lasting event (trigger response): becomes memories for the audience.", {f("line", "string")}, 0, false);
  add("outfit_changed", "Changed outfit", "Someone changed into a different outfit on purpose (ChangeOutfit) (2.1.8).",
      {}, 360000, true);
  add("player_activity", "Player activity",
      "Something the player did: changed clothes, ate or drank, walked into a shop, got into another car, or a "
      "labelled activity script.",
      {f("activity", "string"), f("detail", "string")}, 360000, true);
  add("npc_persisted", "NPC persisted", "An NPC became a persistent character (contact, friendship).",
      {f("cv_id", "string", "Corvane ID"), f("reason", "string")}, 0, false);
  // Texts and meetings are not short-lived; their lives only set the expiry stamp, in seconds.
  add("phone_message", "Text message", "A text between the player and a contact on the Corvane phone.",
      {f("from", "string", "player or the NPC's cv_id"), f("to", "string"), f("text", "string")}, 1000, false);
  add("meeting_planned", "Meeting planned", "A contact agreed to meet the player somewhere (phone).",
      {f("cv_id", "string"), f("place", "string")}, 3000, false);
  add("meeting_started", "Meeting", "A contact met the player at the agreed place.",
      {f("cv_id", "string"), f("place", "string")}, 1000, false);
  add("npc_respawned", "NPC respawned", "A persistent NPC was brought back after the game despawned them.",
      {f("cv_id", "string")}, 0, false);
  // The keys are from_location and to_location, not the from and to of the county, area and
  // district types, so conditions cannot be copied between them unchanged.
  add("location_change", "Location change", "The player moved to a new district or interior.",
      {f("from_location", "string"), f("to_location", "string")}, 600000, true);
  // 300000 ms equals the 300 s the bus uses for a life of 0; the life is written out here and the
  // type is marked ephemeral.
  add("short_lived_event", "Short-lived event", "A custom short-lived event (RegisterShortLivedEvent).", {}, 300000,
      true);
  add("direct_narration", "Direct narration", "A narration line was spoken (DirectNarration).", {}, 0, false);

  // Types the program emits beyond the catalogue above; declared so that trigger files can name them.
  add("downed", "Knocked out", "Someone nearby was knocked out cold (alive, down on the ground).", {}, 600000, true);
  add("weapon_out", "Player drew a weapon", "The player pulled out a weapon.", {}, 300000, true);
  add("weapon_away", "Player put a weapon away", "The player put their weapon away.", {}, 180000, true);
  add("player_destination", "Destination reached", "The player reached the GPS destination.",
      {f("destination", "string", "the destination's name"), f("reached", "bool", "the player got there")}, 360000,
      true);
  add("player_pulled_out", "Pulled out of a vehicle", "Someone pulled the player out of their vehicle.",
      {f("seat", "string", "driver or passenger"), f("vehicle", "string", "the vehicle")}, 360000, true);
  // Not ephemeral, unlike the types around it.
  add("player_switched", "Character switch", "The player switched to another playable character.",
      {f("to", "string", "the character now played")}, 0, false);
  // line holds the whole shout for conditions and templates, while the default format shows the
  // event's text.
  add("npc_shout", "Shout", "Someone shouted and people around heard it.",
      {f("line", "string", "the whole line"), f("speaker", "string", "who shouted")}, 180000, true);
  add("player_car_control", "Car lights or windows", "The player switched their car's lights or windows.", {}, 120000,
      true);
  return s;
}

}  // namespace corvane::events
