/*
 * Decides which phone actions one person may be offered and words them for the model's prompt. The
 * table is built once and then only read: eligiblePhoneActionsIn fetches the person's relation
 * with the player, runs the rows' own tests and returns pointers into the table, and
 * phoneActionList turns such pointers into text. The tests look at the present moment (relation,
 * nearness, the player's vehicle), so a list fits the moment it was built and goes out of date as
 * the game moves on.
 */
#include "program/phone/phone_actions.h"

#include <initializer_list>
#include <string>

#include "program/link/snapshot.h"
#include "program/phone/reply.h"

namespace corvane::phone {
namespace {

// Neither an enemy nor a stranger, and a companion only while away from the player (absent, dead or
// more than 150 m off).
bool mayMeet(const npcs::NPC& npc, const memory::Relation& r) {
  // The level word decides first, so a companion who counts as an enemy is refused however far
  // away they are.
  std::string level = memory::relationLevel(r);
  if (level == "enemy" || level == "stranger") return false;
  if (npc.Following || npc.Guard) {
    // The distance counts only when the person is present. A guard at exactly 150 is still near
    // and refused, at 151 they may come. Someone neither following nor guarding is not measured at
    // all.
    Nearness near = nearPlayer(npc);
    if (near.present && near.distance <= 150) return false;
  }
  return true;
}

// Goes by affinity alone, not by the level word: 30 is enough, 29 is not.
bool mayBuck(const npcs::NPC&, const memory::Relation& r) { return r.Affinity >= 30; }

// Lets a row stand in the table while keeping it out of the lists eligiblePhoneActionsIn builds.
bool never(const npcs::NPC&, const memory::Relation&) { return false; }

bool mayDirect(const npcs::NPC&, const memory::Relation& r) {
  // Without a snapshot the player's vehicle is unknown, so the action is held back. Strangers pass
  // here, unlike in mayMeet.
  SnapshotPtr world = currentWorld();
  return world && world->PlayerState.Veh && memory::relationLevel(r) != "enemy";
}

// A parameter hint: {"name": "text", ...} on one line, the texts' quotation marks escaped; a member
// marked as a list holds its text as the one element of an array.
struct HintMember {
  std::string_view name;
  std::string text;
  bool list = false;
};
// Members come out in the order given. Only the texts are escaped, so a name must hold no
// quotation mark or backslash, and a text no line feed, which would break the one-line form.
std::string hint(std::initializer_list<HintMember> members) {
  std::string out = "{";
  for (const HintMember& m : members) {
    // The opening brace already makes the size 1, so the first member gets no comma and each later
    // one does.
    if (out.size() > 1) out += ", ";
    std::string escaped;
    for (char c : m.text) {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += c;
    }
    out += "\"" + std::string(m.name) + "\": " + (m.list ? "[\"" + escaped + "\"]" : "\"" + escaped + "\"");
  }
  return out + "}";
}

// Ends in a semicolon and a space because each row using it appends its own words on what the
// guest does.
constexpr std::string_view kBring =
    "optional: someone you bring along: a person the player knows, by name (not one of their companions, and not "
    "someone busy with something), or someone new as asked (e.g. \"one of my girlfriends\", \"an older guy I know\"); ";

std::vector<PhoneAction> makeTable() {
  const std::string bring(kBring);
  return {
      {"MeetPlayer",
       hint({{"place",
              "where to meet: a business, landmark, street or district, or \"here\" for where the player is now"},
             {"time", "when: \"now\", or a later game time like \"9 PM\", \"Saturday at 9 PM\", \"in 2 hours\", "
                      "\"tomorrow at noon\""}}),
       "Agree (or offer) to meet the player somewhere. You will actually go there.", mayMeet, ""},
      {"BuckPlayer", hint({{"amount", "dollars, a whole number"}}),
       "Send the player money on VedoVi (only if you really would).", mayBuck, ""},
      {"CancelMeeting", "", "Call off a meeting you agreed to.", never, ""},
      {"VisitPlayer",
       hint(
           {{"time", "when: \"now\", or a later game time like \"9 PM\", \"Saturday morning\", \"in an hour\", "
                     "\"tomorrow morning\""},
            {"bring", bring + "they come along and stay with you (they follow you, not the player)"},
            {"by", "optional: \"car\" to drive over, park nearby and walk up; \"foot\" to walk; empty = whatever fits"},
            {"intent",
             "optional: \"hostile\" only if you're coming over to hurt them (you hate them, a debt, a beef)"}}),
       "Come over to where the player is (now, or at the time you agree on: you'll only come then; you text when "
       "you're close and call out when you see them).",
       mayMeet, ""},
      {"PickUpPlayer",
       hint({{"destination", "optional: where to take them (a place name); empty = they'll mark it on the map"},
             {"time", "when: \"now\", or a later game time, a day works too (\"Saturday at 9\")"},
             {"bring", bring + "they ride in the back and stay with you (they follow you, not the player)"}}),
       "Come pick the player up in your car (a ride): you drive to them, wait at the wheel until they get in, then "
       "drive them where they want.",
       mayMeet, ""},
      {"GiveDirections", hint({{"place", "the place they asked the way to: a business, landmark, street or district"}}),
       "The player asked you the way somewhere (they're driving): tell them, and the place goes on their map (GPS).",
       mayDirect, ""},
      {"GroupMeet",
       hint(
           {{"members", "the Corvane IDs (cv-...) of everyone in this group who said they're coming, you included",
             true},
            {"time", "when: \"now\" or a game time like \"9 PM\", \"Saturday at 9 PM\", \"in an hour\""},
            {"where",
             "\"player\" to come to where the player is, or a place: a business, landmark, street or district"},
            {"bring", "optional: someone YOU (the one setting this up) bring along: a person the player knows, by name "
                      "(not one of their companions, and not someone busy with something), or someone new as asked "
                      "(e.g. \"one of my girlfriends\", \"an older guy I know\"); they come along and stay with you "
                      "(they follow you, not the player)"}}),
       "Set up the group's meet-up for everyone who's in: ONLY once it's settled in the chat who is coming (each of "
       "them said yes), when, and where. One call for the whole group, not one each.",
       mayMeet, "group"},
  };
}

}  // namespace

const std::vector<PhoneAction>& phoneActions() {
  // Built on the first call, which C++ makes safe when several tasks arrive at once. The vector
  // does not change afterwards, so pointers to its rows stay valid while the program runs.
  static const std::vector<PhoneAction> table = makeTable();
  return table;
}

std::vector<const PhoneAction*> eligiblePhoneActionsIn(InGroup group, const npcs::NPC& npc) {
  const memory::Relation relation = memory::getRelation(npc.Key, "player");
  std::vector<const PhoneAction*> out;
  for (const PhoneAction& row : phoneActions()) {
    // A row of group scope is dropped before its own test runs; rows with an empty scope go on to
    // the test in both kinds of chat.
    if (row.Scope == "group" && group == InGroup::No) continue;
    if (row.eligible(npc, relation)) out.push_back(&row);
  }
  return out;
}

std::string phoneActionList(const std::vector<const PhoneAction*>& actions) {
  std::string out;
  for (const PhoneAction* a : actions) {
    // The line feed goes before each line but the first, so the text has none at its end, and an
    // empty list gives an empty string.
    if (!out.empty()) out += '\n';
    out += "- " + a->Name + ": " + a->Description;
    if (!a->Params.empty()) out += " PARAMS: " + a->Params;
  }
  return out;
}

}  // namespace corvane::phone
