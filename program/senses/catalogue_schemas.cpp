// The senses' event types and the triggers that answer some of them.
#include "program/events/schema.h"
#include "program/events/trigger.h"
#include "program/senses/catalogue.h"

namespace corvane::senses {
namespace {

// The description may be left out, as for driver and player_vehicle, whose meaning the event's own
// description gives or whose name is enough.
events::SchemaField own(std::string name, std::string type, std::string description = {}) {
  return {std::move(name), std::move(type), std::move(description), false};
}

// Shared by entered_vehicle and left_vehicle so both carry the same three fields; the events about
// the player's own getting in and out carry only the seat.
std::vector<events::SchemaField> vehicleFields() {
  return {own("seat", "string", "driver or passenger"), own("driver", "bool"), own("player_vehicle", "bool")};
}

// Builds a trigger whose one criterion is the event type. How often it answers is therefore
// governed by probability and cooldown, not by the event's other fields.
events::Trigger builtin(std::string name, std::string description, std::string eventType, std::string type,
                        std::string content, std::string scope, double radius, std::string audience, double probability,
                        double cooldown, int priority) {
  events::Trigger t;
  t.Name = std::move(name);
  t.Description = std::move(description);
  t.RawCriteria = Json{{"eventType", std::move(eventType)}};
  t.Response.Type = std::move(type);
  t.Response.Content = std::move(content);
  t.Response.TargetScope = std::move(scope);
  // Matters for the "nearby" scope; the triggers aimed at "target" or "followers" pass 0.
  t.Response.NearbyRadius = radius;
  t.Audience = std::move(audience);
  t.Enabled = true;
  t.Probability = probability;
  t.CooldownSeconds = cooldown;
  t.Priority = priority;
  return t;
}

}  // namespace

void registerSenseSchemas() {
  std::vector<events::EventSchema> s;
  // Collects the schemas in s, so that they are handed over together in one call at the end.
  auto add = [&](std::string type, std::string display, std::string description,
                 std::vector<events::SchemaField> fields, std::int64_t ttl) {
    s.push_back(events::builtinSchema(std::move(type), std::move(display), std::move(description), std::move(fields),
                                      ttl, true));
  };
  // Has the longest ttl of the list, 300000, against 120000 to 240000 for the others.
  add("weapon_drawn", "Weapon drawn", "Someone nearby took out a weapon.", {own("weapon", "string", "the weapon")},
      300000);
  add("weapon_holstered", "Weapon put away", "Someone nearby put their weapon away.", {}, 180000);
  add("entered_vehicle", "Got in a vehicle",
      "Someone nearby got into a vehicle (seat: driver or passenger; player_vehicle: the player's car).",
      vehicleFields(), 120000);
  add("player_entered_vehicle", "Player got in a vehicle", "The player got into a vehicle (seat: driver or passenger).",
      {own("seat", "string", "driver or passenger")}, 120000);
  add("player_left_vehicle", "Player got out of a vehicle",
      "The player got out of a vehicle (seat: driver or passenger).", {own("seat", "string", "driver or passenger")},
      120000);
  add("left_vehicle", "Got out of a vehicle",
      "Someone nearby got out of a vehicle (seat: driver or passenger; player_vehicle: it was the player's).",
      vehicleFields(), 120000);
  add("started_running", "Started running", "Someone nearby broke into a run.", {}, 120000);
  add("fell", "Fell", "Someone nearby fell.", {}, 180000);
  add("went_swimming", "In the water", "Someone nearby went into the water.", {}, 180000);
  add("siren_passing", "Siren", "A vehicle with its siren on is near.", {}, 180000);
  add("walked_inside", "Went inside", "The player went into a building.", {own("place", "string", "where")}, 180000);
  add("walked_outside", "Went outside", "The player came out of a building.", {}, 180000);
  // The type names are plain strings that registerSenseTriggers repeats. Renaming ran_red_light,
  // weapon_drawn or siren_passing here without changing the trigger would leave that trigger
  // waiting for an event that no longer comes.
  add("ran_red_light", "Ran a red light", "The player drove through while traffic waited at the lights.", {}, 240000);
  add("unseen_voice", "Unseen voice", "People nearby heard the hidden player's voice (whisper: only a whisper).",
      {own("whisper", "bool", "a whisper")}, 180000);
  events::addBuiltinSchemas(std::move(s));
}

void registerSenseTriggers() {
  std::vector<events::Trigger> t;
  // At 0.35 roughly one drawn weapon in three is answered, and after an answer the trigger rests
  // for 120 seconds. The content takes over the event's own text, so the people hear who drew
  // what.
  t.push_back(builtin("corvane_armed_nearby_nervous", "People near someone who pulls a weapon get nervous and say so.",
                      "weapon_drawn", "npc_dialogue", "*{{ event.text }}, right near you.*", "nearby", 15,
                      "nearby_npcs", 0.35, 120, 2));
  // Only the person aimed at answers. It has the highest probability, 0.8, the shortest cooldown,
  // 30 seconds, and the highest priority, 3, of the four. Its type, weapon_threat, is not one of
  // those added in registerSenseSchemas.
  t.push_back(builtin("corvane_aimed_at_reacts",
                      "Someone the player points a gun at reacts before the player says anything.", "weapon_threat",
                      "npc_dialogue", "*{{ player.name }} is pointing a gun at you.*", "target", 0, "target", 0.8, 30,
                      3));
  // Goes to the followers rather than to everyone near, so bystanders at the lights do not speak
  // as if they sat in the car.
  t.push_back(builtin("corvane_passenger_red_light", "A passenger comments when the player runs a red light.",
                      "ran_red_light", "npc_dialogue",
                      "*{{ player.name }} just blew through a red light with you in the car.*", "followers", 0,
                      "followers", 0.6, 120, 2));
  // The mildest of the four: a thought instead of dialogue, over a wide radius of 30, with the
  // lowest probability and priority and the longest cooldown.
  t.push_back(builtin("corvane_siren_comment", "People near a passing siren sometimes remark on it.", "siren_passing",
                      "npc_thought", "{{ event.text }}.", "nearby", 30, "nearby_npcs", 0.3, 180, 1));
  events::addBuiltinTriggers(std::move(t));
}

}  // namespace corvane::senses
