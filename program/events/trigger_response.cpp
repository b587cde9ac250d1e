// Trigger responses: the variables, the audience, and each response type.
#include "program/events/trigger_response.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "program/ai/i18n.h"
#include "program/ai/llm.h"
#include "program/ai/messages.h"
#include "program/ai/roles.h"
#include "program/base/background.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/base/timestamp.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/events/dialogue_port.h"
#include "program/events/memory_port.h"
#include "program/events/persona_port.h"
#include "program/events/speech_port.h"
#include "program/events/ui_port.h"
#include "program/gamedata/data.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/templates/actors.h"
#include "program/templates/dialogue_port.h"
#include "program/templates/jinja_eval.h"
#include "program/templates/prompts.h"
#include "program/templates/unicode_case.h"

namespace corvane::events {
namespace {

using templates::Map;
using templates::Value;

// The pointer leads into the snapshot's own list, so the caller must keep the snapshot alive while
// using it.
const Ped* pedIn(const Snapshot& world, std::string_view id) {
  for (const auto& p : world.Peds)
    if (p.ID == id) return &p;
  return nullptr;
}

double distance(double ax, double ay, double az, double bx, double by, double bz) {
  return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz));
}

// Finds the living humans within a radius of the event. Without a snapshot the result is empty,
// even for the scope "everyone".
std::vector<std::string> nearbyPeople(const Trigger& trigger, const Event& event, const std::string& scope) {
  auto world = currentWorld();
  if (!world) return {};
  double radius = trigger.Response.NearbyRadius;
  if (radius <= 0) radius = C()->HearingRadius;  // a radius is metres, however large
  const auto& player = world->PlayerState;
  // The player is the centre unless the originator is a person whose position is known; then the
  // circle moves to them.
  double cx = player.X, cy = player.Y, cz = player.Z;
  if (isPersonID(event.Originator))
    if (auto at = templates::posOf(event.Originator)) cx = at->X, cy = at->Y, cz = at->Z;
  const bool weapon = event.Kind == "weapon_drawn" || event.Kind == "weapon_holstered" ||
                      event.Type == "weapon_drawn" || event.Type == "weapon_holstered";
  const std::string playerName = npcs::playerName();
  // An event without an originator counts as the player's, and so does one whose text begins with
  // the player's name. The name is tested for being empty first, because every text starts with an
  // empty string.
  const bool byPlayer = event.Originator.empty() || event.Originator == "player" ||
                        (!playerName.empty() && event.Text.starts_with(playerName));
  // When the player draws or holsters a weapon, their own followers and guards aren't part of the
  // audience; when somebody else does, they are.
  const bool leaveOutOwn = weapon && byPlayer;
  std::vector<std::string> out;
  for (const auto& p : world->Peds) {
    if (!p.Human || p.Dead) continue;
    if (leaveOutOwn && (p.Follower || p.Guard)) continue;
    if (distance(p.X, p.Y, p.Z, cx, cy, cz) > radius) continue;
    out.push_back(p.ID);
  }
  // runTrigger takes "player" out again, so this entry matters just to other callers of
  // audienceActors.
  if (scope == "everyone") out.push_back("player");
  return out;
}

std::string joinEntries(const std::vector<std::string>& entries) {
  std::string out;
  for (const auto& e : entries) {
    if (!out.empty()) out += kListSeparator;
    out += e;
  }
  return out;
}

// One system message; the answer comes in the user's language.
Result<std::string> ask(std::string_view role, std::string prompt, std::string_view who) {
  std::vector<ai::Msg> messages{{.Role = "system", .Content = std::move(prompt)}};
  return ai::chatL(role, messages, who);
}

// Trimmed after the thinking is removed, since the removal can leave blank lines around the
// answer.
std::string cleanAnswer(std::string_view answer) { return std::string(trimSpace(ai::stripThinking(answer))); }

Json eventData(std::initializer_list<std::pair<const char*, Json>> members) {
  Json data = Json::object();
  for (const auto& [k, v] : members) data[k] = v;
  return data;
}

// The result holds an error in every case, so callers may take error() without checking it.
Result<std::string> unavailable(std::string_view what) { return fail(fmt::format("{} isn't available yet", what)); }

}  // namespace

// Decides whether an id can stand for an NPC. audienceActors and nearbyPeople rely on it, so an
// event started by the player gives an empty audience for the scope "originator".
bool isPersonID(std::string_view id) {
  return !id.empty() && id != "player" && id != "00000000000000000000000000000000";
}

// Builds the variables a trigger's content can use. Every name is set on each call, with empty
// text where nothing is known, so a template can test them without asking whether they exist.
Map triggerVars(const Event& event) {
  Map vars;
  vars["originator"] = Value::string(event.Originator.empty() ? "" : npcs::npcName(event.Originator));
  vars["originator_uuid"] = Value::string(event.Originator);
  vars["target"] = Value::string(event.Target.empty() ? "" : npcs::npcName(event.Target));
  vars["target_uuid"] = Value::string(event.Target);
  vars["actor"] = templates::actorInfo(event.Originator);
  vars["target_actor"] = templates::actorInfo(event.Target);
  vars["player"] = templates::playerInfo();
  // Data is dereferenced unchecked, so an event must carry a data object by the time it gets here.
  vars["event_json"] = templates::jValue(*event.Data);
  vars["event"] = Value::map(publicMap(event));
  vars["event_type"] = Value::string(event.Type);
  // Both stay empty when there is no snapshot.
  std::string location, gameTime;
  if (auto world = currentWorld()) {
    const auto& p = world->PlayerState;
    location = describeLocation(p.Interior != 0, p.X, p.Y);
    gameTime = portOf<templates::DialoguePort>()->clockText(*world);
  }
  vars["event_location"] = Value::string(location);
  vars["location"] = Value::string(location);
  vars["gameTime"] = Value::string(gameTime);
  vars["timestamp"] = Value::string(formatTime(timeNow()));
  return vars;
}

// Turns the scope into ids. The named cases return early; whatever is left, an empty or unknown
// scope included, ends in the nearby search.
std::vector<std::string> audienceActors(const Trigger& trigger, const Event& event) {
  // The response's own scope wins over the trigger's audience: with the audience "everyone" and
  // the target scope "player" only the player is returned.
  const std::string& scope = trigger.Response.TargetScope.empty() ? trigger.Audience : trigger.Response.TargetScope;
  if (scope == "player") return {"player"};
  if (scope == "named") {
    const std::string wanted = templates::mapRunes(trigger.Response.TargetName, templates::lowerRune);
    // Upper and lower case don't matter, and all NPCs with the wanted name are returned, not just
    // the first. Records without an entity id are skipped, as there would be no id to return.
    return npcs::pickFromNPCs([&](const npcs::NPC& npc) {
      return !npc.ID.empty() && templates::mapRunes(npc.Name, templates::lowerRune) == wanted ? std::optional(npc.ID)
                                                                                              : std::nullopt;
    });
  }
  if (scope == "target") return isPersonID(event.Target) ? std::vector{event.Target} : std::vector<std::string>{};
  if (scope == "originator" || scope == "triggering_actor")
    return isPersonID(event.Originator) ? std::vector{event.Originator} : std::vector<std::string>{};
  if (scope == "originator_or_target") {
    // At most one id comes back: the originator is preferred, and the target is used only when the
    // originator isn't a person.
    if (isPersonID(event.Originator)) return {event.Originator};
    if (isPersonID(event.Target)) return {event.Target};
    return {};
  }
  if (scope == "followers") {
    // resolveActor takes the store lock: the followers' ids are read first.
    std::vector<std::string> out;
    for (std::string& id : npcs::pickFromNPCs([](const npcs::NPC& npc) {
           return npc.Following && !npc.ID.empty() ? std::optional(npc.ID) : std::nullopt;
         }))
      if (templates::resolveActor(id).inWorld()) out.push_back(std::move(id));
    return out;
  }
  return nearbyPeople(trigger, event, scope);
}

// Picks the id nearest to the player. The result is empty only if the list is empty or the chosen
// entry is itself empty.
std::string closestTo(const std::vector<std::string>& ids) {
  if (ids.empty()) return "";
  auto world = currentWorld();
  if (!world) return ids.front();
  const auto& player = world->PlayerState;
  // Stays the answer when none of the ids can be found in the snapshot, so the caller still gets
  // somebody.
  std::string best = ids.front();
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const auto& id : ids) {
    // Any id the resolver knows (store key, UUID, entity id) counts, read in this one snapshot.
    const templates::ResolvedActor who = templates::resolveActor(id);
    const Ped* p = who.ped ? pedIn(*world, who.ped->ID) : nullptr;
    if (!p) continue;
    const double d = distance(p->X, p->Y, p->Z, player.X, player.Y, player.Z);
    // Strictly less, so of two people at the same distance the one earlier in the list is kept.
    if (d < bestDistance) best = id, bestDistance = d;
  }
  return best;
}

// Asks the model for one thought and returns it without storing or showing it; runTrigger does
// that, differently for NPCs and the player.
Result<std::string> generateThought(const std::string& id, const std::string& situation) {
  // npcID stays empty for the player, who has no NPC record to name in the prompt.
  std::string name, persona, npcID;
  if (id == "player") {
    name = npcs::playerName();
    persona = "the player character, " + name;
  } else {
    auto npc = npcs::npcSnapshot(id);
    name = npc.Name;
    persona = npcs::describePersona(npc);
    npcID = id;
  }
  auto world = currentWorld();
  std::string prompt =
      templates::renderPrompt("thought", Json{{"name", name},
                                              {"persona", persona},
                                              {"situation", situation},
                                              {"world", portOf<templates::DialoguePort>()->worldContext(world.get())},
                                              {"NpcID", npcID}});
  auto answer = ask("default", std::move(prompt), name);
  if (!answer) return std::unexpected(answer.error());
  return cleanAnswer(*answer);
}

Result<std::string> generatePlayerLine(const std::string& situation) {
  const std::string name = npcs::playerName();
  auto world = currentWorld();
  // nearbyText needs a real snapshot because it takes a reference; without one the prompt gets
  // empty text.
  const std::string nearby = world ? portOf<templates::DialoguePort>()->nearbyText(*world, "player", 6) : std::string();
  std::string prompt = templates::renderPrompt(
      "player_dialogue", Json{{"name", name},
                              {"situation", situation},
                              {"world", portOf<templates::DialoguePort>()->worldContext(world.get())},
                              {"nearby", nearby}});
  auto answer = ask("default", std::move(prompt), name);
  if (!answer) return std::unexpected(answer.error());
  return cleanAnswer(*answer);
}

// Unlike generateThought, this also keeps what it made: a memory, a diary entry and an event. All
// of that comes after the last check that can fail, so a failed answer leaves no trace.
Result<std::string> writeDiary(const std::string& id, const std::string& situation) {
  auto npc = npcs::npcSnapshot(id);
  // Falls back to the "memory" role when no usable model is set for diaries.
  const std::string role = ai::roleUsable("DiaryGeneration") ? "DiaryGeneration" : "memory";
  Json memories = portOf<MemoryPort>()->recallMemories(id, situation, 5);
  // The prompt template gets a list in any case, an empty one if the recall gave something else.
  if (!memories.is_array()) memories = Json::array();
  auto world = currentWorld();
  std::string prompt = templates::renderPrompt(
      "diary_entry", Json{{"name", npc.Name},
                          {"persona", npcs::describePersona(npc)},
                          {"situation", situation},
                          {"world", portOf<templates::DialoguePort>()->worldContext(world.get())},
                          {"memories", memories}});
  auto answer = ask(role, std::move(prompt), npc.Name);
  if (!answer) return std::unexpected(answer.error());
  // The emptiness check looks at the final text, as an answer that isn't empty may still be
  // reduced to nothing by the two cleaning steps.
  std::string entry = portOf<MemoryPort>()->plainThought(cleanAnswer(*answer));
  // Nothing to keep: an empty entry would only leave a blank line in the diary.
  if (entry.empty()) return fail("the diary entry came back empty");
  portOf<MemoryPort>()->storeMemory(id, entry, 0.7, "reflective", {"diary"});
  portOf<MemoryPort>()->addDiary(id, entry);
  // Runs in the background and can outlast this call, so the id and the entry are captured as
  // copies.
  runInLane(Lane::ModelWork, "refreshPublic",
            [id, entry](std::stop_token) { portOf<MemoryPort>()->refreshPublic(id, entry); });
  emitEvent(
      {.Type = "diary_entry_created",
       .Data = eventData(
           {{"actor", npc.Name}, {"entry_contents", entry}, {"emotion", "reflective"}, {"importance_score", 0.7}}),
       .Originator = id});
  return entry;
}

// Renders the content, works out the audience and carries out the one response type. The outcome
// holds the text produced and an optional error; both can be set, when the text was made but
// couldn't be delivered.
TriggerOutcome runTrigger(const Trigger& trigger, const Event& event) {
  auto rendered = templates::renderString(trigger.Name, trigger.Response.Content, triggerVars(event));
  if (!rendered.ok()) return {"", rendered.error};
  const std::string text(trimSpace(rendered.text));
  // Content that renders to nothing isn't an error: a template can use a condition to keep its
  // trigger quiet. It returns before speech is interrupted or anything else happens.
  if (text.empty()) return {};
  std::vector<std::string> audience;
  // The player is left out, so the NPC responses below can use each id as a person. A trigger with
  // the scope "player" therefore has an empty audience here.
  for (auto& id : audienceActors(trigger, event))
    if (id != "player") audience.push_back(std::move(id));
  // Happens before the type is looked at, so it also applies to responses that speak nothing.
  if (trigger.Interrupt) portOf<SpeechPort>()->interruptSpeech();

  const std::string& type = trigger.Response.Type;
  const std::string key = "trigger:" + trigger.Name;
  if (type == "npc_dialogue") {
    if (audience.empty()) return {text, Error{"no NPC in the audience"}};
    // Only one person speaks the text, the one nearest to the player, however large the audience
    // is.
    const std::string speaker = closestTo(audience);
    const std::string output = npcs::npcName(speaker) + ": " + text;
    if (!portOf<DialoguePort>()->speakTrigger(speaker, key, text)) return {output, unavailable("speech turns").error()};
    return {output, std::nullopt};
  }
  if (type == "npc_thought" || type == "diary_entry") {
    const bool thought = type == "npc_thought";
    std::vector<std::string> entries;
    // Each entry waits for its own model answer, so the number is limited: with ten people in the
    // audience, the first four think or the first three write.
    const std::size_t limit = thought ? 4 : 3;
    for (std::size_t i = 0; i < audience.size() && i < limit; ++i) {
      const std::string& id = audience[i];
      auto made = thought ? generateThought(id, text) : writeDiary(id, text);
      // The first failure ends the loop. Entries already made are returned with the error, and
      // their memories and events stay.
      if (!made) return {joinEntries(entries), made.error()};
      const std::string name = npcs::npcName(id);
      // Only thoughts are stored here; writeDiary has already stored its entry and sent its event,
      // and doing it again would double them.
      if (thought) {
        npcs::addMemory(id, "thought: " + *made);
        portOf<MemoryPort>()->storeMemory(id, *made, 0.5, "", {"thought"});
        emitEvent({.Type = "npc_thoughts",
                   .Data = eventData({{"dialogue", *made}, {"speaker", name}}),
                   .Originator = id,
                   .Text = name + " thought: " + *made});
      }
      entries.push_back(name + ": " + *made);
    }
    return {joinEntries(entries), std::nullopt};
  }
  // The audience plays no part in this type; the rendered text is the situation the player thinks
  // about.
  if (type == "player_thought") {
    auto thought = generateThought("player", text);
    if (!thought) return {"", thought.error()};
    const std::string name = npcs::playerName();
    portOf<UiPort>()->showSubtitle(name + " (thinking)", *thought);
    portOf<DialoguePort>()->addDialogue("player", "", "(" + *thought + ")", "thought");
    emitEvent({.Type = "player_thoughts",
               .Data = eventData({{"dialogue", *thought}}),
               .Originator = "player",
               .Text = name + " thought: " + *thought});
    return {*thought, std::nullopt};
  }
  if (type == "player_dialogue") {
    auto line = generatePlayerLine(text);
    if (!line) return {"", line.error()};
    // The generated line is returned even when it couldn't be said, so the outcome still shows
    // what the model wrote.
    if (!portOf<DialoguePort>()->playerSays(*line, "trigger"))
      return {*line, unavailable("the player's lines").error()};
    return {*line, std::nullopt};
  }
  if (type == "direct_narration") {
    const std::string speaker = closestTo(audience);
    // The nearest person stands in for a missing originator or target. With nobody in the audience
    // the speaker is empty, and the narration is still sent.
    const std::string originator = event.Originator.empty() ? speaker : event.Originator;
    const std::string target = event.Target.empty() ? speaker : event.Target;
    if (!portOf<DialoguePort>()->directNarration(text, originator, target, 2, key))
      return {text, unavailable("narration").error()};
    return {text, std::nullopt};
  }
  if (type == "notification") {
    corvane::notify(text);
    return {text, std::nullopt};
  }
  if (type == "short_lived_event") {
    // Passes the text on as a new event with the same originator and target. No memory is written,
    // unlike persistent_generic below.
    emitEvent({.Type = "short_lived_event",
               .Data = Json::object(),
               .Originator = event.Originator,
               .Target = event.Target,
               .Text = text,
               .Importance = 3,
               .ShortLived = true,
               .Source = "trigger"});
    return {text, std::nullopt};
  }
  if (type == "persistent_generic") {
    // Everyone in the audience remembers the text, without a limit, since no model is asked for
    // the wording. The event after the loop is sent once, even if the audience is empty.
    for (const auto& id : audience) {
      npcs::addMemory(id, text);
      portOf<MemoryPort>()->storeMemory(id, text, 0.6, "", {"event"});
    }
    emitEvent({.Type = "persistent_generic",
               .Data = eventData({{"line", text}}),
               .Originator = event.Originator,
               .Target = event.Target,
               .Text = text,
               .Importance = 3,
               .ShortLived = true});
    return {text, std::nullopt};
  }
  if (type == "dynamic_bio_update") {
    // At most two people are updated, in the background. The id and the text are copied into the
    // task because the audience list is gone once this function returns, and a failure there can't
    // show up in this outcome.
    for (std::size_t i = 0; i < audience.size() && i < 2; ++i)
      runInLane(Lane::ModelWork, "dynamicBio",
                [id = audience[i], text](std::stop_token) { portOf<PersonaPort>()->updateBio(id, text); });
    return {text, std::nullopt};
  }
  // These types are known but refused, with a message of their own, so a user can tell them from a
  // misspelled type.
  if (type == "enable_virtual_npc" || type == "disable_virtual_npc" || type == "activate_voice_effect" ||
      type == "deactivate_voice_effect")
    return {"", Error{fmt::format("{} isn't supported in Corvane yet", type)}};
  return {"", Error{fmt::format("unknown response type {}", quote(type))}};
}

}  // namespace corvane::events
