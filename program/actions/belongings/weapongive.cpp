/*
 * Hands people real guns in the game, checks that they arrived, and arms a person again when they
 * come back under a new entity id. giveRealWeapon and rearmGiven note each give as waiting and
 * then send it; the game's answer reaches onGiveWpn, which on success starts confirmGiven to look
 * into the person's inventory. Confirmed guns of persistent people, followers and guards go into a
 * ledger, kept in memory and in one file per save chain. The ledger and the waiting gives have a
 * mutex each.
 */
#include "program/actions/belongings/weapongive.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/actions/act.h"
#include "program/actions/builtins.h"
#include "program/actions/ui_port.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/chains/chains.h"
#include "program/events/trigger_meta.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/link/ui_port.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;

constexpr auto kConfirmAfter = 6s;
// With the 5 s below, passes at 0, 4 and 8 s mean that a person first seen at 0 is armed again at
// 8 s.
constexpr auto kRearmGap = 4s;
constexpr auto kSeenBeforeRearm = 5s;
// Answers that never came and entities not seen again: dropped, so neither map grows without end.
constexpr auto kWaitingLife = 2min;
constexpr auto kSightingLife = 2min;

// The guns are kept under the record key, because the entity id can change; lastArmed tells a
// returning person from one already armed. Code that saves must call ensureLoaded first under the
// same lock, since saveLocked writes to folder.
struct Ledger {
  std::mutex mutex;  // guards every field below
  std::map<std::string, std::vector<std::uint32_t>> guns;
  std::optional<std::filesystem::path> folder;   // where guns was read from
  std::map<std::string, std::string> lastArmed;  // key -> entity id
  std::map<std::string, SteadyTime> firstSeen;   // key + "|" + entity id -> when
  std::optional<SteadyTime> lastRearm;
  Subscription rekeyed;
};

// announce is true for a gun the player has just handed over, so that the person remembers how it
// turned out. A re-arm sets it false, or an old gift would be remembered as a new one.
struct GiveWaiting {
  std::string key;
  SteadyTime handed;
  bool announce = false;
};

struct Waiting {
  std::mutex mutex;                          // guards gives
  std::map<std::string, GiveWaiting> gives;  // entity id + "|" + hash
};

Ledger& ledger() { return part<Ledger>(); }
Waiting& waiting() { return part<Waiting>(); }

std::string waitKey(const std::string& id, std::uint32_t hash) { return id + "|" + std::to_string(hash); }

// Under the ledger mutex: the ledger of the current save chain.
void ensureLoaded(Ledger& l) {
  const std::filesystem::path folder = chainDir();
  // When the save chain moves to another folder, that folder's guns replace those in memory. The
  // folder is set before the read, so a missing or unreadable file counts as an empty ledger and
  // isn't read again on every call.
  if (l.folder && *l.folder == folder) return;
  l.folder = folder;
  l.guns.clear();
  auto text = platform::readWholeFile(folder / "given_weapons.json");
  if (!text) return;
  Json parsed = Json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return;
  for (const auto& [key, value] : parsed.items()) {
    if (!value.is_array()) continue;
    std::vector<std::uint32_t> hashes;
    // Numbers outside 32 bits are skipped, because the cast would turn 4294967296 into 0. Repeats
    // are dropped so that no gun is sent twice.
    for (const auto& h : value)
      if (h.is_number_integer() && h.get<std::int64_t>() >= 0 && h.get<std::int64_t>() <= 0xFFFFFFFFll) {
        auto hash = static_cast<std::uint32_t>(h.get<std::int64_t>());
        if (std::find(hashes.begin(), hashes.end(), hash) == hashes.end()) hashes.push_back(hash);
      }
    if (!hashes.empty()) l.guns[key] = std::move(hashes);
  }
}

// Under the ledger mutex. Write errors leave the old file; the ledger in memory stays right.
void saveLocked(Ledger& l) {
  Json out = Json::object();
  for (const auto& [key, hashes] : l.guns) {
    Json list = Json::array();
    for (auto h : hashes) list.push_back(static_cast<std::uint64_t>(h));
    out[key] = std::move(list);
  }
  std::error_code ec;
  std::filesystem::create_directories(*l.folder, ec);
  (void)platform::writeFileAtomic(*l.folder / "given_weapons.json", out.dump(2));
}

std::string gunNameOf(std::uint32_t hash) {
  std::string name = gameWeaponName(hash);
  return name.empty() ? std::string("the gun") : name;
}

// Unanswered gives are dropped only here, when the next one is noted. Giving the same gun to the
// same entity again replaces the earlier entry, with its time and announce.
void giveWait(const std::string& id, std::uint32_t hash, const std::string& key, bool announce) {
  auto& w = waiting();
  std::lock_guard lock(w.mutex);
  const SteadyTime now = clock().steadyNow();
  std::erase_if(w.gives, [&](const auto& entry) { return now - entry.second.handed >= kWaitingLife; });
  w.gives[waitKey(id, hash)] = {key, now, announce};
}

void sendGive(const std::string& id, std::uint32_t hash) {
  sendCmd(cmd::act(ActVerb::GiveWpn, id, kPlayerId, std::to_string(hash)));
}

std::string keptTucked(const std::string& gun) {
  return "You took " + gun + " from " + npcs::playerName() +
         " and keep it tucked away; you can't actually draw or fire it.";
}

// The game's OK isn't taken as proof: the inventory decides. If it can't be read, the outcome is
// unknown, so nothing is stored and only the log is told.
void confirmGiven(const std::string& id, std::uint32_t hash, std::string key, SteadyTime handed, bool announce,
                  std::stop_token stop) {
  // Counted from when the give was sent: an answer after 2 s leaves 4 s to wait, and one after 6 s
  // leaves none. A false from sleepFor means the wait was cut short, and nothing is recorded.
  const Duration left = handed + kConfirmAfter - clock().steadyNow();
  if (left > Duration::zero() && !clock().sleepFor(left, stop)) return;
  const std::string gun = gunNameOf(hash);
  const std::string name = portOf<UiPort>()->shortName(id);
  auto line = request([&](std::string_view req) { return cmd::hasWpn(req, id, {hash}); }, kHasWpnTimeout, stop);
  auto reply = line ? parseReply<HasWpnReply>(*line) : Result<HasWpnReply>(std::unexpected(line.error()));
  if (!reply || !reply->OK) {
    logf("givewpn: {}'s inventory couldn't be read to confirm the {}", name, gun);
    return;
  }
  const bool arrived = std::any_of(reply->Have.begin(), reply->Have.end(),
                                   [&](std::uint64_t h) { return static_cast<std::uint32_t>(h) == hash; });
  // There may have been no record when the gun was sent, so the key is looked up once more. If it
  // is still empty, the steps that store something for the person are skipped.
  if (key.empty()) key = npcs::npcSnapshot(id).Key;
  if (!arrived) {
    logf("givewpn: the game says {} doesn't have the {} after all", name, gun);
    publish("item", name, name + " doesn't have the " + gun + " in the game after all: Corvane's ledger only");
    if (announce && !key.empty()) npcs::addMemory(key, keptTucked(gun));
    return;
  }
  if (!key.empty()) {
    const npcs::NPC person = npcs::npcSnapshot(key);
    // Only these people are armed again on their return; for others the gun is noted on the record
    // but not in the ledger.
    if (person.Persistent || person.Following || person.Guard) rememberGiven(key, hash);
    npcs::withNPC(key, [&](npcs::NPC& n) {
      // After a hand-over weaponHanded has already put the gun on the list, so it is added only if
      // no item has that name in any letter case.
      const std::string lower = lowerAscii(gun);
      if (std::none_of(n.Items.begin(), n.Items.end(), [&](const std::string& i) { return lowerAscii(i) == lower; }))
        n.Items.push_back(gun);
    });
    auto [current, stored] = events::metaGet(key, "weapon.game");
    std::string text = current.is_string() ? current.get<std::string>() : std::string();
    // hasGameWeapon reads this text. "Pistol" followed by "Knife" becomes "Pistol, Knife", and a
    // name already in it isn't added, so repeated re-arms don't make it grow.
    if (lowerAscii(text).find(lowerAscii(gun)) == std::string::npos) {
      text = text.empty() ? gun : text + ", " + gun;
      (void)events::metaSet(key, "weapon.game", text, true);
    }
    (void)events::metaSet(key, "weapon.confirmed", "yes", true);
    if (announce)
      npcs::addMemory(key, npcs::playerName() + " gave you their " + gun +
                               ". It's really yours now: on you, loaded, you can draw it and use it.");
  }
  sendCmd(cmd::act(ActVerb::WpnAmmo, id, kPlayerId, std::to_string(hash)));
  if (!key.empty()) {
    auto& l = ledger();
    std::lock_guard lock(l.mutex);
    // Marks this entity as armed, or rearmGiven would take a person who never left for one who has
    // come back.
    l.lastArmed[key] = id;
  }
  logf("givewpn: {} has the {} (confirmed)", name, gun);
  if (announce) portOf<link::UiPort>()->uiNote("people", "Corvane", name + " has your " + gun + " now");
}

}  // namespace

// The path follows the current save chain, so ask for it again rather than keep it.
std::filesystem::path givenFile() { return chainDir() / "given_weapons.json"; }

// The file is written only when the gun is new for this person. An empty key is refused, as it
// would gather the guns of different people in one entry.
void rememberGiven(const std::string& key, std::uint32_t hash) {
  if (key.empty()) return;
  auto& l = ledger();
  std::lock_guard lock(l.mutex);
  ensureLoaded(l);
  auto& hashes = l.guns[key];
  if (std::find(hashes.begin(), hashes.end(), hash) != hashes.end()) return;
  hashes.push_back(hash);
  saveLocked(l);
}

void forgetGiven(const std::string& key, std::uint32_t hash) {
  auto& l = ledger();
  std::lock_guard lock(l.mutex);
  ensureLoaded(l);
  auto it = l.guns.find(key);
  if (it == l.guns.end()) return;
  auto at = std::find(it->second.begin(), it->second.end(), hash);
  if (at == it->second.end()) return;
  it->second.erase(at);
  // A key in guns must have at least one gun: an empty list is removed here and never loaded, and
  // rearmGiven relies on it when it stops early on an empty map.
  if (it->second.empty()) l.guns.erase(it);
  saveLocked(l);
}

void forgetGivenAll(const std::string& key) {
  auto& l = ledger();
  std::lock_guard lock(l.mutex);
  ensureLoaded(l);
  l.lastArmed.erase(key);
  if (l.guns.erase(key) == 0) return;
  saveLocked(l);
}

std::vector<std::uint32_t> givenTo(const std::string& key) {
  auto& l = ledger();
  std::lock_guard lock(l.mutex);
  ensureLoaded(l);
  auto it = l.guns.find(key);
  return it == l.guns.end() ? std::vector<std::uint32_t>{} : it->second;
}

// The ledger leaves out people who are neither persistent, following nor guarding, so the
// weapon.game text that confirmGiven writes is checked as well.
bool hasGameWeapon(const npcs::NPC& npc) {
  if (!npc.Key.empty() && !givenTo(npc.Key).empty()) return true;
  const std::string& who = npc.Key.empty() ? npc.ID : npc.Key;
  if (who.empty()) return false;
  auto [value, stored] = events::metaGet(who, "weapon.game");
  return value.is_string() && !trimSpace(value.get<std::string>()).empty();
}

std::string gameWeaponName(std::uint32_t hash) {
  const auto& names = weaponNames();
  auto it = names.find(hash);
  return it == names.end() ? std::string() : it->second;
}

// A hash missing from the table has an empty name and so counts as a weapon.
bool isUnarmedHash(std::uint32_t hash) {
  if (hash == 0) return true;
  const std::string lower = lowerAscii(trimSpace(gameWeaponName(hash)));
  return lower == "unarmed" || lower == "desarmado";
}

// True means only that the game was asked; the outcome comes later through onGiveWpn. The give is
// noted before it is sent, or a quick answer could arrive first and find no entry.
bool giveRealWeapon(const std::string& id, std::uint32_t hash) {
  if (id.empty() || id == "player" || isUnarmedHash(hash) || !isConnected()) return false;
  giveWait(id, hash, npcs::npcSnapshot(id).Key, true);
  sendGive(id, hash);
  return true;
}

// Gives older than two minutes still count until the next giveWait drops them.
std::size_t waitingGives() {
  auto& w = waiting();
  std::lock_guard lock(w.mutex);
  return w.gives.size();
}

void onGiveWpn(const GiveWpnMsg& m) {
  const auto hash = static_cast<std::uint32_t>(m.Hash);
  std::optional<GiveWaiting> entry;
  {
    auto& w = waiting();
    std::lock_guard lock(w.mutex);
    if (auto it = w.gives.find(waitKey(m.ID, hash)); it != w.gives.end()) {
      entry = it->second;
      w.gives.erase(it);
    }
  }
  // An answer whose entry is gone, for example dropped for its age, is still handled, but without
  // a memory for the person, and the 6 s start now.
  if (!entry) entry = GiveWaiting{npcs::npcSnapshot(m.ID).Key, clock().steadyNow(), false};
  const std::string gun = gunNameOf(hash);
  if (m.OK) {
    // It waits for the game to settle the hand-over, then asks it: a job.
    (void)startJob("confirmGiven", [id = m.ID, hash, e = *entry](std::stop_token stop) {
      confirmGiven(id, hash, e.key, e.handed, e.announce, stop);
    });
    return;
  }
  const std::string name = portOf<UiPort>()->shortName(m.ID);
  logf("givewpn: {} not given {} ({}): Corvane's ledger only", name, gun, m.Why);
  publish("item", name,
          fmt::format("{} couldn't be given the {} in the game ({}): it's on Corvane's ledger only", name, gun, m.Why));
  if (entry->announce && !entry->key.empty()) npcs::addMemory(entry->key, keptTucked(gun));
}

void rearmGiven(const Snapshot* world) {
  if (!world) return;
  struct Job {
    std::string id, key;
    std::vector<std::uint32_t> hashes;
  };
  // Gathered under the ledger mutex and sent after it is released. Each job has its own copy of
  // the hashes, so the ledger may change in between.
  std::vector<Job> jobs;
  {
    auto& l = ledger();
    std::lock_guard lock(l.mutex);
    const SteadyTime now = clock().steadyNow();
    if (l.lastRearm && now - *l.lastRearm < kRearmGap) return;
    l.lastRearm = now;
    ensureLoaded(l);
    if (l.guns.empty()) return;
    std::erase_if(l.firstSeen, [&](const auto& entry) { return now - entry.second >= kSightingLife; });
    for (const Ped& p : world->Peds) {
      if (!p.Human || p.Dead) continue;
      const std::string key = npcs::npcKeyFor(p.ID);
      if (key.empty()) continue;
      auto guns = l.guns.find(key);
      if (guns == l.guns.end()) continue;
      // Only a different entity id under the same key counts as a return.
      if (auto last = l.lastArmed.find(key); last != l.lastArmed.end() && last->second == p.ID) continue;
      const std::string sighting = key + "|" + p.ID;
      auto seen = l.firstSeen.find(sighting);
      if (seen == l.firstSeen.end()) {
        l.firstSeen[sighting] = now;
      } else if (now - seen->second >= kSeenBeforeRearm) {
        // Marked before the game answers, so the next pass doesn't send the same guns while they
        // are on their way.
        l.lastArmed[key] = p.ID;
        l.firstSeen.erase(seen);
        jobs.push_back({p.ID, key, guns->second});
      }
    }
  }
  for (const Job& job : jobs) {
    for (std::uint32_t hash : job.hashes) {
      giveWait(job.id, hash, job.key, false);
      sendGive(job.id, hash);
    }
    logf("givewpn: {} is back: their given gun(s) again", npcs::npcName(job.key));
  }
}

// Without this, a person whose record key changes would leave their guns behind under the old key
// and not be armed again.
void followRekeys() {
  auto& l = ledger();
  l.rekeyed = npcs::persistPoints().rekeyed.connect([](const std::string& from, const std::string& to) {
    auto& led = ledger();
    std::lock_guard lock(led.mutex);
    ensureLoaded(led);
    auto it = led.guns.find(from);
    if (it == led.guns.end()) return;
    // Inserting into a std::map keeps iterators valid, so it still points at the old list. Lists
    // are merged without repeats: A, B moved into B, C gives B, C, A.
    auto& into = led.guns[to];
    for (auto h : it->second)
      if (std::find(into.begin(), into.end(), h) == into.end()) into.push_back(h);
    led.guns.erase(from);
    // The mark moves too, or rearmGiven would send the guns again to an entity that has them.
    if (auto last = led.lastArmed.find(from); last != led.lastArmed.end()) {
      led.lastArmed[to] = last->second;
      led.lastArmed.erase(from);
    }
    saveLocked(led);
  });
}

void addWeaponActions() {
  auto record = [](std::string description, std::string when, std::string effect, RunFn run) {
    return builtinRecord("Fear & fight", std::move(description), std::move(when), std::move(effect), std::move(run));
  };
  addBuiltin(BuiltinAction::FireWarningShots,
             record("Fire a few warning shots into the air to scare someone off or break something up (only with a "
                    "gun in your hands).",
                    "holding a gun, on foot", "shoots into the air above them for ~2 s",
                    [](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
                      act(ActVerb::ShootAir, "", "", person);
                      return person.Name + " fired warning shots into the air";
                    }));
  addBuiltin(BuiltinAction::DropYourGun,
             record("Drop the gun in your hands: you're surrendering, backing down, or were told to put it down at "
                    "gunpoint.",
                    "holding a gun", "drops the held gun on the ground",
                    [](const SnapshotPtr&, const npcs::NPC& person, const Params&) {
                      act(ActVerb::DropGun, "", "", person);
                      // Clears the person's whole ledger entry, or rearmGiven would hand them
                      // their guns again on their return.
                      forgetGivenAll(person.Key.empty() ? person.ID : person.Key);
                      return person.Name + " dropped their gun";
                    }));
}

}  // namespace corvane::actions
