/*
 * Turns ids and peds into short phrases for prompts, and lets the player address all companions at
 * once. A phrase grows in layers: lookFrom gives the bare look, otherFrom puts the name before it
 * when the viewer knows the person, and the company lines, crew tail and group tag add role,
 * distance or clothes. The snapshot's flags and the records both tell who is crew, and the two can
 * differ for a moment. sayToGroup takes its members from groupCompanions, stores the line with
 * each of them and only then asks for answers, so whoever answers already has it in its history.
 */
#include "program/companions/company/company.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "program/actions/gestures/looks.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/companions/carfollow.h"
#include "program/companions/together.h"
#include "program/companions/vehicles_port.h"
#include "program/config/config.h"
#include "program/dialogue/context_text.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/nearby.h"
#include "program/dialogue/points.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/dialogue/ui_port.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/memory/knowledge.h"
#include "program/memory/relations.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/persona/bios.h"
#include "program/persona/pedtype.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

bool livingHuman(const Ped& p) { return p.Human && !p.Dead; }

// Ground distance only: height plays no part, so someone one floor up counts as close.
double flatTo(const Ped& a, const Ped& b) { return dialogue::flatDistance(a.X, a.Y, b.X, b.Y); }

// Brings its own leading space, so callers can append it straight after a name or a bracket.
std::string wearingPart(std::string_view id) {
  std::string clothes = actions::wearingOf(id);
  return clothes.empty() ? std::string() : " (wearing " + clothes + ")";
}

// Guard alone is enough, and a person without a record is not crew.
bool crewRecord(const std::optional<npcs::NPC>& npc) { return npc && (npc->Following || npc->Guard); }

// The flags are tested first, so the record is looked up only when the snapshot shows neither of
// them.
bool inCrew(const Ped& p) { return p.Follower || p.Guard || crewRecord(npcs::personaOrNPC(p.ID)); }

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out;
}

// Works without a record too: no model name is parsed then and the look rests on the sex. An
// officer's look skips age and uniform but can still get one of the endings below.
std::string lookFrom(bool male, const std::optional<npcs::NPC>& npc) {
  const std::string sex = male ? "man" : "woman";
  persona::ModelParts parts = npc ? persona::parseModelName(npc->ModelName) : persona::ModelParts{};
  std::string look;
  if (npc && npc->Police) {
    look = "a police officer (" + sex + ")";
  } else {
    look = "a ";
    if (parts.Age == "older") look += "older ";
    else if (parts.Age == "young") look += "young ";
    else if (parts.Age == "middle-aged") look += "middle-aged ";
    look += sex;
    if (parts.Kind == "service worker / uniformed") look += " in uniform";
  }
  // At most one ending is added, the first that fits. Tourist and vagrant may stand anywhere in
  // the theme, while corporate and swim must be the whole of it; swim may also come from the
  // details.
  const std::string& first = parts.Theme;
  if (first.find("tourist") != std::string::npos) look += ", looks like a tourist";
  else if (first == "corporate") look += ", dressed for the office";
  else if (first.find("vagrant") != std::string::npos) look += ", looks homeless";
  else if (first == "swim" || parts.Details == "swim") look += ", in swimwear";
  return look;
}

// "12 m (40 ft)": the metres rounded, the feet to a multiple of 5.
std::string distanceText(double metres) {
  // Very short distances give 0 ft: 0.7 m is 2.3 ft, and 2.3 / 5 rounds to 0.
  return fmt::format("{:.0f} m ({:.0f} ft)", std::round(metres), std::round(metres * 3.281 / 5) * 5);
}

}  // namespace

std::string lookOf(const Ped& ped) { return lookFrom(ped.Male, npcs::personaOrNPC(ped.ID)); }

std::string lookOfId(std::string_view id) {
  if (SnapshotPtr world = currentWorld())
    if (const Ped* ped = world->ped(id)) return lookOf(*ped);
  // With neither a ped nor a record the sex reads as not male, so the result is "a woman".
  auto npc = npcs::personaOrNPC(id);
  return lookFrom(npc && npc->Male, npc);
}

namespace {

// Gives the name only when three checks pass: the record has a key and a real name, the viewer is
// someone other than the player, and the viewer knows the person. A failed check falls back to the
// plain look.
std::string otherFrom(std::string_view who, std::string_view id, const std::string& look) {
  auto npc = npcs::personaOrNPC(id);
  if (!npc || npc->Key.empty() || npc->Name.empty() || npc->Name == "someone") return look;
  if (who.empty() || who == "player" || npcs::isPlayerID(who)) return look;
  // A familiarity of 1 is enough, and people who are together know each other whatever their
  // relation says.
  const bool knows = memory::getRelation(who, id).Familiarity >= 1 || isTogether(who, id);
  if (!knows) return look;
  // The article is dropped inside the brackets: "a young woman" becomes "Ann (young woman)".
  return fmt::format("{} ({})", npc->Name, look.starts_with("a ") ? look.substr(2) : look);
}

}  // namespace

std::string otherFor(std::string_view who, const Ped& ped) { return otherFrom(who, ped.ID, lookOf(ped)); }

std::string otherForId(std::string_view who, std::string_view id) { return otherFrom(who, id, lookOfId(id)); }

// Works in two passes: first the people who belong with the person, then whoever else stands
// close. The ids in listed keep a companion from being described a second time as a bystander.
std::string companionsText(const Snapshot& world, std::string_view id) {
  const Ped* self = world.ped(id);
  if (!self) return {};
  std::string out;
  std::vector<std::string> listed;
  for (const Ped& it : companionsOf(world, id)) {
    listed.push_back(it.ID);
    const char* how = self->Veh && it.Veh ? "riding in the same vehicle as you" : "out together with you";
    out += fmt::format(
        "- With you: {}{}, {:.0f} m away, {} (you came here together: a partner, family or friend; decide which fits "
        "both of you and keep it)\n",
        otherFor(id, it), wearingPart(it.ID), flatTo(*self, it), how);
  }
  if (!listed.empty())
    out += "- Being out with them is no reason to brush off someone new who talks to you: you can still talk, joke, "
           "flirt or swap numbers in your own way, and bring your company into it when it fits.\n";
  for (const Ped& it : world.Peds) {
    if (it.ID == id || !livingHuman(it) || std::ranges::find(listed, it.ID) != listed.end()) continue;
    const double d = flatTo(*self, it);
    if (d > 2.5) continue;
    // Shown as at least 1 m, since someone 0.3 m away would otherwise be given as 0 m.
    out += fmt::format("- Right next to you ({:.0f} m): {}{}, {}\n", std::max(1.0, d), otherFor(id, it),
                       wearingPart(it.ID), dialogue::pedState(it));
  }
  return std::string(trimSpace(out));
}

std::string crewText(const Snapshot& world, std::string_view id) {
  std::vector<std::string> crew;
  for (const Ped& it : world.Peds) {
    if (it.ID == id || !livingHuman(it)) continue;
    auto npc = npcs::personaOrNPC(it.ID);
    // Either source is enough, so a companion whose flag still lags behind its record is named as
    // well.
    if (!it.Follower && !it.Guard && !crewRecord(npc)) continue;
    const bool guard = it.Guard || (npc && npc->Guard);
    crew.push_back(otherFor(id, it) + " (" + (guard ? "their bodyguard" : "with them") + ")" + wearingPart(it.ID));
  }
  if (crew.empty()) return {};
  // For the person itself only the record counts; it decides between being one of the crew and
  // facing it.
  if (crewRecord(npcs::personaOrNPC(id))) return "; you're part of their crew, together with " + joined(crew);
  return "; their crew (came with them, on their side): " + joined(crew);
}

// The player's crew comes first: a ped that belongs to it gets the crew tag, and its own
// companions are not listed.
std::string groupTag(const Snapshot& world, std::string_view who, const Ped& ped) {
  if (inCrew(ped)) {
    const std::string player = npcs::playerName();
    return crewRecord(npcs::personaOrNPC(who)) ? "in your crew with " + player
                                               : "with " + player + " (part of their crew)";
  }
  // Without the viewer among them the list stops at three: A, B, C, D gives A, B, C. With the
  // viewer third it runs to four: A, B, you, C.
  std::vector<std::string> entries;
  for (const Ped& it : companionsOf(world, ped.ID)) {
    // A fourth entry only when the third was the viewer itself.
    if (entries.size() >= 4 || (entries.size() == 3 && entries.back() != "you")) break;
    entries.push_back(it.ID == who ? std::string("you") : otherFor(who, it));
  }
  return entries.empty() ? std::string() : "together with " + joined(entries);
}

// Builds the note in the order role, place, other companions, recent events, closing instruction.
// A distance is given only when the game has answered and a snapshot exists; otherwise the text
// does without it.
std::string companionPhoneNote(const npcs::NPC& npc) {
  if (!(npc.Following || npc.Guard) || npc.Captive) return {};
  const std::string player = npcs::playerName();
  std::string out = fmt::format("\n\nYou are {}'s companion right now ({}).", player,
                                npc.Guard ? "their bodyguard" : "following them");
  SnapshotPtr world = currentWorld();
  // A record without an id has nobody in the world to ask about, so the game is not asked.
  EntityFacts where = npc.ID.empty() ? EntityFacts{} : portOf<VehiclesPort>()->entityInfo(npc.ID);
  if (where.Answered && where.Exists && world) {
    const Player& p = world->PlayerState;
    const double d = dialogue::flatDistance(where.X, where.Y, p.X, p.Y);
    const std::string far = distanceText(d);
    // The first case that fits wins, so closeness beats waiting: a companion told to wait who
    // stands 10 m away is described as right there. At 8 m in a vehicle this case fails and the
    // next one applies.
    if (where.InVehicle && p.Veh && d < 6)
      out += fmt::format(
          " You're riding in the same car as {}, right beside them: texting each other from the same car (a joke, "
          "something private, or something you wouldn't say out loud).",
          player);
    else if (d < 15)
      out += fmt::format(
          " You're right there with {} ({} away): texting someone who's standing next to you (something private, a "
          "joke, or something you wouldn't say out loud).",
          player, far);
    else if (carFollowing(npc.Key))
      out += fmt::format(" You're driving after {} in your own car, {} behind.", player, far);
    else if (npc.Waiting) out += fmt::format(" {} told you to wait; you're waiting, {} from them.", player, far);
    else out += fmt::format(" You're {} from {} right now.", far, player);
  } else if (npc.Waiting) {
    out += fmt::format(" {} told you to wait; you're waiting where they left you.", player);
  }
  std::vector<std::string> others;
  // Only the other companions' names and entities: their whole records are not needed.
  const auto companions = npcs::pickFromNPCs([&](const npcs::NPC& other) {
    const bool companion =
        other.Key != npc.Key && (other.Following || other.Guard) && !other.Captive && !other.Deceased;
    return companion ? std::optional(std::pair{other.Name, other.ID}) : std::nullopt;
  });
  for (const auto& [name, id] : companions) {
    std::string entry = name;
    // One question per companion, one after another, so the waits add up: three others and the
    // person itself can take 4 * 3 s = 12 s. Without an answer the name stands alone.
    EntityFacts at = id.empty() ? EntityFacts{} : portOf<VehiclesPort>()->entityInfo(id);
    if (at.Answered && at.Exists && world)
      entry += fmt::format(" ({:.0f} m from {})",
                           dialogue::flatDistance(at.X, at.Y, world->PlayerState.X, world->PlayerState.Y), player);
    others.push_back(entry);
  }
  if (!others.empty()) out += fmt::format(" {}'s other companions right now: {}.", player, joined(others));
  else out += fmt::format(" You're {}'s only companion right now.", player);
  std::vector<events::Event> lately;
  const SystemTime now = clock().now();
  // At most 12 events are fetched and five kept, those of importance above 1 and younger than 20
  // minutes. Their order is left as it came, which the words "newest first" below rely on.
  for (const events::Event& e : events::recentEvents("", 12)) {
    if (lately.size() >= 5) break;
    if (e.Importance > 1 && now - e.Time.at() < 20min) lately.push_back(e);
  }
  if (!lately.empty())
    out += "\nWhat's happened lately around " + player + " (newest first):\n" + events::eventLines(lately);
  out += "\nYour texts fit all this: what you're doing together, what just happened. Don't text as if you hadn't seen "
         "them in ages.";
  return out;
}

// Goes by the snapshot's flags alone; a record that says Following is not enough here.
std::vector<Ped> groupCompanions(const Snapshot& world) {
  double radius = C()->NearbyRadius;
  // A setting under 5 counts as 16, and 10 m are added below: 0 reaches 26 m, 20 reaches 30 m.
  if (radius < 5) radius = 16;
  std::vector<std::pair<double, Ped>> near;
  for (const Ped& p : world.Peds) {
    if (!(p.Follower || p.Guard) || p.Dead) continue;
    const double d = dialogue::toPlayer(p, world.PlayerState);
    if (d <= radius + 10) near.emplace_back(d, p);
  }
  // Compares distances only; at equal distance the snapshot's order stays.
  std::ranges::stable_sort(near, {}, &std::pair<double, Ped>::first);
  std::vector<Ped> out;
  for (auto& [d, p] : near) out.push_back(std::move(p));
  return out;
}

bool sayToGroup(const std::string& text, const std::string& source) {
  SnapshotPtr world = currentWorld();
  if (!world) return false;
  std::vector<Ped> group = groupCompanions(*world);
  if (group.empty()) return false;
  const std::string player = npcs::playerName();
  const std::string line(trimSpace(text));
  portOf<dialogue::UiPort>()->playerSubtitle(player, line);
  const std::string lower = lowerAscii(line);
  std::vector<std::string> names;
  // The nearest companion answers unless the line names another one.
  std::string answerer = group.front().ID;
  bool picked = false;
  for (const Ped& member : group) {
    std::string name = npcs::npcName(member.ID);
    names.push_back(name);
    // Only the first word of the name is compared; a one-word name stays whole because substr
    // accepts npos as length. The view points into name, which has to live until word is built.
    std::string_view first = trimSpace(name);
    first = first.substr(0, first.find_first_of(" \t"));
    const std::string word = lowerAscii(first);
    // The first hit in order of distance wins. Names of one or two characters are passed over, as
    // they turn up too easily inside other words.
    if (!picked && codePoints(word) > 2 && lower.find(word) != std::string::npos) {
      answerer = member.ID;
      picked = true;
    }
  }
  for (const Ped& member : group) {
    // Done for each member, including those who will not answer, so the line is part of everyone's
    // history.
    npcs::addHistory(member.ID, player, line + " (to all of you)");
    persona::markPlayerTalk(member.ID);
    memory::notePlayerSaid(member.ID, line);
  }
  dialogue::addDialogue("player", answerer, line, source, false, "group");
  const std::string all = joined(names);
  publish("player", player + " → my group (" + all + ")", line, Json{{"why", "My Group"}});
  const std::string prompt =
      fmt::format("{} says to all of you (the whole group: {}): \"{}\". Answer for yourself; the others hear it too.",
                  player, all, line);
  // The callback holds its own copies of the id and the prompt, so it does not depend on this
  // function's locals.
  dialogue::requestSpeak(dialogue::kPlayer, "", line, 0,
                         [answerer, prompt](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                           dialogue::npcRespondT(answerer, "player", prompt, 0, turn);
                           persona::ensureBio(answerer);
                         });
  if (group.size() >= 2) {
    std::string second;
    // The group is sorted by distance, so this finds the nearest member besides the answerer: the
    // second nearest when the nearest one answers, otherwise the nearest.
    for (const Ped& member : group)
      if (member.ID != answerer) {
        second = member.ID;
        break;
      }
    const std::string take = fmt::format(
        "({} just said to the whole group: \"{}\" and {} answered. Add your own short take, in your own way - agree, "
        "disagree, joke, or answer what was asked of you.)",
        player, line, npcs::npcName(answerer));
    // Requested after the first answer, because its text says that the answerer has already
    // spoken.
    dialogue::requestSpeak(1, "my-group", take, 1, [second, take](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
      dialogue::npcRespondT(second, "player", take, 1, turn);
    });
  }
  return true;
}

}  // namespace corvane::companions
