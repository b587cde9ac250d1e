/*
 * Takes a line of the player, finds who it is for and asks for that person's answer. playerSays
 * tries the slash commands at once and queues other lines on a lane of their own, where
 * playerSaysNow does the work. For a line without a target, selectTarget starts from earshot and
 * lookingAt and goes through fixed rules, a model decision and name matches down to the nearest
 * person. playerSaysNow also handles group talk, commands, whispering and hidden speech, writes
 * the line into the listener's history and requests a speech turn that runs npcRespondT.
 */
#include "program/dialogue/player_lines.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "program/ai/roles.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/actions_port.h"
#include "program/dialogue/ambient.h"
#include "program/dialogue/companions_port.h"
#include "program/dialogue/decisions.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/listeners.h"
#include "program/dialogue/next_speaker.h"
#include "program/dialogue/points.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/senses_port.h"
#include "program/dialogue/turns.h"
#include "program/dialogue/context_text.h"
#include "program/dialogue/ui_port.h"
#include "program/dialogue/voices_port.h"
#include "program/gamedata/data.h"
#include "program/link/commands.h"
#include "program/memory/knowledge.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/persona/bios.h"
#include "program/templates/companions_port.h"
#include "program/templates/prompts.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

std::string firstWord(std::string_view text) {
  text = trimSpace(text);
  return lowerAscii(text.substr(0, text.find_first_of(" \t")));
}

double distance3(const Ped& p, const Player& player) {
  double dx = p.X - player.X, dy = p.Y - player.Y, dz = p.Z - player.Z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A missing Open counts as windows up. Followers and guards never count as shut in, so they stay
// reachable from a vehicle.
bool closedCar(const Ped& p) { return p.Veh && !p.Follower && !p.Guard && !p.Open.value_or(false); }

bool alive(const Ped& p) { return p.Human && !p.Dead; }

double radiusOf(const Config& c) { return c.NearbyRadius < 5 ? 16.0 : c.NearbyRadius; }

// Named in the line by first name, by "officer", "cop" or "police" for the police, or by the first
// word of the occupation.
bool namedInLine(const npcs::NPC& npc, const std::string& lowerLine) {
  std::string first = firstWord(npc.Name);
  if (codePoints(first) > 2 && first != "someone" && first != "stranger" && lowerLine.find(first) != std::string::npos)
    return true;
  if (npc.Police && (lowerLine.find("officer") != std::string::npos || lowerLine.find("cop") != std::string::npos ||
                     lowerLine.find("police") != std::string::npos))
    return true;
  std::string job = firstWord(npc.Occupation);
  // Counts bytes: "baker" (5) can match, "cook" (4) cannot.
  return job.size() > 4 && lowerLine.find(job) != std::string::npos;
}

}  // namespace

std::pair<std::string, bool> splitWhisper(std::string_view text) {
  std::string_view t = trimSpace(text);
  // Markers are compared on the lower-cased copy but cut from the original, so the words keep
  // their case; this needs both to have the same byte length.
  std::string lower = lowerAscii(t);
  for (std::string_view marker :
       {"*whispers*", "*whisper*", "(whispers)", "(whisper)", "[whispers]", "[whisper]", "whisper:"}) {
    if (lower.starts_with(marker)) return {std::string(trimSpace(t.substr(marker.size()))), true};
  }
  // "/w" counts only with a blank of any kind right after it.
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  if (lower.size() > 2 && lower.starts_with("/w") && kBlanks.find(lower[2]) != std::string_view::npos)
    return {std::string(trimSpace(t.substr(2))), true};
  return {std::string(t), false};
}

std::vector<Ped> earshot(const Snapshot& world, int max, std::string_view leaveOut) {
  const Player& player = world.PlayerState;
  double r = radiusOf(*C());
  std::string looked = lookingAt(world);
  std::vector<std::pair<double, Ped>> found;
  for (const Ped& p : world.Peds) {
    if (!alive(p) || p.ID == leaveOut) continue;
    double d = distance3(p, player);
    if (d > r) continue;
    // A missing or negative Int tells nothing, so the person stays in; followers and guards stay
    // in even when their interior differs from the player's.
    if (p.Int && *p.Int >= 0 && *p.Int != player.Interior && !p.Follower && !p.Guard) continue;
    if (p.PC != 0 && p.Conv) continue;
    // Penalties only order the list, which max then cuts. At 3 m a closed car gives 1003, another
    // floor 503 and both 1503, so someone in the open at 15 m comes first. The person looked at
    // gets neither.
    double key = d;
    if (closedCar(p) && p.ID != looked) key += 1000;
    if (p.ID != looked && otherFloor(player.X, player.Y, player.Z, p.X, p.Y, p.Z)) key += 500;
    found.emplace_back(key, p);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Ped> out;
  for (auto& [key, p] : found) {
    if (static_cast<int>(out.size()) >= max) break;
    out.push_back(std::move(p));
  }
  return out;
}

// Tries four sources in order and returns at the first hit: the aim target, the looked-at entity,
// the person with the best score near the middle of the screen, then the person closest to the
// camera's heading.
std::string lookingAt(const Snapshot& world) {
  const Player& player = world.PlayerState;
  // Returned without a look at the snapshot, so callers must expect an id that world.ped does not
  // find.
  if (!player.Aim.empty() && player.Aim != kPlayerId) return player.Aim;
  if (player.LookAt && player.LookAt->T == 1 && player.LookAt->D < 20) {
    if (const Ped* p = world.ped(player.LookAt->ID); p && alive(*p)) return p->ID;
  }
  std::string best;
  double bestScore = 0.2;
  for (const Ped& p : world.Peds) {
    if (!alive(p) || !p.SX || !p.SY) continue;
    double d = distance3(p, player);
    if (d > 20) continue;
    // The sideways offset is scaled by 16/9 to the unit of the vertical one, and distance adds d /
    // 80. At SX 0.55, SY 0.5 and 8 m the score is 0.089 + 0.1 = 0.189, which beats the 0.2 limit;
    // at 12 m it is 0.239 and loses.
    double dx = (*p.SX - 0.5) * 16.0 / 9.0, dy = *p.SY - 0.5;
    double score = std::sqrt(dx * dx + dy * dy) + d / 80;
    if (score < bestScore) {
      bestScore = score;
      best = p.ID;
    }
  }
  if (!best.empty()) return best;
  double h = world.Cam.RZ * std::numbers::pi / 180;
  double hx = -std::sin(h), hy = std::cos(h);
  // Starts at the edge of the cone, 12 degrees to either side. A larger cosine is a smaller angle,
  // so the best-centred person wins here, not the nearest.
  double bestCos = std::cos(12 * std::numbers::pi / 180);
  for (const Ped& p : world.Peds) {
    if (!alive(p) || distance3(p, player) > 12) continue;
    double vx = p.X - world.Cam.X, vy = p.Y - world.Cam.Y;
    double length = std::sqrt(vx * vx + vy * vy);
    if (length < 0.01) continue;
    double c = (vx * hx + vy * hy) / length;
    if (c > bestCos) {
      bestCos = c;
      best = p.ID;
    }
  }
  return best;
}

Json shortProfile(const Snapshot& world, const Ped& ped) {
  npcs::NPC npc = npcs::npcSnapshot(ped.ID);
  Json tags = Json::array();
  if (npc.Guard || ped.Guard) tags.push_back("BODYGUARD");
  else if (npc.Following || ped.Follower) tags.push_back("COMPANION");
  if (npc.Police) tags.push_back("POLICE");
  // A zero LastTalk means no talk yet and must not be taken for a time; otherwise talk within the
  // last 120 s counts as engaged.
  bool engaged = portOf<templates::CompanionsPort>()->hasPackage(ped.ID, "Corvane_TalkPackage") ||
                 (npc.LastTalk.at().time_since_epoch().count() != 0 && clock().now() - npc.LastTalk.at() < 120s);
  if (engaged) tags.push_back("ENGAGED");
  if (ped.Veh && !ped.Follower && !ped.Guard && !ped.Open.value_or(false)) tags.push_back("IN A CAR, WINDOWS UP");
  else if (ped.Veh) tags.push_back("IN A VEHICLE, WINDOW DOWN");
  std::string interjection;
  if (npc.Bio && !npc.Bio->InterjectSummary.empty()) {
    interjection = npc.Bio->InterjectSummary;
  } else {
    interjection = "speaks up when addressed or when something happens right next to them; ";
    for (std::size_t i = 0; i < npc.Traits.size(); ++i) interjection += (i ? ", " : "") + npc.Traits[i];
  }
  return Json{{"name", npc.Name.empty() ? npcs::npcName(ped.ID) : npc.Name},
              {"gender", ped.Male ? "man" : "woman"},
              {"distance_m", std::round(distance3(ped, world.PlayerState))},
              {"doing", pedState(ped)},
              {"tags", tags},
              {"profile", npcs::describePersona(npc)},
              {"interjection", interjection}};
}

// The first rule that fits ends the search. The returned reason is more than log text:
// playerSaysNow compares it with "chosen in the menu", so none of the reasons given here may use
// those words.
std::pair<std::string, std::string> selectTarget(const std::string& rawLine) {
  SnapshotPtr world = currentWorld();
  if (!world) return {"", "nobody in earshot"};
  std::string line = lowerAscii(rawLine);
  std::vector<Ped> candidates = earshot(*world, 8, "");
  if (candidates.empty()) return {"", "nobody in earshot"};
  std::string looked = lookingAt(*world);
  std::vector<Ped> kept;
  for (const Ped& c : candidates) {
    bool hears = !c.Veh || c.Follower || c.Guard || c.Open.value_or(false) || c.ID == looked;
    std::string first = firstWord(npcs::npcName(c.ID));
    bool named = codePoints(first) > 2 && line.find(first) != std::string::npos;
    if (hears || named) kept.push_back(c);
  }
  if (kept.empty()) return {"", "only people in closed cars nearby"};
  if (kept.size() == 1) return {kept[0].ID, "only one person who can hear"};
  std::string player = npcs::playerName();
  auto decision = [&](const std::string& id, const std::string& why) {
    writeSessionLog("decision",
                    fmt::format("player line {} -> {} answers ({})", quote(rawLine), npcs::npcName(id), why));
    return std::pair<std::string, std::string>{id, why};
  };
  if (std::string mate = rideMate(world, kept); !mate.empty() && !namesSomeoneElse(kept, mate, line))
    return decision(mate, "riding with them");
  const Ped* lookedPed = looked.empty() ? nullptr : world->ped(looked);
  if (lookedPed && distance3(*lookedPed, world->PlayerState) <= 12) {
    // Naming someone else beats facing this person; the choice then passes to the model or,
    // without one, to the name rules at the end.
    bool otherNamed = false;
    for (const Ped& c : kept)
      if (c.ID != looked && namedInLine(npcs::npcSnapshot(c.ID), line)) otherNamed = true;
    if (!otherNamed) {
      LastExchange last = lastExchange();
      bool fresh = !last.SpeakerID.empty() && clock().now() - last.At.at() < 180s;
      std::string why = fresh && last.SpeakerID != "player" && last.SpeakerID != looked ? "turned to face someone new"
                                                                                        : "facing them (close)";
      return decision(looked, why);
    }
  }
  if (decisionsUsable() || ai::roleUsable("meta")) {
    DecisionAsk ask;
    ask.kind = "target";
    ask.answerField = "choice";
    ask.label = "player target";
    Json nearby = Json::object();
    LastExchange last = lastExchange();
    bool talking = !last.SpeakerID.empty() && clock().now() - last.At.at() < 120s;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      // Keys count from 1 while kept counts from 0, so "s3" is turned back into kept[2] after the
      // decision.
      std::string key = "s" + std::to_string(i + 1);
      Json profile = shortProfile(*world, kept[i]);
      if (kept[i].ID == looked) profile["tags"].push_back("LOOKED AT");
      if (talking && kept[i].ID == last.SpeakerID) profile["tags"].push_back("TALKING WITH THE PLAYER");
      nearby[key] = profile;
      ask.options[key] = fmt::format("{} is speaking to {}, who answers {}", player, npcs::npcName(kept[i].ID), player);
    }
    const Player& p = world->PlayerState;
    ask.state = Json{{"player_line", player + ": " + rawLine},
                     {"location", describeLocation(p.Interior > 0, p.X, p.Y)},
                     {"recent_dialogue", recentDialogueState(10)},
                     {"last_exchange", lastExchangeText()}};
    if (looked.empty()) ask.state["looking_at"] = player + " is not facing anyone in particular.";
    else if (lookedPed)
      ask.state["looking_at"] = fmt::format("{} is facing {} ({:.0f} m away), marked [LOOKED AT] in nearby.", player,
                                            npcs::npcName(looked), distance3(*lookedPed, p));
    ask.state["nearby"] = nearby;
    ask.instructions = templates::renderPrompt("decision_player_target", Json{{"Player", player}});
    auto chosen = decideOrMeta(ask);
    // A failed decision, or a key that was not offered, falls through to the rules below. The
    // count test is also what keeps stoul and the index valid.
    if (chosen && ask.options.count(*chosen))
      return decision(kept[std::stoul(chosen->substr(1)) - 1].ID, "decisions LLM");
  }
  // Name and role are tested person by person in earshot order, so with "officer" in the line a
  // police officer listed first wins over a named person listed later.
  for (const Ped& c : kept) {
    npcs::NPC npc = npcs::npcSnapshot(c.ID);
    std::string first = firstWord(npc.Name.empty() ? npcs::npcName(c.ID) : npc.Name);
    if (codePoints(first) > 2 && line.find(first) != std::string::npos) return {c.ID, "name in the line"};
    if (npc.Police && (line.find("officer") != std::string::npos || line.find("cop") != std::string::npos))
      return {c.ID, "role in the line"};
  }
  if (!looked.empty()) return {looked, "facing them"};
  return {kept[0].ID, "nearest"};
}

void playerSaysNow(const PlayerLine& given) {
  std::string text(trimSpace(given.text));
  std::string target = given.target;
  portOf<CompanionsPort>()->getOutCommand(target, text);
  // Stands only while the caller's target is used: selectTarget replaces it, and the distance
  // check further down depends on exactly this text.
  std::string reason = "chosen in the menu";
  std::string player = npcs::playerName();
  if (target == "group") {
    if (portOf<CompanionsPort>()->sayToGroup(text, given.source)) return;
    target.clear();
  }
  if (target.empty() || target == kPlayerId) std::tie(target, reason) = selectTarget(text);
  // The line is still shown and logged when nobody is found, but no history is written and no
  // answer requested.
  if (target.empty()) {
    portOf<UiPort>()->playerSubtitle(player, text);
    addDialogue("player", "", text, given.source, false, {}, given.loudness);
    notify("Nobody close enough heard you. Walk up to someone.");
    return;
  }
  // The biography budget lets the person the player talks to through.
  persona::markPlayerTalk(target);
  std::string heard = text;
  bool command = false;
  // No value means the text is ordinary speech, an empty one means nothing is left to say, and any
  // other text replaces the player's words.
  if (auto commanded = portOf<ActionsPort>()->personCommand(target, text)) {
    if (commanded->empty()) return;
    heard = *commanded;
    command = true;
  }
  if (!command) portOf<UiPort>()->playerSubtitle(player, text);
  auto [words, whispered] = splitWhisper(heard);
  std::string trigger = whispered ? player + " whispers to you: \"" + words + "\". Answer quietly."
                                  : player + " says to you: \"" + words + "\"";
  std::string heardFrom = player;
  bool aware = true;
  SnapshotPtr world = currentWorld();
  std::optional<HiddenHeard> hidden;
  if (world) hidden = portOf<SensesPort>()->hiddenSpeech(*world, target, words, whispered);
  if (hidden) {
    // With no answerer the line is logged as hidden and ends here, with no history entry and no
    // answer.
    if (hidden->answerer.empty()) {
      addDialogue("player", "", words, given.source, false, "hidden", given.loudness);
      return;
    }
    // The changed reason also skips the menu block below, so a hidden line gets no distance check.
    reason += ", hidden";
    target = hidden->answerer;
    if (!hidden->trigger.empty()) trigger = hidden->trigger;
    aware = hidden->aware;
    // An unaware listener is given another name for the voice, when there is one, and the history
    // then carries that name instead of the player's.
    if (!aware && !hidden->heardFrom.empty()) heardFrom = hidden->heardFrom;
  } else {
    portOf<SensesPort>()->noteVoiceHeard({target});
  }
  if (reason == "chosen in the menu") {
    notePicked(target);
    if (world) {
      const Ped* p = world->ped(target);
      // Ends before any history is written. Without a snapshot the check is skipped and the line
      // goes through.
      if (!p) {
        notify(npcs::npcName(target) + " is too far away to hear you");
        return;
      }
      double d = distance3(*p, world->PlayerState), r = radiusOf(*C());
      // Leaves 3 m of slack: with a radius of 16, a person at 18 m gets the plain trigger and one
      // at 25 m is told of the distance.
      if (d > r + 3) trigger += fmt::format(" ({} called this after you from about {:.0f} m away.)", player, d);
    }
  }
  std::string name = npcs::npcName(target);
  // Into the person's history before the line's event goes out: someone never spoken to before only
  // starts remembering once they have a history, and the event's receivers run at once on other tasks.
  const bool heardWords = !(whispered && !aware);
  npcs::addHistory(target, heardFrom, heardWords ? words : std::string("(whispering, too quiet to make out)"));
  if (heardWords) memory::notePlayerSaid(target, words);
  addDialogue("player", target, words, given.source, false, whispered ? "whisper" : "", given.loudness);
  publish("player", player + " → " + name, words, Json{{"why", reason}});
  writeSessionLog("target", fmt::format("{} is for {} ({})", quote(given.text), name, reason));
  sendCmd(cmd::act(ActVerb::Keep, target, kPlayerId, ""));
  if (world)
    if (const Ped* p = world->ped(target)) portOf<VoicesPort>()->bridgeLine(*world, npcs::npcSnapshot(target), *p);
  // The target and trigger are captured by value because this function's locals may be gone when
  // the turn runs. The reply is called before the biography, so the answer does not wait for it.
  requestSpeak(kPlayer, "", words, 0, [target, trigger](const std::shared_ptr<SpeechTurn>& turn) {
    npcRespondT(target, "player", trigger, 0, turn);
    persona::ensureBio(target);
  });
}

Result<void> playerSays(const std::string& target, const std::string& text, const std::string& source,
                        std::vector<double> loudness) {
  if (trimSpace(text).empty()) return {};
  setPlayerLineAt();
  std::string typed(trimSpace(text));
  // The first command that returns true uses up the line, which then never reaches the lane.
  for (const auto& command : dialoguePoints().slashCommands.entries())
    if (command.run(typed)) return {};
  PlayerLine line{target, text, source, std::move(loudness)};
  // The lines have a lane of their own: a flood of other work cannot push one out, and a line that
  // finds the lane full is refused here, where the sender can still hear of it.
  if (!runInLane(Lane::PlayerLines, "playerSays", [line](std::stop_token) { playerSaysNow(line); }))
    return fail(std::string(kLinesBusy));
  return {};
}

}  // namespace corvane::dialogue
