/*
 * Decides who answers a spoken line and starts that answer in the same speech turn. nextSpeakerT
 * takes up to eight people from earshot and, when the speaker is in the snapshot, drops those
 * isolated from the speaker and sorts the rest by company, floor and distance. The person the line
 * was said to, or whom the speaker faces, answers at once with no model call. Otherwise chance
 * thins out the bystanders, and a model picks one of those left and whom they speak to, or nobody.
 * npcRespondT then runs the reply.
 */
#include "program/dialogue/next_speaker.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "program/ai/roles.h"
#include "program/base/log.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/context_text.h"
#include "program/dialogue/decisions.h"
#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/gamedata/data.h"
#include "program/link/game_state.h"
#include "program/npcs/npcstore.h"
#include "program/persona/familiarity.h"
#include "program/persona/roles.h"
#include "program/templates/prompts.h"

namespace corvane::dialogue {
namespace {

constexpr int kMaxCandidates = 8;
constexpr double kFacingReach = 4.5;
constexpr std::string_view kCloser =
    " Candidates are listed closest to the speaker first (c1 is closest): with equal reasons, the closer one speaks.";
constexpr std::string_view kNoneText =
    "No one speaks: nobody has a concrete reason to, or the exchange has run its course.";

double distance3(const Ped& a, const Ped& b) {
  double dx = a.X - b.X, dy = a.Y - b.Y, dz = a.Z - b.Z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool onOtherFloor(const Ped& a, const Ped& b) { return otherFloor(a.X, a.Y, a.Z, b.X, b.Y, b.Z); }

bool isPlayerTarget(std::string_view target) { return target == "player" || target == kPlayerId; }

// The first word of a display name, lower-cased.
std::string firstNameOf(std::string_view name) {
  name = trimSpace(name);
  return lowerAscii(name.substr(0, name.find_first_of(" \t")));
}

bool namedIn(const std::string& lowerLine, std::string_view name) {
  std::string first = firstNameOf(name);
  // Names under three characters are left out because a plain substring search would find them
  // inside other words, and "someone" because it is an ordinary word in a line.
  return codePoints(first) >= 3 && first != "someone" && lowerLine.find(first) != std::string::npos;
}

std::string inQuotes(std::string_view line) { return "\"" + std::string(line) + "\""; }

std::string strictness(const std::string& configured) {
  return configured == "chatty" || configured == "strict" ? configured : "balanced";
}

}  // namespace

bool otherFloor(double x1, double y1, double z1, double x2, double y2, double z2) {
  double dz = std::abs(z1 - z2);
  double h = std::hypot(x1 - x2, y1 - y2);
  // The second test lets slopes pass: 3 m of height over 4 m of ground is another floor, but over
  // 12 m it is not, as 0.3 * 12 = 3.6 is more than 3.
  return dz > 1.2 && dz > 0.3 * h;
}

std::string npcFacing(const SnapshotPtr& world, std::string_view pedId, double maxDistance) {
  if (!world) return "";
  const Ped* self = world->ped(pedId);
  if (!self) return "";
  double h = self->H * std::numbers::pi / 180.0;
  // Heading 0 looks along +Y and heading 90 along -X, as sin 90 = 1 gives fx = -1.
  double fx = -std::sin(h), fy = std::cos(h);
  const double cone = std::cos(35.0 * std::numbers::pi / 180.0);
  double best = maxDistance;
  std::string bestId;
  for (const Ped& other : world->Peds) {
    if (other.ID == self->ID || !other.Human || other.Dead) continue;
    double dx = other.X - self->X, dy = other.Y - self->Y;
    double d = std::hypot(dx, dy);
    if (d < 0.3 || d > best) continue;
    // The dot product over d is the cosine of the angle off the facing direction, so a value above
    // cos 35, about 0.82, means less than 35 degrees to either side.
    if ((fx * dx + fy * dy) / d > cone) {
      best = d;
      bestId = other.ID;
    }
  }
  return bestId;
}

void nextSpeakerT(const std::string& lastSpeaker, const std::string& lastTarget, const std::string& line, int depth,
                  const std::shared_ptr<SpeechTurn>& turn) {
  ConfigRef c = C();
  bool decisions = c->UseDecisions && ai::roleUsable("decisions");
  // Without a usable model role nobody answers, not even the person the line was said to, because
  // this return comes before the fixed rules.
  if (!decisions && !ai::roleUsable("meta")) return;
  SnapshotPtr world = currentWorld();
  if (!world) return;
  std::vector<Ped> candidates = earshot(*world, kMaxCandidates, lastSpeaker);
  if (candidates.empty()) return;

  const Ped* speaker = world->ped(lastSpeaker);
  if (speaker) {
    // The person spoken to stays even when isolated from the speaker, so that the addressee test
    // below can still find them.
    std::erase_if(candidates,
                  [&](const Ped& p) { return p.ID != lastTarget && persona::isolatedFromPed(p, *speaker); });
    // The lowest score comes first. A companion 6 m away scores -94, a stranger at 2 m scores 2,
    // and a companion at 6 m on another floor scores 406.
    auto score = [&](const Ped& p) {
      return distance3(p, *speaker) - (persona::isTogether(p.ID, lastSpeaker) ? 100.0 : 0.0) +
             (onOtherFloor(p, *speaker) ? 500.0 : 0.0);
    };
    std::vector<std::pair<double, Ped>> scored;
    for (auto& p : candidates) scored.emplace_back(score(p), std::move(p));
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    candidates.clear();
    for (auto& [s, p] : scored) candidates.push_back(std::move(p));
    if (candidates.empty()) return;
  }

  std::string speakerName = npcs::npcName(lastSpeaker);
  std::string addressee;
  if (lastTarget.empty()) {
    addressee = npcFacing(world, lastSpeaker, kFacingReach);
  } else if (!isPlayerTarget(lastTarget)) {
    addressee = lastTarget;
  }
  // The addressee must also be among the candidates. If they are out of the player's earshot or
  // were dropped above, the line goes on to the bystander rules.
  if (!addressee.empty() &&
      std::any_of(candidates.begin(), candidates.end(), [&](const Ped& p) { return p.ID == addressee; })) {
    writeSessionLog("decision", fmt::format("after {}: {} answers (it was said to them)", quote(truncate(line, 60)),
                                            npcs::npcName(addressee)));
    npcRespondT(addressee, lastSpeaker, speakerName + " just said to you: " + inQuotes(line), depth, turn);
    return;
  }

  std::string lowerLine = lowerAscii(line);
  std::vector<Ped> kept;
  for (const Ped& p : candidates) {
    // People named in the line, followers and guards pass without a throw of chance, even when the
    // line was said to the player.
    if (namedIn(lowerLine, npcs::npcName(p.ID)) || p.Follower || p.Guard) {
      kept.push_back(p);
      continue;
    }
    bool together = speaker && persona::isTogether(p.ID, lastSpeaker);
    // A line said to the player is mostly left to the player: of the people not kept above, just
    // the speaker's company may cut in, about 3 times in 10.
    if (isPlayerTarget(lastTarget)) {
      if (together && randomUnit() < 0.3) kept.push_back(p);
      continue;
    }
    if (together && randomUnit() < 0.8) {
      kept.push_back(p);
      continue;
    }
    if (speaker && onOtherFloor(p, *speaker) && randomUnit() > 0.15) continue;
    double familiar = persona::familiarity(p.ID, lastSpeaker);
    // Familiarity 0.5 gives a chance of 0.5 * 0.6 + 0.35 = 0.65, and 0.9 gives 0.89. Someone who
    // fails this throw still has the closeness test below.
    if (familiar >= 0.5 && randomUnit() < familiar * 0.6 + 0.35) {
      kept.push_back(p);
      continue;
    }
    if (speaker && distance3(p, *speaker) < 4 && randomUnit() < persona::chattiness(p) * 0.08) kept.push_back(p);
  }
  if (kept.empty()) return;

  bool speakerIsPlayer = isPlayerId(lastSpeaker);
  std::string player = npcs::playerName();
  DecisionAsk ask;
  ask.kind = "speaker";
  ask.answerField = "choice";
  ask.label = "next speaker";
  // Links each option key to (who speaks, to whom). The model returns just the key, so one without
  // an entry here, such as "none", ends in silence.
  std::map<std::string, std::pair<std::string, std::string>> pairs;
  Json profiles = Json::object();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Ped& p = kept[i];
    Json profile = shortProfile(*world, p);
    // The name is copied out here because the profile is moved away right after.
    const std::string name = profile.value("name", npcs::npcName(p.ID));
    profiles[fmt::format("c{}", i + 1)] = std::move(profile);
    std::string toPlayer = fmt::format("s{}_tplayer", i + 1);
    ask.options[toPlayer] = fmt::format("{} speaks to the player, {}", name, player);
    pairs[toPlayer] = {p.ID, "player"};
    if (!speakerIsPlayer) {
      std::string toLast = fmt::format("s{}_tlast", i + 1);
      ask.options[toLast] = fmt::format("{} speaks to {}", name, speakerName);
      pairs[toLast] = {p.ID, lastSpeaker};
    }
  }
  ask.options["none"] = std::string(kNoneText);

  const Player& me = world->PlayerState;
  ask.state = Json::object();
  ask.state["location"] = describeLocation(me.Interior != 0, me.X, me.Y);
  ask.state["player"] = player + ": " + playerText(*world);
  Json recent = Json::array();
  for (auto& l : recentDialogueState(10)) recent.push_back(std::move(l));
  ask.state["recent_dialogue"] = std::move(recent);
  ask.state["last_exchange"] = lastExchangeText();
  ask.state["candidates"] = std::move(profiles);
  Json variables = {{"Player", player}, {"Strictness", strictness(c->SpeakerStrictness)}, {"Depth", depth}};
  ask.instructions = templates::renderPrompt("decision_speaker", variables) + std::string(kCloser);

  Result<std::string> decided = decideOrMeta(ask);
  // A failed decision still gets an answer: the first of kept replies to whoever spoke last. An
  // answer of "none" is not a failure and ends the exchange.
  std::string choice = decided ? *decided : (speakerIsPlayer ? "s1_tplayer" : "s1_tlast");
  auto chosen = pairs.find(choice);
  if (choice == "none" || chosen == pairs.end()) return;
  const auto& [next, target] = chosen->second;
  writeSessionLog("decision", fmt::format("after {}: {} speaks to {}", quote(truncate(line, 60)), npcs::npcName(next),
                                          npcs::npcName(target)));
  std::string trigger;
  if (target == "player") {
    trigger = speakerName + " just said: " + inQuotes(line);
  } else if (lastTarget.empty()) {
    // A remark to nobody in particular: the empty id would name the player.
    trigger = speakerName + " just said: " + inQuotes(line) + ". You answer " + npcs::npcName(target) + ".";
  } else {
    trigger = speakerName + " just said to " + npcs::npcName(lastTarget) + ": " + inQuotes(line) + ". You answer " +
              npcs::npcName(target) + ".";
  }
  npcRespondT(next, target, trigger, depth, turn);
}

}  // namespace corvane::dialogue
