/*
 * Carries out the phone action a person's text asks for, and returns a short line telling what was
 * done, or an empty string when nothing was. An action first passes checks for permission,
 * repeats, missing details and a reply that turns it down; then it is either planned for a later
 * game time or started at once. A group meet-up goes through the same entry and comes back to it
 * once per member as a plain visit or meeting, so those checks hold for each of them too.
 * Parameters starting with an underscore carry the conversation rather than the model's own
 * arguments.
 */
#include "program/phone/run_action.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "program/actions/belongings/items.h"
#include "program/actions/run_action.h"
#include "program/base/hub.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/npcs/gameclock.h"
#include "program/npcs/homes.h"
#include "program/npcs/meetings.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/phone/meetings.h"
#include "program/phone/phone_actions.h"
#include "program/phone/planned.h"
#include "program/phone/store.h"
#include "program/phone/text_tools.h"
#include "program/sessionlog/doclog.h"
#include "program/vehicles/visit.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;

// Ten minutes, the span in which the same action with the same parameters counts as a repeat.
constexpr auto kPhoneWindow = 600s;

// A missing parameter reads as an empty one, so callers need only one test for both.
std::string param(const Params& params, std::string_view name) {
  auto it = params.find(std::string(name));
  return it == params.end() ? std::string() : it->second;
}
// Makes a string of its own, because the trimmed view points into the temporary that param
// returns.
std::string trimmed(const Params& params, std::string_view name) { return std::string(trimSpace(param(params, name))); }

bool equalFold(std::string_view a, std::string_view b) { return lowerAscii(a) == lowerAscii(b); }

// The planned-meeting kind of an action that may be planned for later; empty for the others.
std::string_view planKind(std::string_view lower) {
  // Expects a name already in lower case. A non-empty result also marks the action as one that can
  // clash with a pending meeting.
  if (lower == "meetplayer") return "meet";
  if (lower == "visitplayer") return "visit";
  if (lower == "pickupplayer") return "ride";
  return {};
}

// Sets the meeting's Bring under the phone lock and saves.
void setBring(std::int64_t id, const std::string& bring) {
  editMeetings([&](std::vector<npcs::Meeting>& list, std::int64_t&) {
    for (npcs::Meeting& m : list)
      if (m.ID == id) {
        m.Bring = bring;
        return true;
      }
    // No meeting has this id: false reports that the list was not changed.
    return false;
  });
}

// The whole number of a BuckPlayer amount ("$200" gives 200); none for anything else.
std::optional<std::int64_t> amountOf(std::string_view text) {
  while (!text.empty() && (text.front() == '$' || text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '$' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Turns away an empty text and a lone sign. The limit of 12 digits keeps value under 10^12, far
  // from overflowing 64 bits.
  if (i == text.size() || text.size() - i > 12) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    // Any other character makes the whole amount invalid: "12.50" and "1,000" give none rather
    // than 12 or 1.
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

bool phoneActionDup(const std::string& who, std::string_view action, const Params& params) {
  // The test also claims the signature, so asking twice about the same action makes the second
  // answer true. Call it once for each attempt.
  if (!actions::claimSignature(actions::actionSig(who, action, params), kPhoneWindow)) return true;
  // A second meeting, visit or ride without a time is taken as the pending one said again, even
  // when its parameters differ. One that names a time passes, since it may be a new plan.
  if (!planKind(lowerAscii(action)).empty() && trimmed(params, "time").empty() && pendingMeeting(who)) return true;
  return false;
}

std::string missingPlanInfo(std::string_view action, const Params& params) {
  // Looks for any sign that a time was settled, loosely worded or exact; the expression is built
  // once and shared by later calls.
  static const Regex timeWord(
      "(?i)\\b(now|right now|rn|asap|right away|on my way|omw|be (right )?there|coming over|come over|pull up|swing "
      "by|tonight|this (afternoon|evening|morning)|in (a|an|\\d+) (min|minute|hour|sec)|at \\d|\\d ?(am|pm)|noon|"
      "midnight|tomorrow)\\b");
  const std::string lower = lowerAscii(action);
  if (lower != "meetplayer" && lower != "visitplayer" && lower != "groupmeet") return {};
  // The time may stand in the parameter, the person's reply or the player's text: an empty time
  // with the reply "omw" is enough.
  const std::string joined = param(params, "time") + " " + param(params, "_reply") + " " + param(params, "_player");
  // When the meeting is where the player is, any non-empty reply counts as agreement to come, with
  // no time word needed.
  const bool atPlayer = equalFold(trimmed(params, "place"), "here") || equalFold(trimmed(params, "where"), "player");
  if (!timeWord.find(joined) && !(atPlayer && !trimmed(params, "_reply").empty())) return "no time agreed yet";
  if (lower == "groupmeet") {
    if (trimmed(params, "where").empty()) return "no place agreed yet";
    if (trimmed(params, "members").empty()) return "nobody listed as coming";
  }
  if (lower == "meetplayer" && trimmed(params, "place").empty()) return "no place agreed yet";
  return {};
}

std::string runPhoneAction(std::string_view rawName, Params params, const npcs::NPC& npc) {
  std::string name(rawName);
  // Tells the feed why and returns the empty string that callers read as nothing done.
  auto refuse = [&](const std::string& line) {
    publish("action", npc.Name, line);
    return std::string();
  };

  // The group decides which list of actions applies; groupMeet passes _group on, so its members
  // are judged by the group's list.
  const InGroup group = trimSpace(param(params, "_group")).empty() ? InGroup::No : InGroup::Yes;
  bool allowed = false;
  for (const PhoneAction* row : eligiblePhoneActionsIn(group, npc)) allowed = allowed || equalFold(row->Name, name);
  // Comes before the repeat check, so an action that is not allowed claims no signature.
  if (!allowed) return refuse("phone action " + name + " not allowed now");
  if (phoneActionDup(npc.Key, name, params)) return refuse(name + ": already done a moment ago (duplicate skipped)");
  // A held action keeps its signature: the same action again within the window is a repeat; one that adds
  // the missing time or place has other parameters and is judged afresh.
  if (std::string why = missingPlanInfo(name, params); !why.empty()) return refuse(name + " held: " + why);
  std::string lower = lowerAscii(name);
  // The words win over the action: when the reply sounds like a no, nobody sets out although the
  // model added the action.
  if ((lower == "meetplayer" || lower == "visitplayer" || lower == "pickupplayer" || lower == "groupmeet") &&
      npcs::soundsLikeDecline(param(params, "_reply")))
    return refuse(
        fmt::format("{} skipped: {} turned it down (\"{}\")", name, npc.Name, truncate(param(params, "_reply"), 80)));
  if (lower == "visitplayer")
    if (auto place = meetPlaceFromTexts(param(params, "_player"), param(params, "_reply"))) {
      publish("action", npc.Name, "VisitPlayer -> MeetPlayer at " + *place + " (they named where to meet)");
      docWrite("phone",
               npc.Name + ": named a place to meet (" + *place + "): MeetPlayer there instead of coming to you");
      // Name, lower and place must change together, because the planning step and the branches
      // below read all three.
      params["place"] = *place;
      name = "MeetPlayer";
      lower = "meetplayer";
    }
  // Leaves before the planning step, because each member's own call does its planning.
  if (lower == "groupmeet") return groupMeet(params, npc);
  if (lower == "givedirections") return giveDirections(params, npc);

  // If the game clock can't be read or no time is found, control falls through and the action
  // starts at once.
  if (std::string_view kind = planKind(lower); !kind.empty())
    if (npcs::GameWhen now = npcs::gameNowT(); now.Ok) {
      const std::string time = param(params, "time");
      npcs::GameWhen when = npcs::parseWhen(time, now.Time);
      // The texts are searched only when the time parameter is blank, the person's reply before
      // the player's. A time that was given but can't be read is not replaced by one from the
      // texts.
      if (!when.Ok && trimSpace(time).empty()) {
        when = npcs::parseWhen(param(params, "_reply"), now.Time);
        if (!when.Ok) when = npcs::parseWhen(param(params, "_player"), now.Time);
      }
      if (when.Ok) {
        std::string place = trimmed(params, "place");
        // A meeting needs a place, so a missing one becomes "here"; a visit or ride may leave it
        // empty.
        if (kind == "meet" && place.empty()) place = "here";
        if (!place.empty())
          if (auto found = placeNamed(place)) place = found->Name;
        npcs::Meeting m = planLater(kind, place, trimmed(params, "destination"), when.Time, npc);
        setBring(m.ID, trimmed(params, "bring"));
        return name + ": " + npcs::whenText(when.Time);
      }
    }

  if (lower == "buckplayer") {
    auto amount = amountOf(param(params, "amount"));
    // Only whole amounts from 1 to 5000 pass: "$200" gives "BuckPlayer: $200", while "0", "5001"
    // and "free" end here without a line in the feed.
    if (!amount || *amount < 1 || *amount > 5000) return {};
    if (!actions::bucksPlayer(npc.Key, *amount)) return {};
    return fmt::format("BuckPlayer: ${}", *amount);
  }
  if (lower == "meetplayer") {
    auto m = scheduleMeeting(param(params, "place"), npc);
    if (!m) return refuse("MeetPlayer: " + m.error().message);
    if (std::string bring = trimmed(params, "bring"); !bring.empty()) setBring(m->ID, bring);
    return "MeetPlayer: " + m->Place;
  }
  if (lower == "visitplayer") {
    const std::string mode = lowerAscii(trimmed(params, "by"));
    Result<std::string> started;
    // A hostile visit needs both the model's intent and hostileToPlayer to agree. Otherwise it
    // goes ahead as an ordinary visit, and only that one brings something along.
    if (equalFold(trimmed(params, "intent"), "hostile") && vehicles::hostileToPlayer(npc))
      started = vehicles::startVisitFull("player", true, "texted", "", mode, npc, true);
    else started = vehicles::startVisitFull("player", false, "texted", trimmed(params, "bring"), mode, npc, false);
    if (!started) return refuse("VisitPlayer: " + started.error().message);
    return "VisitPlayer: " + *started;
  }
  if (lower == "pickupplayer") {
    std::string destination;
    // An unknown destination stays empty and does not stop the ride.
    if (std::string asked = trimmed(params, "destination"); !asked.empty())
      if (auto found = placeNamed(asked, npc.ID)) destination = found->Name;
    const std::string reason = "texted: " + truncate(lastPlayerText(npc.Key), 80);
    auto started = startPlannedRide(reason, destination, trimmed(params, "bring"), npc);
    if (!started) return refuse("PickUpPlayer: " + started.error().message);
    return "PickUpPlayer: " + *started;
  }
  return {};
}

std::string giveDirections(const Params& params, const npcs::NPC& npc) {
  SnapshotPtr world = currentWorld();
  // Directions make sense only while the player is in a vehicle.
  if (!world || !world->PlayerState.Veh) return {};
  auto place = placeNamed(trimmed(params, "place"));
  if (!place) return {};
  if (!npcs::setWaypoint(place->X, place->Y, place->Z)) return {};
  // Remembered only after the waypoint was set, so the person does not recall directions that
  // never reached the map.
  npcs::addMemory(npc.Key, "You gave " + npcs::playerName() + " directions to " + place->Name + ".");
  return "GiveDirections: " + place->Name + " (on your map)";
}

std::string groupMeet(const Params& params, const npcs::NPC& npc) {
  auto group = groupOf(param(params, "_group"));
  if (!group) return {};
  const auto& members = group->Members;
  auto isMember = [&](const std::string& key) {
    return std::find(members.begin(), members.end(), key) != members.end();
  };
  std::vector<std::string> writers;
  const auto now = clock().now();
  // Only people who wrote in the group within the last 1800 seconds, half an hour, can be counted
  // as coming.
  for (const PhoneMsg& m : thread("group:" + group->ID))
    if (m.From == "npc" && now - m.Time.at() < 1800s) writers.push_back(m.Who);
  auto wrote = [&](const std::string& key) { return std::find(writers.begin(), writers.end(), key) != writers.end(); };

  // Must stay a named string, because listed and each piece are views into it.
  const std::string memberText = param(params, "members");
  std::string_view listed = trimSpace(memberText);
  while (!listed.empty() && (listed.front() == '[' || listed.front() == ' ')) listed.remove_prefix(1);
  while (!listed.empty() && (listed.back() == ']' || listed.back() == ' ')) listed.remove_suffix(1);
  std::vector<std::string> joined;
  // Keeps the order of the list, leaves out repeats, and turns away contacts who are not in this
  // group.
  auto join = [&](const std::string& key) {
    if (isMember(key) && std::find(joined.begin(), joined.end(), key) == joined.end()) joined.push_back(key);
  };
  std::size_t at = 0;
  while (at <= listed.size()) {
    // Splits at a comma or a blank, whichever comes first. The list ["Ana", "Bo"] without its
    // brackets gives "Ana", an empty piece and "Bo"; the quotes are stripped next and the empty
    // piece is skipped.
    std::size_t end = listed.find_first_of(", ", at);
    if (end == std::string_view::npos) end = listed.size();
    std::string_view piece = listed.substr(at, end - at);
    at = end + 1;
    while (!piece.empty() && (piece.front() == '"' || piece.front() == '\'' || piece.front() == ' '))
      piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == '"' || piece.back() == '\'' || piece.back() == ' '))
      piece.remove_suffix(1);
    if (piece.empty()) continue;
    std::string key;
    if (ContactRef ref = contactKey(piece); ref.error.empty()) {
      key = ref.person->Key;
    } else {
      // A piece that names no contact is compared with the first names of the group's members.
      for (const std::string& member : members) {
        std::string first = hrtName(member);
        first = first.substr(0, first.find(' '));
        if (equalFold(first, piece)) key = member;
      }
    }
    // A listed member who has not written lately is left out, so the model can't promise for
    // silent people.
    if (!key.empty() && (wrote(key) || key == npc.Key)) join(key);
  }
  // The person who proposes it comes too, listed or not; join prevents a double entry.
  join(npc.Key);
  if (joined.empty()) return {};

  const std::string where = trimmed(params, "where"), time = trimmed(params, "time");
  // These three words all mean the player's own spot, so each member gets a visit instead of a
  // meeting at a named place.
  const bool visit = equalFold(where, "player") || equalFold(where, "here") || equalFold(where, "you");
  std::vector<std::string> asked, started;
  for (const std::string& key : joined) {
    auto person = personByKey(key);
    if (!person) continue;
    npcs::NPC fresh = npcs::npcSnapshot(key);
    // Both the stored person and a fresh snapshot are tested, so someone who follows or guards by
    // either account is not sent a second time.
    if (person->Following || person->Guard || fresh.Following || fresh.Guard) continue;
    Params own;
    // Each member gets only the shared time and conversation. Members and where stay behind, and
    // what to bring goes to the proposer alone.
    for (const char* name : {"time", "_reply", "_player", "_group"})
      if (auto it = params.find(name); it != params.end()) own[name] = it->second;
    if (key == npc.Key)
      if (auto it = params.find("bring"); it != params.end()) own["bring"] = it->second;
    if (!visit) own["place"] = where;
    asked.push_back(person->Name);
    // Only VisitPlayer or MeetPlayer is passed on, so this call can't lead back into groupMeet. A
    // refusal drops that member and leaves the others untouched.
    if (!runPhoneAction(visit ? "VisitPlayer" : "MeetPlayer", own, *person).empty()) started.push_back(person->Name);
  }
  // Nobody set out, so no memory of a meet-up is written.
  if (started.empty()) return {};
  const std::string player = npcs::playerName();
  const std::string placeText = where.empty() ? "at " + player + "'s" : where;
  const std::string timeText = time.empty() ? "now" : time;
  // Everyone who joined remembers the plan with the names of all who were asked, while the
  // returned line names only those whose action succeeded.
  for (const std::string& key : joined)
    npcs::addMemory(key, fmt::format("The group \"{}\" set up a meet-up: {}, {}, with {}.", group->Name, placeText,
                                     timeText, fmt::join(asked, ", ")));
  return fmt::format("GroupMeet: {} \xC2\xB7 {} \xC2\xB7 {}", fmt::join(started, ", "), where.empty() ? "you" : where,
                     timeText);
}

bool mentionsPlayer(std::string_view text) {
  const std::string lower = lowerAscii(text);
  const std::string name = lowerAscii(trimSpace(npcs::playerName()));
  // With an empty name the search below would be for "@" alone and would match any text containing
  // one.
  if (name.empty()) return false;
  // For a player called "Sam Lee" this is "sam", so "@Sam" counts as a mention while "Sam" without
  // the sign does not. A name of one word is taken whole.
  const std::string first = name.substr(0, name.find(' '));
  return lower.find("@" + first) != std::string::npos || lower.find("@" + name) != std::string::npos;
}

}  // namespace corvane::phone
