/*
 * Follows a kidnapping played with the Kidnap & Ransom mod and tells the people involved what is
 * happening to them. Key presses arrive through a handler and run in the background, where grabKey
 * and backseatKey wait for the game to act, look at a newer snapshot and then record the step. The
 * tick compares that record with the world, finds the driver of an ambush and notices when a
 * captivity ends. Prompt context and status read copies of the same mutex-guarded state.
 */
#include "program/plugins/plugin_kidnap.h"

#include <fmt/format.h>

#include <cmath>
#include <mutex>
#include <optional>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/timestamp.h"
#include "program/dialogue/narration.h"
#include "program/events/bus.h"
#include "program/events/event.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/web/modapi/mod_bus.h"

namespace corvane::plugins {
namespace {

// Caps in bytes for the name and the joined arguments of a bus event, applied by clean.
constexpr std::size_t kBusNameMax = 64, kBusArgsMax = 300;

// An empty captive means nobody is held, and phase then has no meaning. The driver of a backseat
// ambush is kept apart and may be set without a captive, or be the same person as the captive.
struct KidnapState {
  std::string captive{};
  std::string phase{};  // "held", "car" or "ransom" while there is a captive
  // captiveSince stays fixed for one captive. phaseTime is also renewed on every tick that sees
  // them, so in practice it says when they were last seen.
  Time captiveSince{}, phaseTime{};
  bool doubleCrossTold = false;
  // Set by backseatKey; the tick then looks for the driver until one is found, the player is no
  // longer a passenger or the time runs out.
  bool ambushArmed = false;
  Time ambushStart{};
  std::string driver{};
};
struct Kidnap {
  std::mutex mutex;  // guards state; held only to read or write it
  KidnapState state;
};
Kidnap& kidnap() { return part<Kidnap>(); }

// Hands out a copy, so callers can narrate and search without the lock. The state may change
// meanwhile, which is why writers that depend on it look again under the lock.
KidnapState readState() {
  std::lock_guard lock(kidnap().mutex);
  return kidnap().state;
}

bool kidnapOn() { return pluginEnabled("kidnap") && web::viperModInstalled(kKidnapMod); }

// Moves a captive into a phase. The start time and the double-cross flag are reset only when the
// person changes, so going from "held" to "car" keeps the captivity's true age.
void kidnapSet(const std::string& id, const std::string& phase) {
  std::lock_guard lock(kidnap().mutex);
  KidnapState& s = kidnap().state;
  if (id != s.captive) {
    s.doubleCrossTold = false;
    s.captiveSince = timeNow();
  }
  s.captive = id;
  s.phase = phase;
  s.phaseTime = timeNow();
}

// Ends the captivity but leaves the ambush fields alone. If the captive was also the driver, the
// two no longer match, and the tick clears the driver once the player is out of the vehicle.
void kidnapClear() {
  std::lock_guard lock(kidnap().mutex);
  KidnapState& s = kidnap().state;
  s.captive.clear();
  s.phase.clear();
  s.doubleCrossTold = false;
}

// Records a step as an event and a log line in every case. The direct narration comes on top, if
// the setting is on and there is someone to tell.
void kidnapNarrate(const std::string& target, const std::string& raw) {
  const std::string text = playerGendered(raw);
  events::emitEvent({.Type = "kidnap",
                     .Data = {{"step", text}},
                     .Originator = "player",
                     .Target = target,
                     .Text = text,
                     .Importance = 4,
                     .TTL = std::chrono::seconds(1200),
                     .ShortLived = true,
                     .Source = "plugin:kidnap"});
  writeSessionLog("kidnap", text);
  PluginPtr self = pluginByID("kidnap");
  if (self && self->on("narrate") && !target.empty()) dialogue::directNarration(text, "player", target, 1, "");
}

// The format is known only at run time, so nothing checks it when compiling. It must hold no more
// than one {}, for the player's name; a second would throw.
std::string withPlayer(std::string_view format) { return fmt::format(fmt::runtime(format), npcs::playerName()); }

// Includes height, so someone on the floor above is not treated as close.
double distance(const Ped& p, const Player& player) {
  return std::hypot(p.X - player.X, p.Y - player.Y, p.Z - player.Z);
}

// The result points into the snapshot, so the caller must keep its SnapshotPtr as long as it uses
// the person.
const Ped* find(const Snapshot& world, std::string_view id) {
  for (const Ped& p : world.Peds)
    if (p.ID == id) return &p;
  return nullptr;
}

// Only the first part of the parsed chord is used.
std::int64_t keyOf(const Plugin& plugin, const char* setting) { return web::parseKeyChord(plugin.str(setting)).first; }

// Sentence parts that kidnapContext puts after "he" or "and". They are written for a male player
// and adapted later by playerGendered; an unknown phase gives an empty text.
std::string phasePhrase(const std::string& phase) {
  if (phase == "held") return "is holding them at gunpoint, right in front of him";
  if (phase == "car") return "has them in the back of a car";
  if (phase == "ransom") return "is driving them to a ransom drop-off: their family is paying to get them back";
  return "";
}

// One key serves for several steps, so its meaning depends on the state: it takes a backseat
// driver captive, grabs someone on foot, confirms the car or starts the ransom. In the "ransom"
// phase it does nothing.
void grabKey(std::stop_token stop) {
  SnapshotPtr world = currentWorld();
  if (!world) return;
  const KidnapState s = readState();
  const Player& player = world->PlayerState;
  if (s.captive.empty()) {
    // An ambush driver becomes the captive directly in phase "car", since both already sit in the
    // vehicle.
    if (player.Veh && !s.driver.empty()) {
      kidnapSet(s.driver, "car");
      kidnapNarrate(s.driver,
                    withPlayer("At the end of the drive, {}, still in your back seat with the gun on you, takes "
                               "you hostage: you're his captive now and you're not getting out of this car."));
      return;
    }
    // A grab needs a player who is on foot and armed.
    if (player.Veh || !player.Armed) return;
    const Ped* candidate = nullptr;
    // Serves as range limit and best distance so far: a person at 2.9 is ignored, one at 2.5 is
    // taken, and one at 1.8 then replaces them.
    double best = 2.7;
    for (const Ped& p : world->Peds) {
      if (!p.Human || p.Dead || p.Veh || p.Follower || p.ID == player.ID) continue;
      const double d = distance(p, player);
      if (d < best) {
        best = d;
        candidate = &p;
      }
    }
    if (!candidate) return;
    const std::string id = candidate->ID;
    // Gives the game time to play the grab; only the newer snapshot shows whether it worked. If
    // the wait is cut short, nothing is recorded.
    if (!clock().sleepFor(std::chrono::milliseconds(1300), stop)) return;
    SnapshotPtr later = currentWorld();
    const Ped* now = later ? find(*later, id) : nullptr;
    if (!now || now->Dead) return;
    // Checked before the distance, so a victim who fights back is told of the attempt even when
    // they have moved away.
    if (now->Combat && now->Tgt == "player") {
      kidnapNarrate(id, withPlayer("{} tried to grab you at gunpoint, but you fought back."));
      return;
    }
    // Stricter than the 2.7 of the search: someone really held stays close, while one who merely
    // stood nearby may have walked on.
    if (distance(*now, later->PlayerState) > 1.9) return;
    // The state is set before the narration, so a prompt built for the reaction already finds the
    // captive.
    kidnapSet(id, "held");
    kidnapNarrate(id,
                  withPlayer("{} grabs you from behind at gunpoint and holds you tight in front of him, gun on you: "
                             "you're his captive. You can't get away."));
    return;
  }
  if (s.phase == "held") {
    // Getting someone into a car takes longer than a grab, so the wait is too.
    if (!clock().sleepFor(std::chrono::seconds(3), stop)) return;
    SnapshotPtr later = currentWorld();
    const Ped* now = later ? find(*later, s.captive) : nullptr;
    // If the captive isn't in a vehicle yet, the phase stays "held" and the key can be pressed
    // again.
    if (!now || !(now->Veh || now->InPV)) return;
    kidnapSet(s.captive, "car");
    kidnapNarrate(s.captive, withPlayer("{} shoves you into the back of a car at gunpoint. You're sitting there, his "
                                        "captive, with nowhere to go."));
  } else if (s.phase == "car") {
    // The call has no visible effect to look for in a snapshot, so the phase changes at once.
    kidnapSet(s.captive, "ransom");
    kidnapNarrate(s.captive, withPlayer("{} calls your family and demands a ransom for you. They've named a drop-off "
                                        "point and he's taking you there: you're being traded for money."));
  }
}

// Arms an ambush if the player was on foot at the key press and sits in a vehicle, but not as its
// driver, 2.5 seconds later.
void backseatKey(std::stop_token stop) {
  SnapshotPtr world = currentWorld();
  if (!world || world->PlayerState.Veh) return;
  if (!clock().sleepFor(std::chrono::milliseconds(2500), stop)) return;
  SnapshotPtr later = currentWorld();
  if (!later || !later->PlayerState.Veh || later->PlayerState.Drv) return;
  {
    std::lock_guard lock(kidnap().mutex);
    kidnap().state.ambushArmed = true;
    kidnap().state.ambushStart = timeNow();
    // A driver left from an earlier ambush would keep the tick from looking for the new one.
    kidnap().state.driver.clear();
  }
  writeSessionLog("kidnap", "backseat ambush: the player hides in the back seat");
}

void kidnapTick(const Plugin&) {
  // Comes before the checks below, so the watched keys are refreshed even while the mod isn't
  // installed.
  web::refreshModKeys();
  if (!web::viperModInstalled(kKidnapMod)) return;
  SnapshotPtr world = currentWorld();
  if (!world) return;
  const KidnapState s = readState();
  const Player& player = world->PlayerState;
  const Time now = timeNow();
  // Applies only until a driver is known; after that the ambush is no longer bound to the time
  // limit.
  if (s.ambushArmed && s.driver.empty()) {
    const bool passenger = player.Veh && !player.Drv;
    // Leaving the seat, or 180 seconds without anyone getting in, calls the ambush off.
    if (!passenger || now.at() - s.ambushStart.at() > std::chrono::seconds(180)) {
      std::lock_guard lock(kidnap().mutex);
      kidnap().state.ambushArmed = false;
    } else {
      for (const Ped& p : world->Peds) {
        // Looks for a living person in the player's vehicle other than the player. The first match
        // is taken as the driver.
        if (!p.InPV || !p.Veh || !p.Human || p.Dead || p.ID == player.ID) continue;
        {
          std::lock_guard lock(kidnap().mutex);
          // Stored in a block of its own, so the lock is free again before the narration. With the
          // driver set, the next tick skips this search and tells the story only once.
          kidnap().state.driver = p.ID;
        }
        kidnapNarrate(p.ID,
                      withPlayer("You got into your car and {} was hiding in your back seat. He's got a gun on you "
                                 "and tells you to drive where he says. You do what he says."));
        break;
      }
    }
  }
  // Uses the copy from the start of the tick, so a driver found just above is first considered
  // here on the next one.
  if (!s.driver.empty() && !player.Veh) {
    std::lock_guard lock(kidnap().mutex);
    // Compared again under the lock, because grabKey runs in the background and may have made the
    // driver a captive since the copy was read. In that case the rules for captives below decide.
    if (kidnap().state.driver != kidnap().state.captive) {
      kidnap().state.driver.clear();
      kidnap().state.ambushArmed = false;
    }
  }
  if (s.captive.empty()) return;
  const Ped* captive = find(*world, s.captive);
  if (!captive) {
    // A captive may be missing from a few snapshots. Last seen at 12:00:00, they are given up
    // without narration on the first tick after 12:00:25.
    if (now.at() - s.phaseTime.at() > std::chrono::seconds(25)) kidnapClear();
    return;
  }
  {
    std::lock_guard lock(kidnap().mutex);
    // Restarts the 25-second grace period whenever the captive is in the snapshot.
    kidnap().state.phaseTime = now;
  }
  const double d = distance(*captive, player);
  if (captive->Dead) {
    // The target is empty, so this becomes an event and a log line but no narration to the dead
    // person.
    kidnapNarrate("", fmt::format("{}'s captive, {}, is dead.", npcs::playerName(), npcs::npcName(s.captive)));
    kidnapClear();
  } else if (s.phase == "held" && d > 9 && !captive->Veh) {
    // More than 9 away and not in a vehicle. A captive who has just been put into a car is left in
    // phase "held" until the key confirms the move.
    kidnapNarrate(s.captive, withPlayer("{} let you go (or you got loose): you're free, away from him now."));
    kidnapClear();
  } else if ((s.phase == "car" || s.phase == "ransom") && !captive->InPV && d > 12) {
    // Being out of the car is not enough; they must also be more than 12 away, so a short stop
    // beside it doesn't end the captivity.
    kidnapNarrate(
        s.captive,
        withPlayer(s.phase == "ransom"
                       ? "The ransom exchange is done: you're out of {}'s car and free, handed back for the money."
                       : "You're out of {}'s car and away from him: free."));
    kidnapClear();
  } else if (s.phase == "ransom") {
    // Two or more living people fighting the player within 70 count as a double-cross. The flag
    // keeps the story from being told again on every tick of the shoot-out.
    int hostile = 0;
    for (const Ped& p : world->Peds)
      if (p.Combat && p.Tgt == "player" && !p.Dead && distance(p, player) < 70) ++hostile;
    if (hostile >= 2 && !s.doubleCrossTold) {
      {
        std::lock_guard lock(kidnap().mutex);
        kidnap().state.doubleCrossTold = true;
      }
      kidnapNarrate(s.captive, withPlayer("The ransom drop is a double-cross: armed men open fire on {}. Bullets are "
                                          "flying around you."));
    }
  }
}

// Adds what a person knows of the kidnapping to their prompt, by role: the captive, a witness or
// the driver at gunpoint. Others get nothing.
std::vector<std::string> kidnapContext(const Plugin&, const std::string& personID) {
  if (!web::viperModInstalled(kKidnapMod)) return {};
  const KidnapState s = readState();
  const std::string boss = npcs::playerName();
  std::vector<std::string> lines;
  if (!s.captive.empty() && personID == s.captive) {
    lines.push_back(fmt::format("[KIDNAPPED] {} has kidnapped you ({}) and {}. You're his captive: scared, desperate, "
                                "bargaining, begging or defiant, as fits you. You can't just walk away.",
                                boss, events::ago(s.captiveSince), phasePhrase(s.phase)));
  } else if (!s.captive.empty()) {
    if (SnapshotPtr world = currentWorld()) {
      const Ped* captive = find(*world, s.captive);
      const Ped* person = find(*world, personID);
      // A witness must be within 30 of the captive, measured flat. Both have to be in the
      // snapshot, or the line is left out.
      if (captive && person && std::hypot(captive->X - person->X, captive->Y - person->Y) < 30)
        lines.push_back(
            fmt::format("You can see {} kidnapping {}: he {}.", boss, npcs::npcName(s.captive), phasePhrase(s.phase)));
    }
  }
  // Once the driver is the captive, the line for captives replaces this one.
  if (!s.driver.empty() && personID == s.driver && s.driver != s.captive)
    lines.push_back(
        fmt::format("[HELD UP] {} is in your back seat with a gun on you, making you drive him where he wants.", boss));
  // The lines are written with "he" and "him", so they are adapted in one place after they are put
  // together.
  for (auto& line : lines) line = playerGendered(line);
  return lines;
}

// The names appear only while there is a captive or a driver, and the phase is blank without a
// captive.
Json kidnapStatus(const Plugin&) {
  const KidnapState s = readState();
  Json out{{"mod_installed", web::viperModInstalled(kKidnapMod)},
           {"mod_running", web::viperModRunning(kKidnapMod)},
           {"phase", s.captive.empty() ? std::string() : s.phase}};
  if (!s.captive.empty()) out["captive"] = npcs::npcName(s.captive);
  if (!s.driver.empty()) out["backseat_driver"] = npcs::npcName(s.driver);
  return out;
}

// Outside text on its way into events, narration and prompts: control characters go, length is capped.
std::string clean(std::string_view text, std::size_t max) {
  std::string out;
  // The cap counts bytes kept, not bytes read: with max 5, "ab", a line break and "cdef" give
  // "abcde". Unsigned bytes let UTF-8 text through.
  for (unsigned char c : text) {
    if (out.size() >= max) break;
    if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
  }
  return out;
}

// Writes a bus value as plain text: strings lose their quotes, null becomes "<nil>", 5.0 becomes
// "5" and 2.5 stays "2.5". Other kinds are written as JSON.
std::string plain(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "<nil>";
  if (v.is_number()) {
    const double d = v.get<double>();
    // The limit keeps the cast to an integer in range; larger numbers and those that aren't finite
    // are formatted as they are.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
      return fmt::format("{}", static_cast<long long>(d));
    return fmt::format("{}", d);
  }
  return v.dump();
}

}  // namespace

// Adapts text written for a male player to a female one; for a male player or without a snapshot
// it returns the text unchanged.
std::string playerGendered(std::string_view text) {
  SnapshotPtr world = currentWorld();
  if (!world || world->PlayerState.Male) return std::string(text);
  static constexpr std::pair<std::string_view, std::string_view> kPairs[] = {
      {" he ", " she "},  {"He's", "She's"},  {" him ", " her "}, {" him.", " her."}, {" him,", " her,"},
      {" him:", " her:"}, {" his ", " her "}, {"He ", "She "},    {" he's", " she's"}};
  std::string out;
  // Some replacements are one byte longer, such as " he " to " she ", so a little room is added up
  // front.
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [from, to] : kPairs) {
      // At each position the first matching pair wins and is skipped whole: "gun on him, and he
      // runs" becomes "gun on her, and she runs".
      if (text.substr(i).starts_with(from)) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// Entry point for a watched key, run in the background. A code of 0 is refused, so a setting that
// parses to 0 can't match; if both settings name the same key, the grab wins.
void kidnapKey(std::int64_t vk, std::stop_token stop) {
  PluginPtr self = pluginByID("kidnap");
  if (!self || !kidnapOn() || vk == 0) return;
  const std::int64_t grab = keyOf(*self, "key_grab"), backseat = keyOf(*self, "key_backseat");
  if (!currentWorld()) return;
  if (vk == grab) grabKey(stop);
  else if (vk == backseat) backseatKey(stop);
}

// Turns a message from the mod into one line: name "step" with arguments "car" and 3 ends in "step
// [car 3]". The arguments are joined first and then capped together. Without a captive it is still
// recorded as an event.
void kidnapBusEvent(const std::string& name, const std::vector<Json>& args) {
  std::string list;
  for (const Json& a : args) list += (list.empty() ? "" : " ") + plain(a);
  const std::string text = fmt::format("Kidnap & Ransom: {} [{}]", clean(name, kBusNameMax), clean(list, kBusArgsMax));
  kidnapNarrate(readState().captive, text);
}

Plugin kidnapPlugin() {
  // The keys are read from the settings on each call, so a changed binding needs no new
  // registration. While the plug-in is off or the mod isn't installed, it asks for none.
  web::registerModKeys("kidnap", []() -> std::vector<std::int64_t> {
    PluginPtr self = pluginByID("kidnap");
    if (!self || !kidnapOn()) return {};
    return {keyOf(*self, "key_grab"), keyOf(*self, "key_backseat")};
  });
  // The key functions sleep for up to 3 seconds, so they run in the background and don't hold up
  // the caller.
  web::addModKeyHandler(
      [](std::int64_t vk) { runInBackground("kidnapKey", [vk](std::stop_token stop) { kidnapKey(vk, stop); }); });
  web::onViperBusEvents(std::string(kKidnapMod), kidnapBusEvent);

  Plugin p;
  p.ID = "kidnap";
  p.Name = "Kidnap & Ransom (VIper mod)";
  p.Inspired = "the Kidnap & Ransom mod for the VIper mod bus";
  p.Description =
      "Support for the Kidnap & Ransom mod: works only when that mod is installed and running. When you grab someone at "
      "gunpoint, shove them in a car, call in the ransom, hit the drop-off or spring a backseat ambush, the captive (and "
      "the driver in a backseat ambush) is told what's happening to them and reacts in character; people nearby know "
      "it's a kidnapping.";
  p.Settings = {
      {.Key = "key_grab",
       .Label = "The mod's Grab / Shove / Ransom key",
       .Help = "Same as in the mod's key bindings (default 5).",
       .Type = "text",
       .Default = "5"},
      {.Key = "key_backseat",
       .Label = "The mod's Backseat Ambush key",
       .Help = "Same as in the mod's key bindings (default 6).",
       .Type = "text",
       .Default = "6"},
      {.Key = "narrate", .Label = "Narrate each step to the captive", .Type = "bool", .Default = true},
  };
  // The hub drives the rest through these hooks; key presses and bus events come in through the
  // registrations above.
  p.Tick = kidnapTick;
  p.Context = kidnapContext;
  p.Status = kidnapStatus;
  return p;
}

}  // namespace corvane::plugins
