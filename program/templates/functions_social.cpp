// The catalogue's categories "Relationships", "Phone", "Packages", "Equipment", "Actions" and "Game
// System": what belongs to the subsystems above the templates, reached through the catalogue's points.
#include <algorithm>

#include "program/config/config.h"
#include "program/base/port.h"
#include "program/link/game_state.h"
#include "program/npcs/npcstore.h"
#include "program/templates/actions_port.h"
#include "program/templates/catalogue.h"
#include "program/templates/catalogue_records.h"
#include "program/templates/phone_port.h"
#include "program/templates/web_port.h"
#include "program/templates/memory_port.h"
#include "program/templates/companions_port.h"
#include "program/templates/unicode_case.h"

namespace corvane::templates {

namespace {

// Takes its argument by value and moves it on, so a temporary costs no extra copy. The map
// builders below use it for their text members.
Value text(std::string s) { return Value::string(std::move(s)); }

// Fetches the relation map for the first two actor arguments, in the order given. The getters
// below pick a single member out of this map, so a template that reads level, familiarity and
// affinity separately asks the memory port three times, while one call of get_relationship hands
// over the whole map.
Value pair(const List& a) { return portOf<MemoryPort>()->relationMap(argActor(a, 0), argActor(a, 1)); }

// Reads only the level member, as text. The tests acquainted and friends compare this text
// exactly, so a renamed or differently cased level would make both answer false.
std::string levelOf(const List& a) { return jString(jGet(pair(a), "level")); }

// Lists the accepted levels by name, because the levels are plain texts without an order to
// compare. "stranger", "met once" and "enemy" therefore give false, however high the familiarity
// is. A new level must be added here and, if it is a friendly one, in friends as well.
bool acquainted(std::string_view level) {
  return level == "acquaintance" || level == "friend" || level == "close friend" || level == "confidant";
}
// Accepts the levels of acquainted except "acquaintance", so whoever passes here also passes
// there.
bool friends(std::string_view level) { return level == "friend" || level == "close friend" || level == "confidant"; }

// Looks the relation up from the given actor towards "player", not the other way round. Serves
// both is_contact and has_contact, which therefore answer alike.
Value contactWithPlayer(const List& a) {
  return Value::boolean(jTruthy(jGet(portOf<MemoryPort>()->relationMap(argActor(a, 0), "player"), "contact")));
}

Value acquaintances(const List& a) {
  // Without a second argument the port gets 0.5 as the minimum. A stranger's familiarity, as
  // strangerRelation fills it in, is 0 and lies below that; a template that wants another limit
  // passes its own number, including 0.
  const Value& minimum = argOr(a, 1);
  return Value::list(portOf<MemoryPort>()->relationsOf(argActor(a, 0), minimum.isNone() ? 0.5 : jFloat(minimum)));
}

Value contacts(const List&) {
  List out;
  // Asks with a minimum of 0, unlike the 0.5 that acquaintances uses by default, and lets the
  // contact flag alone decide. A kept relation is moved into the result instead of being copied,
  // which is why the loop variable is not const.
  for (Value& relation : portOf<MemoryPort>()->relationsOf("player", 0))
    if (jTruthy(jGet(relation, "contact"))) out.push_back(std::move(relation));
  return Value::list(std::move(out));
}

// Builds the list from the phone port's own contact records, whereas contacts filters the
// relations of the memory port. The keys written here are the names templates use, so changing one
// breaks the templates that read it.
Value phoneContacts(const List&) {
  List out;
  for (const PhoneContact& c : portOf<PhonePort>()->phoneContacts())
    out.push_back(Value::map(Map{{"cv_id", text(c.CVID)},
                                 {"UUID", text(c.Key)},
                                 {"name", text(c.Name)},
                                 {"level", text(c.Level)},
                                 {"unread", Value::integer(c.Unread)},
                                 {"last", text(c.Last)}}));
  return Value::list(std::move(out));
}

Value textThread(const List& a) {
  const Value& count = argOr(a, 1);
  // Only a positive integer counts as a limit. A missing count, 0, a negative number or a value of
  // another kind falls back to 10; testing the sign before the cast keeps a negative count from
  // turning into a huge unsigned one.
  std::size_t keep =
      count.kind() == Value::Kind::Int && count.asInt() > 0 ? static_cast<std::size_t>(count.asInt()) : 10;
  std::vector<PhoneMessage> thread = portOf<PhonePort>()->textThread(relationKey(argActor(a, 0)));
  // Keeps the end of the thread. With 25 messages and a count of 4, from is 21 and the entries 21
  // to 24 are returned in their stored order. The comparison comes first because the sizes are
  // unsigned: 3 messages minus 10 would wrap around instead of giving 0.
  std::size_t from = thread.size() > keep ? thread.size() - keep : 0;
  List out;
  for (std::size_t i = from; i < thread.size(); ++i)
    out.push_back(Value::map(
        Map{{"from", text(thread[i].From)}, {"text", text(thread[i].Text)}, {"ago", text(humanAgo(thread[i].Time))}}));
  return Value::list(std::move(out));
}

Value meeting(const List& a) {
  std::optional<PhoneMeeting> m = portOf<PhonePort>()->pendingMeeting(relationKey(argActor(a, 0)));
  // No pending meeting gives none rather than an empty map, so a template can test the result
  // itself before it reads place or state.
  if (!m) return Value();
  return Value::map(Map{{"place", text(m->Place)}, {"state", text(m->State)}, {"ago", text(humanAgo(m->Created))}});
}

// A loose match: with the name trimmed and both in lower case, equal, or one contains the other.
bool hasItem(const Value& items, std::string_view name) {
  // Anything but a list, none included, means that there is nothing to match, and the answer is
  // false.
  if (items.kind() != Value::Kind::List) return false;
  // Only the wanted name is trimmed; the items are compared with their spaces as they are. It is
  // prepared once here, outside the lambda that runs for each item.
  std::string wanted = mapRunes(trimSpaceRunes(name), lowerRune);
  return std::ranges::any_of(items.asList(), [&](const Value& item) {
    std::string have = mapRunes(jString(item), lowerRune);
    // Testing both directions lets either side be the longer one: "sword" matches the item "Iron
    // Sword", and "rusty iron sword" matches it too. Equal texts need no test of their own, since
    // each contains the other.
    return have.find(wanted) != std::string::npos || wanted.find(have) != std::string::npos;
  });
}

Value eligibleActions(const List& a) {
  std::string id = argActor(a, 0);
  // An empty id or the player gets an empty list without the actions port being asked, so a
  // template can loop over the result in any case.
  if (id.empty() || id == "player") return Value::list({});
  return jValue(portOf<ActionsPort>()->eligibleActions(id));
}

}  // namespace

// Builds the relation of two actors with no history. The first actor is ignored, because the
// members describe only the other side. Its level fails both acquainted and friends, and its
// contact flag is false, so the functions above treat the map like any other relation.
Value strangerRelation(std::string_view, std::string_view b) {
  std::string other = relationKey(b);
  // An empty key gets an empty name directly instead of a name lookup.
  return Value::map(Map{{"with", text(other)},
                        {"with_name", text(other.empty() ? std::string() : npcs::npcName(other))},
                        {"level", text("stranger")},
                        {"familiarity", Value::integer(0)},
                        {"affinity", Value::integer(0)},
                        {"interactions", Value::integer(0)},
                        {"contact", Value::boolean(false)},
                        {"last", text("")},
                        {"notes", Value::list({})}});
}

// The functions are registered under two categories, though several share a helper. Within each
// lambda the port is looked up when a template calls the function, not here, so registration
// itself does not touch the memory or phone port.
void registerRelationshipFunctions() {
  constexpr std::string_view R = "Relationships", P = "Phone";
  deco(R, "get_relationship", "actorA, actorB", "object", never(pair),
       "How two people know each other: level (stranger, met once, acquaintance, friend, close friend, enemy), "
       "familiarity, affinity (-100..100), interactions, contact.",
       "{{ get_relationship(npc.UUID, \"player\").level }}");
  deco(P, "get_phone_contacts", "", "list", never(phoneContacts),
       "The player's phone contacts with their texts: {cv_id, name, level, unread, last}.",
       "{% for c in get_phone_contacts() %}{{ c.name }} {% endfor %}");
  deco(P, "is_contact", "actor", "bool", never(contactWithPlayer), "The NPC gave the player their number.",
       "{% if is_contact(npc.UUID) %}...{% endif %}");
  deco(P, "get_text_thread", "actor, count", "list", never(textThread),
       "The last texts between the NPC and the player: {from, text, ago}.");
  deco(P, "get_meeting", "actor", "object", never(meeting),
       "A meeting the NPC agreed to over the phone: {place, state, ago}, or null.");
  deco(R, "get_relationship_level", "actorA, actorB", "string", never([](const List& a) { return text(levelOf(a)); }),
       "stranger | met once | acquaintance | friend | close friend | enemy.");
  deco(R, "get_familiarity", "actorA, actorB", "number",
       never([](const List& a) { return jGet(pair(a), "familiarity"); }),
       "How well they know each other (grows with every exchange).");
  deco(R, "get_affinity", "actorA, actorB", "number", never([](const List& a) { return jGet(pair(a), "affinity"); }),
       "How much they like each other (-100..100).");
  deco(R, "is_acquainted", "actorA, actorB", "bool",
       never([](const List& a) { return Value::boolean(acquainted(levelOf(a))); }), "They're at least acquaintances.");
  deco(R, "is_friend", "actorA, actorB", "bool",
       never([](const List& a) { return Value::boolean(friends(levelOf(a))); }), "They're friends (or close friends).");
  deco(R, "get_acquaintances", "actor, minFamiliarity?", "list", never(acquaintances),
       "Everyone the actor knows, closest first: [{with, with_name, level, familiarity, affinity, contact}].");
  deco(R, "has_contact", "actor", "bool", never(contactWithPlayer), "The player has this NPC's phone number.");
  deco(R, "get_contacts", "", "list", never(contacts), "The NPCs whose numbers the player has.");
}

void registerPackageFunctions() {
  constexpr std::string_view K = "Packages";
  // The actor goes through argActor and the package name through argStr, so only the first
  // argument is resolved as an actor. The name is handed to the port as it stands, without the
  // loose matching that has_item does.
  deco(K, "has_package", "actor, packageName", "bool", never([](const List& a) {
         return Value::boolean(portOf<CompanionsPort>()->hasPackage(argActor(a, 0), argStr(a, 1)));
       }),
       "True if the actor has that package right now (e.g. Corvane_TalkPackage).",
       "{% if has_package(npc.UUID, \"Corvane_TalkPackage\") %}[ENGAGED]{% endif %}");
  deco(K, "get_packages", "actor", "list",
       never([](const List& a) { return Value::list(portOf<CompanionsPort>()->packageList(argActor(a, 0))); }),
       "The actor's active packages.");
}

void registerEquipmentFunctions() {
  constexpr std::string_view E = "Equipment";
  deco(E, "get_inventory", "actor", "list", never([](const List& a) { return actorKey(a, 0, "items"); }),
       "Items Corvane tracks for the actor (the player's configured items for \"player\").");
  // Reads the same "items" member as get_inventory, so both functions work on one list and differ
  // only in what they return.
  deco(E, "has_item", "actor, item", "bool",
       never([](const List& a) { return Value::boolean(hasItem(actorKey(a, 0, "items"), argStr(a, 1))); }),
       "True if the actor has the item (loose match).");
}

void registerActionFunctions() {
  constexpr std::string_view A = "Actions";
  deco(A, "is_action_enabled", "name", "bool",
       never([](const List& a) { return Value::boolean(portOf<ActionsPort>()->actionEnabled(argStr(a, 0))); }),
       "The action is enabled on the Actions page.");
  deco(A, "get_eligible_actions", "actor", "list", never(eligibleActions),
       "Names of the actions the actor may choose right now.");
}

void registerGameSystemFunctions() {
  constexpr std::string_view G = "Game System";
  // The configuration is read inside the lambda on each call, so the answer is not frozen at the
  // moment of registration. The connection state and the game build below are read in the same
  // way.
  deco(G, "is_caching_enabled", "", "bool", never([](const List&) { return Value::boolean(C()->PromptCaching); }),
       "Prompt caching is on (Glenmoor cache layout).");
  deco(G, "is_plugin_loaded", "name", "bool",
       never([](const List& a) { return Value::boolean(portOf<WebPort>()->modLoaded(argStr(a, 0))); }),
       "A Corvane API mod with that name has registered itself.");
  deco(G, "is_game_connected", "", "bool", never([](const List&) { return Value::boolean(isConnected()); }),
       "The game is running and talking to Corvane.");
  deco(G, "get_game_version", "", "number", never([](const List&) { return Value::integer(gameBuild()); }),
       "The game build VeviVari reported.");
  deco(G, "corvane_version", "", "string", never([](const List&) { return text(kVersion); }), "Corvane's version.");
}

}  // namespace corvane::templates
