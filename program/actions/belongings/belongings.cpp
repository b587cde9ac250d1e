/*
 * Carries out what characters do with things, money, phone numbers, nicknames and friends, and
 * registers these actions with their prompt texts. A handler gets the world snapshot, the acting
 * person and the model's parameters as text. It reads what it needs, changes inventory, contacts
 * or memories or sends the game a command through act, and returns a sentence about the outcome,
 * or empty text when there is nothing to tell. Refusals of the number and friend actions go out
 * through refuse instead, with empty text returned. addBelongingActions ties the handlers to their
 * actions.
 */
#include "program/actions/belongings/belongings.h"

#include <charconv>

#include "program/actions/act.h"
#include "program/actions/belongings/items.h"
#include "program/actions/belongings/weapongive.h"
#include "program/actions/builtins.h"
#include "program/actions/companions_port.h"
#include "program/actions/gestures/outfitchange.h"
#include "program/actions/people.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/dialogue/phone_guard.h"
#include "program/link/commands.h"
#include "program/link/ui_port.h"
#include "program/memory/attacks.h"
#include "program/memory/relations.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/npcs/phonenumbers.h"
#include "program/npcs/resolve.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;

// Tells a missing key (nullopt) from one given with empty text; paramOr reads both as empty.
std::optional<std::string> param(const Params& params, const char* key) {
  auto it = params.find(key);
  if (it == params.end()) return std::nullopt;
  return it->second;
}
std::string paramOr(const Params& params, const char* key) { return param(params, key).value_or(std::string()); }

// Only the exact text "1" counts. It skips the conversation checks of giveContactToPlayer and
// shareNumber, but not the test for a number the player already has, nor bringFriend's cooldown.
bool forced(const Params& params) { return paramOr(params, "_forced") == "1"; }

// Publishes why an action was skipped, under the person's name. It does not end the handler: the
// caller still has to return empty text.
void refuse(const npcs::NPC& person, const std::string& text) { publish("action", person.Name, text); }

const Ped* pedOf(const SnapshotPtr& world, const npcs::NPC& person) { return world ? world->ped(person.ID) : nullptr; }

std::string giveItemToPlayer(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  auto item = param(params, "item");
  if (!item) return {};
  const Ped* ped = pedOf(world, person);
  // A real gun has to leave the character's hands in the game, so it takes the drop path; being
  // armed in the snapshot or passing hasGameWeapon is enough. A weapon word from someone with
  // neither moves like any other item.
  if (isWeaponWord(*item) && ped && (ped->Armed || hasGameWeapon(person))) {
    // Noted as pending, giver first, before the drop command goes out, so the entry is there by
    // the time the game acts on it. transferItem is not called on this path.
    pendingWeapon(person.ID, "player", *item);
    act(ActVerb::DropWeapon, "", "", person);
    return person.Name + " dropped their " + *item + " at your feet: pick it up";
  }
  transferItem(person.ID, "player", *item);
  return person.Name + " gave you: " + *item;
}

std::string giveItemToPerson(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  const std::string target = lowerAscii(paramOr(params, "target"));
  // A missing target is searched for as empty text. Without a match or an item nothing is moved.
  auto found = findPedByDescription(world.get(), person.ID, target);
  auto item = param(params, "item");
  if (!found || !item) return {};
  transferItem(person.ID, found->ID, *item);
  return person.Name + " gave " + npcs::npcName(found->ID) + ": " + *item;
}

std::string acceptItemFromPlayer(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  auto item = param(params, "item");
  if (!item) return {};
  // The mirror of giveItemToPlayer's weapon path, decided by the player's own armed state. With no
  // snapshot that state cannot be told, and a gun is moved as an ordinary item.
  if (isWeaponWord(*item) && world && world->PlayerState.Armed) {
    pendingWeapon("player", person.ID, *item);
    act(ActVerb::DropWeapon, "", "player", person);
  } else {
    transferItem("player", person.ID, *item);
  }
  return person.Name + " took your " + *item;
}

// "$ 40 " reads 40; words and other texts read 0.
std::int64_t amountOf(const Params& params) {
  // The view below points into this string, so it needs a name: a view of paramOr's temporary
  // would dangle.
  const std::string amount = paramOr(params, "amount");
  std::string_view text = amount;
  // The cast is needed because isspace is undefined for negative char values, which the bytes of
  // non-ASCII text can be.
  auto edge = [](char c) { return c == '$' || std::isspace(static_cast<unsigned char>(c)); };
  while (!text.empty() && edge(text.front())) text.remove_prefix(1);
  while (!text.empty() && edge(text.back())) text.remove_suffix(1);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The number must use up the whole text: "40 dollars", "12.50" and "1,000" stop early and read
  // 0. A number too large for 64 bits sets ec and reads 0 too.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return n;
}

// Refuses first when the contact exists, then on the conversation checks, and only then changes
// anything. The contact is set at once, while making the character persistent is left to a
// background job.
std::string giveContactToPlayer(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  if (memory::getRelation(person.ID, "player").Contact) {
    refuse(person, "GiveContactToPlayer: you already have " + person.Name + "'s number");
    return {};
  }
  if (!forced(params) && (!numberTalkOK(person) || memory::attackedPlayerRecently(person.Key) ||
                          dialogue::contactBlockedNow(world.get(), person))) {
    refuse(person, "GiveContactToPlayer: skipped (no real conversation yet, or nobody brought up numbers or plans)");
    return {};
  }
  const std::string number = npcs::phoneOf(person.ID);
  memory::setContact(person.ID);
  const std::string player = npcs::playerName();
  // The job may run after this call has returned, so it holds copies of the id and the reason, not
  // references to person.
  runInBackground("persistNPC", [id = person.ID, reason = "gave " + player + " their number"](std::stop_token) {
    (void)npcs::persistNPC(id, reason);
  });
  npcs::addMemory(person.ID, "You gave " + player + " your number, " + number + ".");
  return "📱 " + person.Name + " gave you their number: " + number + " (saved to your phone)";
}

// Gives out the first entry of person.Numbers that fits the wanted name; later ones are not looked
// at. When none fits it returns empty text and publishes no refusal.
std::string shareNumber(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  if (!forced(params) &&
      (!dialogue::playerAskedForNumber(person) || dialogue::contactBlockedNow(world.get(), person))) {
    refuse(person, "ShareNumber: skipped (nobody asked for a number, or they're against you)");
    return {};
  }
  const std::string wanted = lowerAscii(trimSpace(paramOr(params, "whose")));
  // Needed because a search for empty text matches at position 0: without this return the first
  // character on the list would be given out.
  if (wanted.empty()) return {};
  for (const std::string& entry : person.Numbers) {
    std::optional<npcs::NPC> other = npcs::personaOrNPC(entry);
    if (!other) continue;
    const std::string name = lowerAscii(other->Name);
    std::string first = lowerAscii(other->First);
    // With no first name stored, the part before the first space is used; in a one-word name find
    // gives npos and substr returns it whole.
    if (first.empty()) first = name.substr(0, name.find(' '));
    // Matches in both directions: "jen" is found inside a full name that holds it, and "my friend
    // jen" holds the first name "jen". An empty first name has to be ruled out, because empty text
    // is found in any string.
    if (name.find(wanted) == std::string::npos && (first.empty() || wanted.find(first) == std::string::npos)) continue;
    // Someone without an ID is saved under the key instead; the contact and the persist job both
    // use this one value.
    const std::string contact = other->ID.empty() ? other->Key : other->ID;
    const std::string player = npcs::playerName();
    memory::setContact(contact);
    runInBackground("persistNPC", [contact, reason = person.Name + " gave " + player + " their number"](
                                      std::stop_token) { (void)npcs::persistNPC(contact, reason); });
    npcs::addMemory(person.ID, "You gave " + player + " " + other->Name + "'s number.");
    const std::string number = npcs::phoneOf(entry);
    return "📱 " + person.Name + " gave you " + other->Name + "'s number: " + number + " (saved to your phone)";
  }
  return {};
}

std::string bringFriend(const SnapshotPtr& world, const npcs::NPC& person, const Params& params) {
  auto& companions = portOf<CompanionsPort>();
  // The cooldown is kept per character, by Key where there is one and by ID otherwise. The check
  // and the note after success have to use the same key, or the limit would not hold.
  const std::string key = person.Key.empty() ? person.ID : person.Key;
  if (companions->bringFriendCooling(key)) {
    refuse(person, "BringFriend: once every 5 minutes (skipped)");
    return {};
  }
  // Comes before the search, so the gesture is asked for even when no friend can be fetched.
  companions->phoneCallEmote(person);
  std::string text = companions->fetchNamedFriend(world, paramOr(params, "name"), paramOr(params, "who"), person);
  // Only success starts the cooldown: after a failure the player gets an alert and the character
  // may try again at once.
  if (!text.empty()) companions->noteBringFriend(key);
  else portOf<link::UiPort>()->uiNote("alert", "Corvane", person.Name + " couldn't get a friend to come (see the log)");
  return text;
}

}  // namespace

// In these records the JSON text lists the parameters offered to the model, and a handler that
// reads them uses the same keys: rename a key in one place and the other must follow, or the
// handler finds nothing.
void addBelongingActions() {
  addBuiltin(BuiltinAction::GiveItemToPlayer,
             builtinRecord("Items & money", "Hand the player one of the things you're carrying.", "you carry something",
                           "Corvane inventory: moves the item to the player", giveItemToPlayer, false,
                           R"json({"item": "one of your items"})json"));
  addBuiltin(BuiltinAction::GiveItemToPerson,
             builtinRecord("Items & money", "Hand one of your things to someone else nearby.",
                           "you carry something and someone else is around", "Corvane inventory", giveItemToPerson,
                           false, R"json({"item": "one of your items", "target": "who"})json"));
  addBuiltin(BuiltinAction::AcceptItemFromPlayer,
             builtinRecord(
                 "Items & money",
                 "Take something the player is handing you (\"here, take my sunglasses\", \"take my gun\").", "always",
                 "Corvane inventory: moves it from the player to you (a gun leaves the player's inventory for real "
                 "and goes into yours: you can draw and use it once the game confirms it)",
                 acceptItemFromPlayer, false, R"json({"item": "what the player hands you"})json"));
  addBuiltin(BuiltinAction::ShowWeapon,
             builtinRecord("Items & money",
                           "Pull out your gun and show it for a few seconds, then put it away (showing off, a warning, "
                           "proving you're carrying). Only if you really have one on you.",
                           "on foot, not fighting, and they have a gun on them",
                           "draws their best gun for about 8 s, then holsters it",
                           [](const SnapshotPtr& world, const npcs::NPC& person, const Params&) {
                             const Ped* ped = pedOf(world, person);
                             // ped may be null here, and hasGameWeapon then decides alone. With
                             // neither, no command is sent; the returned text is empty both ways.
                             if ((ped && ped->Armed) || hasGameWeapon(person)) act(ActVerb::ShowWeapon, "", "", person);
                             return std::string();
                           }));
  addBuiltin(BuiltinAction::TakeOffAccessory, builtinRecord(
                                                  "Items & money", "Take off your hat, cap or glasses.", "on foot",
                                                  "KNOCK_OFF_PED_PROP (the game drops a worn prop)",
                                                  [](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
                                                    act(ActVerb::KnockOffProp, "", "", person);
                                                    return std::string();
                                                  },
                                                  true, R"json({"item": "e.g. sunglasses, cap"})json"));
  addBuiltin(BuiltinAction::PutOnItem,
             builtinRecord(
                 "Items & money", "Put on something you're carrying (sunglasses, cap, chain).", "you carry something",
                 "story only: the game can't dress NPCs from a plugin yet",
                 [](const SnapshotPtr&, const npcs::NPC& person, const Params& params) {
                   // Only the person's memory changes: the item stays where it was and no game
                   // command is sent.
                   npcs::addMemory(person.ID, "you put on your " + paramOr(params, "item"));
                   return std::string();
                 },
                 false, R"json({"item": "one of your items"})json"));
  addBuiltin(BuiltinAction::BuckPlayer,
             builtinRecord(
                 "Items & money", "Send the player money on VedoVi (the phone payment app).", "always",
                 "ledger + your carried cash; the player's wallet isn't changed in 1.1",
                 [](const SnapshotPtr&, const npcs::NPC& person, const Params& params) {
                   // An amount that cannot be read as a whole number arrives as 0: "$20" passes
                   // 20, "twenty" passes 0.
                   npcBucksPlayer(person.ID, amountOf(params));
                   return std::string();
                 },
                 false, R"json({"amount": "dollars"})json"));
  addBuiltin(BuiltinAction::AcceptBuck,
             builtinRecord(
                 "Items & money", "Accept money the player sends you on VedoVi when they offer it.", "always",
                 "ledger + your carried cash (SET_PED_MONEY)",
                 [](const SnapshotPtr&, const npcs::NPC& person, const Params& params) {
                   // The other direction from BuckPlayer, with the amount read the same way.
                   buck(person.ID, amountOf(params));
                   return std::string();
                 },
                 false, R"json({"amount": "dollars"})json"));

  // Offers the model no parameters; the handler looks only for "_forced". The condition given here
  // is just text, and giveContactToPlayer makes its own checks whatever the model chose.
  addBuiltin(
      BuiltinAction::GiveContactToPlayer,
      builtinRecord("Social",
                    "Give {{ player.name }} your phone number: they asked for it and you're willing, you offered and "
                    "they said yes, or you two are making plans to meet up. Someone you already know and get on with "
                    "gives it when asked; a stranger who just walked up might not. If you say yes out loud, pick this "
                    "action too (saying the number isn't enough).",
                    "they don't have your number yet, you've talked, and numbers or plans came up",
                    "you become a persistent character (Corvane ID, name, look, bio) in this save chain",
                    giveContactToPlayer));
  // The json delimiter of the raw string is needed: after "by name" the text holds a closing
  // bracket followed by a quote, which would end a plain raw string there.
  addBuiltin(BuiltinAction::ShareNumber,
             builtinRecord(
                 "Social",
                 "Give {{ player.name }} SOMEONE ELSE's phone number (a friend's, someone you know), when they ask "
                 "for it and you'd share it. Say the number out loud too.",
                 "you know other people's numbers", "that person is saved to the player's phone", shareNumber, false,
                 R"json({"whose": "whose number to give the player: someone you have the number of (by name)"})json"));
  addBuiltin(
      BuiltinAction::GiveNickname,
      builtinRecord(
          "Social",
          "Give a friend (or {{ player.name }}) a nickname, for a reason (something they did, how they look "
          "or talk, a joke between you). Only with people you know and like, and only once in a while.",
          "not fighting", "you call them that from now on; both of you remember why",
          [](const SnapshotPtr&, const npcs::NPC& person, const Params& params) {
            // Missing parameters are passed on as empty text, and what giveNickname returns
            // becomes the action's text unchanged.
            return npcs::giveNickname(paramOr(params, "who"), paramOr(params, "nickname"), paramOr(params, "reason"),
                                      person);
          },
          false,
          R"json({"who": "the player, or the name of the friend you nickname", "nickname": "the nickname", "reason": "why: what they did or what about them it comes from"})json"));
  // The cooldown is not mentioned in these texts, so the model may pick the action too early;
  // bringFriend then refuses it.
  addBuiltin(
      BuiltinAction::BringFriend,
      builtinRecord(
          "Social",
          "Bring a friend over (asked to introduce someone, bring someone along, or you want company). It can be "
          "someone the player has NEVER met: any friend of yours (a girlfriend, a cousin, a coworker...) - give them "
          "a name and say what kind of friend, and they really come; or someone you both already know, by name. If "
          "they're around here you go get them and come back together; otherwise you call them and they come over. "
          "They stay with you and follow you around; if you're the player's companion, they join the player too. "
          "Don't just say someone's coming: use this.",
          "on foot, not fighting",
          "a friend there: you walk over, tell them, and bring them back (they join the conversation); someone you "
          "know elsewhere: they come; else a friend of the kind asked for walks in from out of sight",
          bringFriend, false,
          R"json({"name": "who you call: someone you already know (one of your contacts or friends, by name) - they come over; or the name you give a new friend (e.g. \"Jen\"): if you say a name for them in your line, put that same first name here - they'll be called that", "who": "for a new friend, what kind, from the conversation: e.g. 'one of my girlfriends', 'an older guy I know', 'my gym buddy'; empty = a friend like you"})json"));
}

}  // namespace corvane::actions
