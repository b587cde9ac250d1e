/*
 * Picks people who speak unprompted and queues a turn for each through requestSpeak. Two loops
 * drive part of it: runAmbient looks at the current snapshot every 3 s and tries a staff greeting,
 * then self-talk, while runWeatherReactions waits on the event bus. shoutHeard and selfTalkHeard
 * start from a line someone spoke: they rank the listeners with reactorsAround, store memories and
 * choose an addressee with reactTarget. Random rolls and gap times keep the talk sparse. The state
 * sits in one Ambient part, where the mutex covers what several tasks touch and each remaining
 * field belongs to a single loop.
 */
#include "program/dialogue/ambient.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/nearby.h"
#include "program/dialogue/next_speaker.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/link/game_state.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/persona/familiarity.h"
#include "program/persona/roles.h"
#include "program/speech/utterances.h"
#include "program/templates/companions_port.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

constexpr auto kShoutGap = 10s;
// This gap holds between approaches by any two staff members; kStaffAgain is the longer wait
// before the same person may approach again.
constexpr auto kStaffGap = 40s;
constexpr auto kStaffAgain = 180s;
constexpr auto kQuietBeforeStaff = 15s;
constexpr auto kWeatherGap = 45s;

struct Ambient {
  std::mutex mutex;  // the ambient mutex: guards playerLine, lastShout and staffApproached
  std::optional<SteadyTime> playerLine;
  std::optional<SteadyTime> lastShout;
  // Only people approached within the last 180 s matter, so older entries go at each approach.
  std::map<std::string, SteadyTime> staffApproached;

  // The ambient task only.
  std::optional<SteadyTime> lastStaff;
  // May lie in the future: selfTalk adds up to 19 s to the present, so the next mutter waits for
  // the configured SelfTalkS plus that extra. With SelfTalkS at 60 and an extra of 12, more than
  // 72 s must go by.
  std::optional<SteadyTime> selfTalkAt;
  // The weather task only.
  std::optional<SteadyTime> lastWeather;
};
Ambient& ambient() { return part<Ambient>(); }

// Less than d since at.
bool within(const std::optional<SteadyTime>& at, Duration d, SteadyTime now) { return at && now - *at < d; }
// An unset time counts as long ago here, while within gives false for it, so the first occurrence
// is never held back.
bool passed(const std::optional<SteadyTime>& at, Duration d, SteadyTime now) { return passedSince(at, d, now); }

TurnWork answer(std::string id, std::string target, std::string trigger) {
  return answerAtDepthOne(std::move(id), std::move(target), std::move(trigger));
}

}  // namespace

// The strings are moved into the closure because the turn may run long after the caller's locals
// are gone. The getNPC result is dropped: the call is made for its effect on the record, before
// the reply needs it.
TurnWork answerAtDepthOne(std::string id, std::string target, std::string trigger) {
  return [id = std::move(id), target = std::move(target),
          trigger = std::move(trigger)](const std::shared_ptr<SpeechTurn>& turn) {
    (void)npcs::getNPC(id);
    npcRespondT(id, target, trigger, 1, turn);
  };
}

void setPlayerLineAt() {
  auto& a = ambient();
  std::lock_guard lock(a.mutex);
  a.playerLine = clock().steadyNow();
}

std::optional<SteadyTime> lastPlayerLineAt() {
  auto& a = ambient();
  std::lock_guard lock(a.mutex);
  return a.playerLine;
}

// Sorts by a score, not by plain distance. A companion 12 m away scores 12 - 100 = -88 and comes
// before a stranger at 3 m; a companion 10 m away on another floor scores 10 - 100 + 500 = 410 and
// falls behind everyone on the speaker's floor. The result holds copies, so it stays valid after
// the snapshot is released.
std::vector<Ped> reactorsAround(const Snapshot& world, const std::vector<std::string>& excluded, double radius,
                                const Ped& speaker) {
  const double nearby = nearbyRadiusOf(*C()) + 5;
  std::vector<std::pair<double, const Ped*>> found;
  for (const Ped& b : world.Peds) {
    if (!b.Human || b.Dead || b.Prot || b.ID == speaker.ID) continue;
    if (std::find(excluded.begin(), excluded.end(), b.ID) != excluded.end()) continue;
    double d = distance3(b, speaker);
    // Both limits use real distances, so the companion bonus changes the order but never lets
    // someone out of range hear.
    if (d > radius || toPlayer(b, world.PlayerState) > nearby) continue;
    if (persona::isolatedFromPed(b, speaker) && d > 8) continue;
    double score = d;
    if (!speaker.ID.empty() && persona::isTogether(speaker.ID, b.ID)) score -= 100;
    if (otherFloor(b.X, b.Y, b.Z, speaker.X, speaker.Y, speaker.Z)) score += 500;
    found.emplace_back(score, &b);
  }
  // Equal scores keep the snapshot's order.
  std::stable_sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<Ped> out;
  for (const auto& [score, p] : found) out.push_back(*p);
  return out;
}

// An empty preferred addressee skips straight to the companions; callers pass that when nobody in
// particular should be answered. Someone preferred but known less than 0.5 is passed over in the
// same way.
std::string reactTarget(const Snapshot& world, std::string_view preferred, const Ped& reactor) {
  if (preferred == "player") return "player";
  if (!preferred.empty() && persona::familiarity(reactor.ID, preferred) >= 0.5) return std::string(preferred);
  auto companions = portOf<templates::CompanionsPort>()->companionsOf(world, reactor.ID);
  if (!companions.empty()) return companions.front();
  return "self";
}

// Memories and the event are made for every shout by a person in the snapshot; only the spoken
// reactions are limited by kShoutGap. The target is excluded from the bystanders, so it gets
// neither the memory nor a reaction from here.
void shoutHeard(const std::string& shouter, const std::string& target, const std::string& line) {
  SnapshotPtr world = currentWorld();
  const Ped* s = world ? world->ped(shouter) : nullptr;
  if (!s) return;
  const std::string name = npcs::npcName(shouter);
  std::vector<Ped> bystanders = reactorsAround(*world, {target}, C()->ShoutRadius, *s);
  for (const Ped& b : bystanders)
    npcs::addMemory(b.ID, fmt::format("heard {} shout: \"{}\"", name, truncate(line, 100)));
  events::EventArgs event;
  event.Type = "npc_shout";
  event.Data = Json{{"line", line}, {"speaker", name}};
  event.Originator = shouter;
  event.Target = target;
  event.Text = name + " shouted: \"" + truncate(line, 120) + "\"";
  event.Importance = 2;
  event.ShortLived = true;
  events::emitEvent(std::move(event));
  {
    // Testing and setting lastShout under one lock keeps two shouts heard at the same time on
    // different tasks from both passing. The time is taken even when no bystander goes on to
    // react.
    auto& a = ambient();
    std::lock_guard lock(a.mutex);
    SteadyTime now = clock().steadyNow();
    if (within(a.lastShout, kShoutGap, now)) return;
    a.lastShout = now;
  }
  int k = 0;
  for (const Ped& b : bystanders) {
    if (k == 2 || b.Combat) break;
    ++k;
    // A listener who knows the shouter well enough answers them directly; otherwise the remark
    // goes to a companion or to themselves, and the trigger text below says that no answer is
    // owed.
    std::string to = reactTarget(*world, shouter, b);
    double d = distance3(b, *s);
    std::string trigger =
        to == shouter
            ? fmt::format("{} just SHOUTED {:.0f} m from you: \"{}\". React.", name, d, line)
            : fmt::format("{} just SHOUTED {:.0f} m from you: \"{}\". React to what you heard, the way you would: you "
                          "don't have to answer them (you might say something to who's next to you, mutter, shout "
                          "back, get nervous, or do something about it).",
                          name, d, line);
    (void)afterDelay("shoutReaction", std::chrono::milliseconds(700 * k),
                     [id = b.ID, to, trigger, line] { requestSpeak(kReaction, "", line, 1, answer(id, to, trigger)); });
  }
}

// All listeners within 6 m remember the muttering, but only the front of the ranked list may
// comment, which can be a companion rather than the closest person.
void selfTalkHeard(const std::string& speaker, const std::string& line) {
  SnapshotPtr world = currentWorld();
  const Ped* s = world ? world->ped(speaker) : nullptr;
  if (!s) return;
  const std::string name = npcs::npcName(speaker);
  std::vector<Ped> bystanders = reactorsAround(*world, {}, 6, *s);
  for (const Ped& b : bystanders)
    npcs::addMemory(b.ID, fmt::format("heard {} muttering to themselves: \"{}\"", name, truncate(line, 100)));
  if (bystanders.empty()) return;
  const Ped& r = bystanders.front();
  double f = persona::familiarity(r.ID, speaker);
  double c = persona::chattiness(r);
  if (randomUnit() > selfTalkChance(f, c)) return;
  // Below 0.5 the muttering person is a near stranger, so the comment goes to the listener's own
  // companion or to themselves instead.
  std::string to = f < 0.5 ? reactTarget(*world, "", r) : speaker;
  std::string trigger = fmt::format(
      "{} is talking to themselves next to you: \"{}\". Say something about it if you would (to them, to who you're "
      "with, or to yourself).",
      name, line);
  requestSpeak(kContinuation, "", line, 1, [id = r.ID, to, trigger](const std::shared_ptr<SpeechTurn>& turn) {
    npcRespondT(id, to, trigger, 1, turn);
  });
}

// With familiarity 0.6 and chattiness 1.5 this gives (0.15 + 0.3) x 1.5 = 0.675. The result is a
// threshold for a random roll and can pass 1: familiarity 1 and chattiness 2 give 1.3.
double selfTalkChance(double familiarity, double chattiness) {
  return (0.15 + 0.5 * familiarity) * std::min(2.0, chattiness);
}

// Looks for the nearest eligible person within 7 m, then rolls. True means a turn was queued,
// which makes runAmbient skip self-talk in that pass.
bool staffApproach(const Snapshot& world) {
  auto& a = ambient();
  const Player& player = world.PlayerState;
  const SteadyTime now = clock().steadyNow();
  const Ped* chosen = nullptr;
  double best = 0;
  std::set<std::string> approached;
  {
    std::lock_guard lock(a.mutex);
    // After this, an id still in the map is one that must wait, so the loop below needs only the
    // ids and no times.
    std::erase_if(a.staffApproached, [&](const auto& entry) { return now - entry.second >= kStaffAgain; });
    for (const auto& entry : a.staffApproached) approached.insert(entry.first);
  }
  // The roles are read without the ambient mutex: they take the NPC store's lock.
  for (const Ped& p : world.Peds) {
    if (!p.Human || p.Dead || p.Prot || p.Combat || p.Flee || p.Veh || p.Follower || p.Guard) continue;
    double d = toPlayer(p, player);
    if (d > 7 || approached.contains(p.ID)) continue;
    // A person whose interior is known must share the player's; one whose interior is unset or
    // negative is let through.
    if (p.Int && *p.Int >= 0 && *p.Int != player.Interior) continue;
    // The cheap distance test comes before roleOf, so roles are read only for people nearer than
    // the best found so far.
    if (chosen && d >= best) continue;
    if (!persona::roleOf(p).Work) continue;
    chosen = &p;
    best = d;
  }
  // A failed roll notes no time, so the same person can be tried again at the next pass that gets
  // this far.
  if (!chosen || randomUnit() > 0.6) return false;
  {
    std::lock_guard lock(a.mutex);
    a.staffApproached[chosen->ID] = now;
  }
  a.lastStaff = now;
  const std::string player_ = npcs::playerName();
  std::string trigger = fmt::format(
      "(You're at work. {} is right here, {:.0f} m from you, a customer or someone walking in. You speak first, like "
      "staff do: greet them, ask what they need, offer something, or make small talk about the place.)",
      player_, best);
  publish("gm", "Game Master", npcs::npcName(chosen->ID) + " (at work) talks to " + player_);
  requestSpeak(kReaction, "staff", trigger, 0, answer(chosen->ID, "player", trigger));
  return true;
}

// Draws one lone person at random, the chattier the likelier. Only people 3.5 to 16 m from the
// player are considered, and those in a vehicle only when it is marked open.
void selfTalk(const Snapshot& world) {
  const Player& player = world.PlayerState;
  struct cand {
    const Ped* p;
    double w;
  };
  std::vector<cand> candidates;
  for (const Ped& p : world.Peds) {
    if (!p.Human || p.Dead || p.Prot || p.Combat || p.Flee || p.Ragdoll || p.Conv || p.Follower || p.Guard) continue;
    double d = toPlayer(p, player);
    if (d < 3.5 || d > 16) continue;
    if (p.Veh && !p.Open.value_or(false)) continue;
    // Comparing addresses keeps the person from counting as their own company. Animals and the
    // dead within 5 m do not count either.
    bool alone = std::none_of(world.Peds.begin(), world.Peds.end(),
                              [&](const Ped& o) { return &o != &p && o.Human && !o.Dead && distance3(o, p) <= 5; });
    if (alone) candidates.push_back({&p, persona::chattiness(p)});
  }
  if (candidates.empty()) return;
  // Set only once there is a candidate; with none, the next eligible pass looks again without a
  // new wait.
  ambient().selfTalkAt = clock().steadyNow() + std::chrono::seconds(randomBetween(0, 19));
  double total = 0;
  for (const cand& c : candidates) total += c.w;
  // A weighted draw: with weights 1, 2 and 1 the total is 4, and a roll of 0.5 gives r = 2. Taking
  // off 1 leaves 1, taking off 2 leaves -1, so the second person is chosen. The first candidate
  // stands in if rounding leaves r just above 0 at the end.
  double r = total * randomUnit();
  const Ped* chosen = candidates.front().p;
  for (const cand& c : candidates) {
    r -= c.w;
    if (r <= 0) {
      chosen = c.p;
      break;
    }
  }
  static constexpr std::string_view kMutter =
      "(You're on your own right now. Mutter something to yourself: what's on your mind, something you see, a "
      "complaint, a reminder.)";
  std::string text(kMutter);
  requestSpeak(kContinuation, "", text, 0, answer(chosen->ID, "self", text));
}

// Matches substrings from the most severe group down, and the order matters: "heavy rain" also
// contains "rain" and "heavy clouds" also contains "cloud", so the milder tests must come later.
// Unknown or empty text gives 0.
int weatherSeverity(std::string_view weather) {
  std::string w = lowerAscii(weather);
  auto has = [&](std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view x) { return w.find(x) != std::string::npos; });
  };
  if (has({"hurricane", "thunder", "storm"})) return 5;
  if (has({"heavy rain", "downpour"})) return 4;
  if (has({"rain", "shower", "drizzle"})) return 3;
  if (has({"fog", "overcast", "heavy clouds", "mist"})) return 2;
  if (has({"cloud", "haze"})) return 1;
  return 0;
}

// The configuration and snapshot are fetched anew in each pass, so a changed setting takes effect
// within one round.
void runAmbient(std::stop_token stop) {
  auto& a = ambient();
  while (clock().sleepFor(3s, stop)) {
    ConfigRef c = C();
    SnapshotPtr world = currentWorld();
    if (!world || !c->GameMaster || gameState() != "playing" || speech::speechBusy() || playerTurnsRunning() > 0)
      continue;
    const Player& player = world->PlayerState;
    if (player.Conv || player.Combat || player.Wanted > 0) continue;
    const SteadyTime now = clock().steadyNow();
    // staffApproach stands last because it has effects: it may queue a turn and note times, so it
    // must run only once the other conditions hold.
    if (c->StaffInitiative && passed(a.lastStaff, kStaffGap, now) && !player.Veh &&
        passed(lastPlayerLineAt(), kQuietBeforeStaff, now) && staffApproach(*world))
      continue;
    if (c->SelfTalk && passed(a.selfTalkAt, std::chrono::seconds(c->SelfTalkS), now)) selfTalk(*world);
  }
}

void runWeatherReactions(std::stop_token stop) {
  events::EventStream stream = events::subscribeEvents();
  auto& a = ambient();
  while (!stop.stop_requested()) {
    auto next = stream->popFor(std::chrono::hours(1), stop);
    if (!next) continue;
    const events::Event& event = **next;
    ConfigRef c = C();
    if (event.Type != "weather_change" || !c->WeatherReactions || !c->GameMaster || gameState() != "playing") continue;
    // A field that is missing or not a string reads as empty text, which weatherSeverity rates 0.
    auto text = [&](const char* key) {
      auto it = event.Data->find(key);
      return it != event.Data->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string from = text("from"), to = text("to");
    const int sf = weatherSeverity(from), st = weatherSeverity(to);
    // Weather that gets no worse and stays below rain is ignored about half the time. Fog to clear
    // (2 to 0) faces this roll; clear to rain (0 to 3) does not.
    if (st <= sf && st < 3 && randomUnit() > 0.5) continue;
    const SteadyTime now = clock().steadyNow();
    SnapshotPtr world = currentWorld();
    if (within(a.lastWeather, kWeatherGap, now) || !world) continue;
    const Player& player = world->PlayerState;
    const double radius = nearbyRadiusOf(*c);
    std::vector<const Ped*> candidates;
    for (const Ped& p : world->Peds)
      if (p.Human && !p.Dead && !p.Prot && !p.Combat && !p.Flee && toPlayer(p, player) <= radius)
        candidates.push_back(&p);
    // An unset interior and interior 0 both count as outdoors.
    auto outdoors = [](const Ped* p) { return !(p->Int && *p->Int > 0) && !p->Veh; };
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Ped* x, const Ped* y) {
      if (outdoors(x) != outdoors(y)) return outdoors(x);
      return toPlayer(*x, player) < toPlayer(*y, player);
    });
    // A storm or heavy rain (5 or 4) gets three speakers; rain, or any worsening such as clouds to
    // fog (1 to 2), gets two; the rest get one.
    const std::size_t speakers = st > 3 ? 3 : (st > 2 || st > sf) ? 2 : 1;
    a.lastWeather = now;
    // The first match wins: 2 to 3 reads as rain starting, 3 to 5 as getting worse, 5 to 3 as
    // clearing up, and equal severities as a plain change.
    const char* what = st >= 3 && sf <= 2 ? "just started raining"
                       : sf < st          ? "just got worse"
                       : st < sf          ? "just cleared up a bit"
                                          : "changed";
    // The remarks are spaced 0, 2 and 4 s apart. Addressee and text are settled now and copied
    // into the task, since p points into a snapshot this loop lets go of.
    for (std::size_t j = 0; j < std::min(speakers, candidates.size()); ++j) {
      const Ped& p = *candidates[j];
      const bool inside = p.Int && *p.Int > 0;
      const char* where = inside ? "inside, looking out" : p.Veh ? "in a vehicle" : "outside";
      std::string addressee = reactTarget(*world, "", p);
      // Someone within 5 m of the player speaks to the player about half the time, whatever
      // reactTarget chose.
      if (toPlayer(p, player) < 5 && randomUnit() < 0.5) addressee = "player";
      const bool sheltered = p.Veh || p.InPV || inside;
      std::string trigger =
          sheltered
              ? fmt::format("(Outside, the weather {}: from {} to {}. You're {}, so it doesn't touch you; you can "
                            "see it. Say something about it only if it matters to you, no complaining about "
                            "being hot or wet.)",
                            what, lowerAscii(from), lowerAscii(to), where)
              : fmt::format("(The weather {}: from {} to {}. You're {}. React to it out loud, like people do.)", what,
                            lowerAscii(from), lowerAscii(to), where);
      (void)afterDelay("weatherReaction", std::chrono::seconds(2 * j), [id = p.ID, addressee, trigger] {
        requestSpeak(kReaction, "", trigger, 1, answer(id, addressee, trigger));
      });
    }
  }
}

}  // namespace corvane::dialogue
