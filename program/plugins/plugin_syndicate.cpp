/*
 * Follows the mod's store file and turns it into NPC names, prompt lines, events and key presses.
 * On each tick syndicateTick reads the store through syndicateRead, tells the news and then
 * matches people in the world to soldiers, so the matching works on the latest reading. The
 * context, status and action hooks don't read the file: they use the reading and the matches that
 * ticks have left in the shared state, under its mutex. The actions press the mod's keys and
 * change nothing in that state themselves.
 */
#include "program/plugins/plugin_syndicate.h"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/events/bus.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/web/modapi/mod_bus.h"

namespace corvane::plugins {
namespace {

// The crew picture and who in the world was recognised as whom. Held only for short work: never
// around the NPC store, an event or a key press.
struct SyndicateState {
  std::mutex mutex;  // guards store and crew
  SynStore store;
  std::map<std::string, std::int64_t> crew;  // entity id -> soldier ID, people of the current world only
};
SyndicateState& syndicate() { return part<SyndicateState>(); }

// Compares as an unsigned 32-bit number, the form kPlayerGroup is held in.
bool inPlayersGroup(const Ped& ped) { return static_cast<std::uint32_t>(ped.Grp) == kPlayerGroup; }

// Puts the same news in two places, the event bus and the session log. Crew news comes with an
// empty target, the result of a recruitment with the person's id. Emits an event, so call it
// without the state's mutex.
void tellNews(const std::string& news, const std::string& target, Duration ttl) {
  events::emitEvent({.Type = "syndicate",
                     .Data = {{"news", news}},
                     .Originator = "player",
                     .Target = target,
                     .Text = "Crime syndicate: " + news,
                     .Importance = 3,
                     .TTL = ttl,
                     .ShortLived = true,
                     .Source = "plugin:syndicate"});
  writeSessionLog("syndicate", news);
}

// Works in two halves: people are matched under the mutex, then the NPC records are written after
// it is released. The soldiers in met are copies, because another reading may replace the store's
// list between the two.
void recognise(const Snapshot& world) {
  std::vector<std::pair<std::string, SynSoldier>> met;
  {
    std::lock_guard lock(syndicate().mutex);
    auto& crew = syndicate().crew;
    std::set<std::string> present;
    for (const Ped& p : world.Peds) present.insert(p.ID);
    std::set<std::int64_t> taken;
    // Forgets people who left the world, which frees their soldiers to be matched again. The IDs
    // of those who stay go into taken, so that one soldier is never given to two people.
    for (auto it = crew.begin(); it != crew.end();) {
      if (!present.contains(it->first)) {
        it = crew.erase(it);
      } else {
        taken.insert(it->second);
        ++it;
      }
    }
    for (const Ped& p : world.Peds) {
      // People matched earlier are skipped here, so a match lasts as long as the person is in the
      // world, even after they die or leave the group.
      if (!p.Human || p.Dead || p.Follower || !inPlayersGroup(p) || p.ID == world.PlayerState.ID || crew.contains(p.ID))
        continue;
      const std::uint64_t model = synModel(p.MK);
      for (const SynSoldier& s : syndicate().store.Crew.Soldiers) {
        // Soldiers may share a model, so the store's order decides. If soldiers 4 and 7 have the
        // same model and two such people stand by, the first gets 4, and the second finds 4 taken
        // and gets 7. A status other than 0 (synNews reads 1 as jail and 2 as a job) rules a
        // soldier out.
        if (s.Model != model || taken.contains(s.ID) || s.Status != 0) continue;
        crew[p.ID] = s.ID;
        taken.insert(s.ID);
        met.emplace_back(p.ID, s);
        break;
      }
    }
  }
  const std::string boss = npcs::playerName();
  for (const auto& [id, s] : met) {
    npcs::getNPC(id);
    npcs::withNPC(id, [&](npcs::NPC& npc) {
      // Runs once for each new match, not on every tick, so a name changed later stays while the
      // person remains matched.
      if (npc.Name != s.Codename) npc.Name = npc.First = s.Codename;
      npc.Occupation = fmt::format("{} in {}'s crime syndicate (goes by {})", s.Elite ? "elite soldier" : "soldier",
                                   boss, s.Codename);
    });
    writeSessionLog("syndicate", fmt::format("crew member with you: {} ({})", s.Codename, id));
  }
}

// The store is read even when events are turned off, because recognise needs the fresh soldier
// list. Without the mod the tick stops early and leaves the old reading and matches in place,
// which is why the context and action hooks ask for the mod themselves.
void syndicateTick(const Plugin& plugin) {
  web::refreshModKeys();
  if (!web::viperModInstalled(kSyndicateMod)) return;
  const auto news = syndicateRead(plugin);
  const auto events = plugin.val("events");
  // The type is checked before get<bool>(), which would throw on another type; a missing or
  // non-boolean setting counts as off.
  if (!news.empty() && events && events->is_boolean() && events->get<bool>())
    for (const auto& text : news) tellNews(text, "", std::chrono::seconds(1800));
  if (auto world = currentWorld()) recognise(*world);
}

// Gives nothing for a person who isn't a recognised soldier. Otherwise there are two lines, one
// about the soldier and one about the crew, plus one each for running jobs and the Ops Log when
// those aren't empty.
std::vector<std::string> syndicateContext(const Plugin&, const std::string& personID) {
  if (!web::viperModInstalled(kSyndicateMod)) return {};
  auto soldier = synSoldierOf(personID);
  if (!soldier) return {};
  const std::string boss = npcs::playerName();
  // Locked only now because synSoldierOf takes the same mutex, and a std::mutex must not be locked
  // twice by one thread. The soldier it returned is a copy and stays valid whatever happens to the
  // store.
  std::lock_guard lock(syndicate().mutex);
  const SynReading& crew = syndicate().store.Crew;
  std::vector<std::string> lines;
  lines.push_back(fmt::format(
      "[CREW] You're {}, a soldier in {}'s crime syndicate (combat {}/10, stealth {}/10, driving {}/10, {} job(s) done, "
      "your cut {}%). {} is your boss: you're loyal, you follow and you fight for them.",
      soldier->Codename, boss, soldier->Combat, soldier->Stealth, soldier->Drive, soldier->Missions, soldier->Cut,
      boss));
  std::string second = fmt::format("The crew: {} soldier(s)", crew.Soldiers.size());
  if (!crew.Managers.empty()) {
    second += ", managers ";
    for (std::size_t i = 0; i < crew.Managers.size(); ++i) second += (i ? ", " : "") + crew.Managers[i];
  }
  second += fmt::format("; Rep {}; the boss's style is {}; ${} in the Syndicate Safe, ${} earned over {} job(s).",
                        crew.Rep, syndicateStyle(crew.Alignment), crew.Safe, crew.TotalEarned, crew.TotalOps);
  lines.push_back(std::move(second));
  if (!crew.Jobs.empty()) {
    std::string jobs = "Running right now: ";
    for (std::size_t i = 0; i < crew.Jobs.size(); ++i) jobs += (i ? "; " : "") + crew.Jobs[i];
    lines.push_back(jobs + ".");
  }
  if (!crew.OpsLog.empty()) {
    std::string log = "Latest in the crew chat (Ops Log): ";
    // Takes at most three entries from the front, in the store's order, which keeps the prompt
    // line short.
    for (std::size_t i = 0; i < crew.OpsLog.size() && i < 3; ++i) log += (i ? " / " : "") + crew.OpsLog[i];
    lines.push_back(std::move(log));
  }
  return lines;
}

// The counts come from the last successful reading. A refused file leaves that reading alone, so
// store_problem can be filled while soldiers, rep and safe still show older values.
Json syndicateStatus(const Plugin&) {
  const bool installed = web::viperModInstalled(kSyndicateMod);
  const bool running = web::viperModRunning(kSyndicateMod);
  std::lock_guard lock(syndicate().mutex);
  const SynStore& store = syndicate().store;
  return Json{{"mod_installed", installed},
              {"mod_running", running},
              {"store", store.Path},
              {"store_problem", store.Refused},
              {"soldiers", store.Crew.Soldiers.size()},
              {"rep", store.Crew.Rep},
              {"safe", store.Crew.Safe},
              {"crew_with_you", syndicate().crew.size()}};
}

// The run functions of the actions get no Plugin, so the record is looked up by its ID at the
// moment of the key press. An unknown plug-in gives an empty key.
std::string keySetting(const char* key) {
  PluginPtr self = pluginByID("syndicate");
  return self ? self->str(key) : std::string();
}

// Three seconds after the mod's recruiter ran: was it this person it took?
void recruitmentCheck(const std::string& id, const std::string& name, std::stop_token stop) {
  if (!clock().sleepFor(std::chrono::seconds(3), stop)) return;
  auto world = currentWorld();
  if (!world) return;
  bool joined = false;
  // Asks the relationship group rather than synSoldierOf, since the match is made by a later tick
  // and may not be there yet. Someone no longer in the world counts as not joined.
  for (const Ped& p : world->Peds)
    if (p.ID == id) joined = inPlayersGroup(p);
  const std::string news =
      joined ? name + " is in the crew now."
             : name + " agreed, but the syndicate's recruiter took someone else nearby (or nobody): " + name +
                   " isn't in the crew yet.";
  tellNews(news, id, Duration{});
}

// Asks for a running mod, not just an installed one, because the action is a key press that the
// mod has to catch.
bool crewAction(const Ped&, const npcs::NPC& npc, const Snapshot&) {
  return syndicateOn() && web::viperModRunning(kSyndicateMod) && synSoldierOf(npc.ID).has_value();
}

// Refuses people already recognised as soldiers, so nobody is offered this action and the crew
// actions at once.
bool recruitAction(const Ped& ped, const npcs::NPC& npc, const Snapshot& world) {
  if (!syndicateOn() || !web::viperModRunning(kSyndicateMod) || synSoldierOf(npc.ID)) return false;
  if (npc.Police || !ped.Human || ped.Dead) return false;
  const Player& p = world.PlayerState;
  // The distance counts height too. An offset of (4, 4, 4) is about 6.9 and passes; (6, 6, 0) is
  // about 8.5 and doesn't.
  return std::hypot(ped.X - p.X, ped.Y - p.Y, ped.Z - p.Z) < 8;
}

std::vector<actions::ActionDef> syndicateActions() {
  auto make = [](std::string name, std::string description, std::string effect, std::string when,
                 actions::EligibleFn eligible, actions::RunFn run) {
    actions::ActionDef a;
    a.Name = std::move(name);
    a.Category = "Crime syndicate";
    a.Description = std::move(description);
    a.Effect = std::move(effect);
    a.When = std::move(when);
    a.DefaultOn = true;
    a.eligible = std::move(eligible);
    a.run = std::move(run);
    return a;
  };
  std::vector<actions::ActionDef> out;
  out.push_back(make(
      "SyndicateCallBackup",
      "As one of the boss's crew: call in backup from the syndicate (up to 3 armed soldiers come and follow the boss). "
      "Use when the boss asks for backup or trouble's coming.",
      "the Crime Syndicate mod sends armed soldiers to the player", "you're in the player's crime syndicate",
      crewAction, [](const SnapshotPtr&, const npcs::NPC& npc, const actions::Params&) -> std::string {
        if (!web::pressModKey(keySetting("key_backup"), 300)) return "no backup key set";
        return npc.Name + " called the crew for backup";
      }));
  out.push_back(make(
      "SyndicateSendBackupHome",
      "As one of the boss's crew: send the backup soldiers home (all of them, yourself included). Use when the boss "
      "says to go home, stand down or that they're done.",
      "the Crime Syndicate mod sends the backup home", "you're in the player's crime syndicate", crewAction,
      [](const SnapshotPtr&, const npcs::NPC& npc, const actions::Params&) -> std::string {
        if (!web::pressModKey(keySetting("key_dismiss"), 300)) return "no send-home key set";
        return npc.Name + " and the backup head home";
      }));
  out.push_back(make(
      "JoinSyndicate",
      "Join the player's crime syndicate as a soldier: only when they ask you to join their crew (or you ask them) "
      "and you say yes.",
      "the Crime Syndicate mod recruits (its own pick among the people within 12 m; Corvane checks it was you)",
      "the player runs a crime syndicate, you're close and not a cop", recruitAction,
      [](const SnapshotPtr&, const npcs::NPC& npc, const actions::Params&) -> std::string {
        const std::string chord = keySetting("key_scan");
        // The mod recruits on the second press of its scan key. If the first press fails, the
        // second isn't tried.
        if (!web::pressModKey(chord, 200) || !web::pressModKey(chord, 900)) return "no recruit key set";
        // The check waits three seconds, so it runs in the background instead of holding up the
        // action. It takes copies of the id and name because the npc reference may be gone by
        // then. The text returned below comes before the outcome is known; recruitmentCheck tells
        // the real result.
        runInBackground("syndicateRecruit",
                        [id = npc.ID, name = npc.Name](std::stop_token stop) { recruitmentCheck(id, name, stop); });
        return npc.Name + " joins the crew";
      }));
  return out;
}

}  // namespace

bool syndicateOn() { return pluginEnabled("syndicate") && web::viperModInstalled(kSyndicateMod); }

// Goes from entity to soldier ID to the current reading, so the figures are those of the latest
// store, and a soldier dropped from it gives nothing even while the match remains. Locks the
// mutex: don't call it with the mutex held.
std::optional<SynSoldier> synSoldierOf(std::string_view entityID) {
  std::lock_guard lock(syndicate().mutex);
  auto it = syndicate().crew.find(std::string(entityID));
  if (it == syndicate().crew.end()) return std::nullopt;
  for (const SynSoldier& s : syndicate().store.Crew.Soldiers)
    if (s.ID == it->second) return s;
  return std::nullopt;
}

// The limits mirror each other: -60 is still ruthless and 60 already professional, -20 leans
// ruthless and 20 leans professional, while -19 to 19 is the middle.
std::string syndicateStyle(std::int64_t alignment) {
  if (alignment <= -60) return "ruthless";
  if (alignment <= -20) return "leaning ruthless";
  if (alignment < 20) return "somewhere between ruthless and professional";
  if (alignment < 60) return "leaning professional";
  return "professional";
}

namespace {

// Why the file is no store the plug-in reads: the setting may name anything, and a device, a pipe or a
// file of gigabytes would be read without end, holding the program's memory and its stop. Empty when
// it is a regular file of a store's size.
std::string notAStore(const std::string& path) {
  std::error_code ec;
  // Follows links, so a link to a regular file passes. The error_code forms report a failure as a
  // reason instead of throwing out of the tick.
  const auto status = std::filesystem::status(path, ec);
  if (ec) return ec.message();
  if (!std::filesystem::is_regular_file(status)) return "it is not a regular file";
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return ec.message();
  if (size > kSynStoreLimit)
    return fmt::format("it holds {} bytes, more than the {} a store can", size, kSynStoreLimit);
  return {};
}

// Logs once for each path and reason why a store is not read, and shows the reason in the status.
void refuseStore(const std::string& path, const std::string& why) {
  const std::string refused = path + ": " + why;
  {
    std::lock_guard lock(syndicate().mutex);
    // The same bad file is met again on each tick, so an unchanged reason ends here without a log
    // line. A successful read clears Refused, after which the same reason is logged again.
    if (syndicate().store.Refused == refused) return;
    syndicate().store.Refused = refused;
  }
  logf("syndicate: the store {} is not read: {}", logSafe(path, 200), why);
}

}  // namespace

// Each failure returns no news and leaves the last reading in place, so a file that is briefly
// unreadable doesn't look like a crew that has vanished.
std::vector<std::string> syndicateRead(const Plugin& plugin) {
  const auto setting = plugin.val("store_path");
  const std::string explicitPath = setting && setting->is_string() ? setting->get<std::string>() : std::string();
  const std::string path = web::viperModFile(explicitPath, kSyndicateMod, "store.txt");
  if (path.empty()) return {};
  if (std::string why = notAStore(path); !why.empty()) {
    refuseStore(path, why);
    return {};
  }
  std::error_code ec;
  // Taken before the file is read: if the mod writes in between, the remembered time is older than
  // the file's and the next tick reads it again.
  const auto modified = std::filesystem::last_write_time(path, ec);
  if (ec) return {};
  {
    std::lock_guard lock(syndicate().mutex);
    const SynStore& store = syndicate().store;
    if (store.Read && store.Path == path && store.Modified == modified) return {};
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  // At most one byte past the limit: a file that grew since it was sized is refused all the same.
  std::string text(kSynStoreLimit + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer ends the read with the fail and eof bits set, which is the
  // normal case, so only bad() counts as an error. For a file of 5000 bytes gcount() is 5000 and
  // the text shrinks to that.
  if (file.bad()) return {};
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kSynStoreLimit) {
    refuseStore(path, fmt::format("it holds more than the {} bytes a store can", kSynStoreLimit));
    return {};
  }
  SynReading reading = synParse(text);
  std::vector<std::string> news;
  std::lock_guard lock(syndicate().mutex);
  SynStore& store = syndicate().store;
  // The first reading has nothing to be compared with and gives no news; otherwise the whole crew
  // would be announced as new. This has to come before the move into store.Crew, which overwrites
  // the old side.
  if (store.Read) news = synNews(store.Crew, reading);
  store.Path = path;
  store.Modified = modified;
  store.Read = true;
  store.Refused.clear();
  store.Crew = std::move(reading);
  // Cuts from the end, where synNews puts losses, Ops Log entries and Rep. Of 11 items the last
  // three are dropped for good, as the next comparison starts from this reading.
  if (news.size() > 8) news.resize(8);
  return news;
}

Plugin syndicatePlugin() {
  Plugin p;
  // Must stay the same as the ID that syndicateOn and keySetting look up.
  p.ID = "syndicate";
  p.Name = "Crime Syndicate (VIper mod)";
  p.Inspired = "the Crime Syndicate mod for the VIper mod bus";
  p.Description =
      "Support for the Crime Syndicate mod: works only when that mod is installed and running. Your soldiers are known "
      "by their codenames and know the crew's Rep, money and jobs; the crew's news (recruits, losses, finished jobs, the "
      "Ops Log) becomes events; ask a crew member to call for backup or send the backup home, or recruit people, by "
      "talking to them.";
  // The keys are repeated as plain strings in keySetting's callers, syndicateTick and
  // syndicateRead, so a renamed key has to change there too.
  p.Settings = {
      {.Key = "key_scan",
       .Label = "The mod's Scan / Recruit key",
       .Help = "Same as in the mod's key bindings (default O; pressed twice recruits).",
       .Type = "text",
       .Default = "O"},
      {.Key = "key_backup", .Label = "The mod's Call Backup key", .Type = "text", .Default = "I"},
      {.Key = "key_dismiss", .Label = "The mod's Send Backup Home key", .Type = "text", .Default = "U"},
      {.Key = "store_path",
       .Label = "The mod's store.txt (only if Corvane can't find it)",
       .Help = "Normally <game folder>\\mods\\viper-crime-syndicate\\store.txt, found on its own.",
       .Type = "text",
       .Default = ""},
      {.Key = "events",
       .Label = "Crew news as events (recruits, losses, jobs, Ops Log)",
       .Type = "bool",
       .Default = true},
  };
  p.Actions = syndicateActions;
  p.Tick = syndicateTick;
  p.Context = syndicateContext;
  p.Status = syndicateStatus;
  return p;
}

}  // namespace corvane::plugins
