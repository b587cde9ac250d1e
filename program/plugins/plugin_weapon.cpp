/*
 * Keeps a person's weapon in three text fields on their record. weaponStart rolls the first value
 * of weapon.carried, weaponCheck asks the game and writes weapon.game and weapon.confirmed, and
 * weaponContext turns the three into at most one prompt line. The last two also keep the record's
 * Items in step with the fields, comparing names without regard to case. weaponPlugin defines the
 * fields and gives the hub the context hook and the two shares that weaponStart reads.
 */
#include "program/plugins/plugin_weapon.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/text.h"
#include "program/dialogue/awareness.h"
#include "program/events/trigger_meta.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcstore.h"
#include "program/base/log.h"

namespace corvane::plugins {
namespace {

// Gives "" for a value that isn't a text, so the null defaults of game and confirmed read like an
// empty field.
std::string textField(std::string_view key, std::string_view name) {
  auto [value, stored] = events::metaGet(key, name);
  return value.is_string() ? value.get<std::string>() : std::string();
}

// "a pistol" -> "pistol".
std::string itemName(std::string_view carried) {
  if (carried.starts_with("a ")) carried.remove_prefix(2);
  if (carried.starts_with("an ")) carried.remove_prefix(3);
  return std::string(carried);
}

bool sameItem(const std::string& a, const std::string& b) { return lowerAscii(a) == lowerAscii(b); }

// Keeps the first spelling: with "Pistol" in the list, adding "pistol" changes nothing, so
// repeated prompts and checks don't pile up copies.
void addItem(std::vector<std::string>& items, const std::string& name) {
  if (std::none_of(items.begin(), items.end(), [&](const std::string& i) { return sameItem(i, name); }))
    items.push_back(name);
}

// The game's list comes first, then a "no" from weaponCheck, then the weapon on record, which also
// covers a person not yet checked.
std::vector<std::string> weaponContext(const Plugin&, const std::string& personID) {
  const std::string carried = textField(personID, "weapon.carried");
  const std::string game = textField(personID, "weapon.game");
  const std::string confirmed = textField(personID, "weapon.confirmed");
  if (carried.empty() && game.empty()) return {};
  // The item is put back on every call unless the check said "no"; without that test the next
  // prompt would return what weaponCheck has just erased.
  if (!carried.empty() && confirmed != "no")
    npcs::withNPC(personID, [&](npcs::NPC& npc) { addItem(npc.Items, itemName(carried)); });
  constexpr std::string_view draw =
      "You know it's there: if a fight starts you can draw it (only when it really comes to that).";
  if (!game.empty()) return {fmt::format("You have on you: {}. {}", game, draw)};
  if (confirmed == "no") return {fmt::format("You usually carry {}, but you don't have it on you today.", carried)};
  return {fmt::format("You carry {} on you (concealed). {}", carried, draw)};
}

// The weapon table without fists and fishing rods.
std::vector<std::pair<std::uint32_t, std::string>> armedWeapons() {
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (const auto& [hash, name] : weaponNames()) {
    const std::string lower = lowerAscii(name);
    if (name.empty() || lower == "desarmado" || lower == "unarmed" ||
        lower.find("vara de pesca") != std::string::npos || lower.find("fishing") != std::string::npos)
      continue;
    out.emplace_back(hash, name);
  }
  return out;
}

}  // namespace

// Both rolls come from the person's key, so the same key, wealth and shares give the same weapon
// again. The first decides whether they carry at all, the second what.
std::string weaponStart(const npcs::NPC& npc) {
  if (npc.Police || dialogue::isAnimalModel(npc.ModelName)) return "";
  PluginPtr self = pluginByID("weapon");
  const double middleShare = self ? self->num("middle_share") : 70;
  const double lowShare = self ? self->num("low_share") : 20;
  // Runs from 0.0 to 99.9 in steps of 0.1, so a share of 0 arms nobody and 100 everyone who gets
  // this far. With a share of 70, a roll of 69.9 carries and 70.0 doesn't.
  const double carryRoll = static_cast<double>(npcs::seeded(npc.Key, "weapon") % 1000) / 10.0;
  const std::uint32_t kindRoll = npcs::seeded(npc.Key, "weapon-kind") % 100;
  const std::string band = npcs::wealthOf(npc, 0);
  const bool middle = band == "mid" || band == "high";
  if (carryRoll >= (middle ? middleShare : lowShare)) return "";
  // Rolls 0 to 64 give a pistol, 65 to 84 a revolver and 85 to 99 a pocketknife. The split below
  // is 55, 20 and 25 in a hundred.
  if (middle) return kindRoll < 65 ? "a pistol" : kindRoll < 85 ? "a revolver" : "a pocketknife";
  return kindRoll < 55 ? "a pocketknife" : kindRoll < 75 ? "a hunting knife" : "a cheap pistol";
}

// A good reply ends in one of three ways: weapons found replace weapon.game; none found against a
// weapon on record marks it "no" and takes the item away; none on either side is marked "yes".
void weaponCheck(const std::string& personID, std::stop_token stop) {
  if (!pluginEnabled("weapon")) return;
  if (!clock().sleepFor(std::chrono::seconds(2), stop)) return;
  events::metaEnsure(personID);
  // Taken after the wait, so it shows the record as it is by then. npc.ID goes into the game
  // command, while npc.Key addresses the fields and the record.
  const npcs::NPC npc = npcs::npcSnapshot(personID);
  if (npc.ID.empty()) return;
  const auto table = armedWeapons();
  std::vector<std::uint32_t> hashes;
  for (const auto& [hash, name] : table) hashes.push_back(hash);
  auto line = request([&](std::string_view req) { return cmd::hasWpn(req, npc.ID, hashes); }, kHasWpnTimeout, stop);
  if (!line) {
    writeSessionLog("weapon", npc.Name + ": game inventory not read (" + line.error().message + ")");
    return;
  }
  auto reply = parseReply<HasWpnReply>(*line);
  // An unusable reply must not pass for an empty inventory: that would mark the weapon on record
  // as missing and erase it from Items.
  if (!reply || !reply->OK) {
    writeSessionLog(
        "weapon",
        npc.Name + ": game inventory can't be read in this game build (HAS_PED_GOT_WEAPON missing): the record stands");
    return;
  }
  std::vector<std::string> names;
  for (std::uint64_t have : reply->Have)
    for (const auto& [hash, name] : table)
      if (hash == have) names.push_back(name);
  const std::string carried = textField(npc.Key, "weapon.carried");
  if (!names.empty()) {
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
    (void)events::metaSet(npc.Key, "weapon.game", Json(joined), true);
    (void)events::metaSet(npc.Key, "weapon.confirmed", Json("yes"), true);
    npcs::withNPC(npc.Key, [&](npcs::NPC& record) {
      for (const auto& n : names) addItem(record.Items, n);
    });
    publish("action", npc.Name,
            fmt::format("{}'s game inventory: {} (on record: {})", npc.Name, joined,
                        carried.empty() ? "nothing" : carried));
  } else if (!carried.empty()) {
    (void)events::metaSet(npc.Key, "weapon.game", Json(""), true);
    (void)events::metaSet(npc.Key, "weapon.confirmed", Json("no"), true);
    // The field has the article and Items doesn't: "a pistol" on record takes out "pistol" or
    // "Pistol", the first match only.
    const std::string item = itemName(carried);
    npcs::withNPC(npc.Key, [&](npcs::NPC& record) {
      auto it = std::find_if(record.Items.begin(), record.Items.end(),
                             [&](const std::string& i) { return sameItem(i, item); });
      if (it != record.Items.end()) record.Items.erase(it);
    });
    publish("action", npc.Name,
            fmt::format("{}: {} on record, but not in their game inventory (hand them a gun to arm them): they know "
                        "they don't have it on them",
                        npc.Name, carried));
  } else {
    (void)events::metaSet(npc.Key, "weapon.confirmed", Json("yes"), true);
  }
}

Plugin weaponPlugin() {
  auto define = [](std::string key, Json fallback, std::string description, bool first) {
    events::MetaDef def{.Plugin = "weapon",
                        .Key = std::move(key),
                        .Type = "text",
                        .Default = std::move(fallback),
                        .ClearOnLeave = true,
                        .Description = std::move(description),
                        .Init = {}};
    // Only "carried" gets a rolled first value; the other two keep their null default until
    // weaponCheck writes them.
    if (first) def.Init = [](const npcs::NPC& npc) { return Json(weaponStart(npc)); };
    (void)events::metaDefine(std::move(def));
  };
  define("carried", "",
         "What they carry on them (\"a pistol\", \"a revolver\", \"a pocketknife\"); empty means nothing.", true);
  define("game", nullptr, "The weapons the game says they really have (read when they become a companion).", false);
  define("confirmed", nullptr,
         "yes: the weapon on record is in their game inventory; no: it isn't; empty: not checked.", false);

  Plugin p;
  p.ID = "weapon";
  p.Name = "Carried weapons";
  p.Inspired = "Corvane";
  p.Description =
      "Each person's weapon is on their record: most middle-class and wealthier people carry a pistol or a revolver "
      "(sometimes a knife), fewer of the poorer ones do. It's in their inventory and they know they have it if a fight "
      "starts. When someone becomes your companion their game inventory is read (HAS_PED_GOT_WEAPON) and what the game "
      "says they carry wins; a gun you hand them goes into their game inventory for real.";
  p.Settings = {
      {.Key = "middle_share",
       .Label = "Middle class and up: share who carry (%)",
       .Type = "number",
       .Default = 70,
       .Min = 0,
       .Max = 100,
       .Step = 5},
      {.Key = "low_share",
       .Label = "Working class and poorer: share who carry (%)",
       .Type = "number",
       .Default = 20,
       .Min = 0,
       .Max = 100,
       .Step = 5},
  };
  p.Context = weaponContext;
  return p;
}

}  // namespace corvane::plugins
