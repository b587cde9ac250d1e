/*
 * Keeps the program's own account of who holds which thing and how much money a person has.
 * Hand-overs end in transferItem, whether typed as /give or reported by the game; a reported one
 * must first match an entry that pendingWeapon left less than 10 seconds before. Payments change
 * Bucked on the record, send the game a money command, and are then published, logged and emitted
 * as an event. Starting items, pocket cash and drunkenness use rolls hashed from the key or id, so
 * a person's rolls come out the same again.
 */
#include "program/actions/belongings/items.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "program/actions/belongings/weapongive.h"
#include "program/actions/belongings/weaponnames.h"
#include "program/actions/ui_port.h"
#include "program/actions/words.h"
#include "program/base/clock.h"
#include "program/base/hash.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/events/ui_port.h"
#include "program/link/commands.h"
#include "program/link/messages.h"
#include "program/npcs/homes.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/sessionlog/doclog.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;

constexpr std::array<std::string_view, 30> kPool = {
    "phone",       "wallet",       "keys",         "sunglasses",       "pack of cigarettes", "lighter",
    "vape pen",    "chewing gum",  "earbuds",      "bottle of water",  "energy drink",       "lottery ticket",
    "bus pass",    "lip balm",     "pocket knife", "crumpled receipt", "club flyer",         "hand sanitizer",
    "protein bar", "loose change", "baseball cap", "gold chain",       "sunscreen",          "car keys",
    "rosary",      "bag of chips", "tablet",       "dog leash",        "parking ticket",     "coupon book"};
constexpr std::array<std::string_view, 3> kPoliceSet = {"police radio", "handcuffs", "badge"};

constexpr auto kHandoffLife = 10s;
// A map found above 4000 entries is emptied before the next insert. Nothing is lost, since bands
// and bases are worked out again to the same values.
constexpr std::size_t kCashEntries = 4000;

struct WeaponHandoff {
  std::string from, to, said;
  SteadyTime at;
};

// A base holds only for the band it was drawn from: pocketCash compares wealth and draws again
// when a new model or job changes the band.
struct CashEntry {
  std::string wealth;
  std::int64_t base = 0;
};

struct ItemsState {
  std::mutex handoffMutex;  // guards handoffs
  std::deque<WeaponHandoff> handoffs;

  std::mutex cashMutex;  // guards cash and bands
  std::unordered_map<std::string, CashEntry> cash;
  // The wealth band of a model and job: with no cash to weigh it depends on those two alone, and it
  // is asked for every person of every snapshot.
  std::unordered_map<std::string, std::string> bands;
};

ItemsState& state() { return part<ItemsState>(); }

// Both spellings must lead to PlayerItems in the configuration, not to a person's record.
bool isPlayer(std::string_view id) { return id == "player" || id == kPlayerId; }

// Uses the name given to pendingWeapon when the hash means unarmed or isn't in the table. The cast
// keeps the low 32 bits, so a hash that arrives signed as -1 becomes 4294967295.
std::string gunName(std::int64_t hash, const std::string& said) {
  const auto h = static_cast<std::uint32_t>(hash);
  if (isUnarmedHash(h)) return said;
  std::string name = gameWeaponName(h);
  return name.empty() ? said : name;
}

void toast(const std::string& text) {
  portOf<events::UiPort>()->gameUI(events::GameNotice{.Kind = "toast", .Title = "", .Text = text, .Seconds = 5});
}

void emitMoney(const std::string& originator, const std::string& target, std::int64_t amount,
               const std::string& sentence) {
  events::emitEvent({.Type = "money_sent",
                     .Data = Json{{"amount", amount}},
                     .Originator = originator,
                     .Target = target,
                     .Text = sentence,
                     .Importance = 3,
                     .ShortLived = true});
}

// "$50" and "50" read; "1,000", "fifty" and "" do not.
std::int64_t plainAmount(std::string_view word) {
  if (word.starts_with('$')) word.remove_prefix(1);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
  // from_chars stops at the first character it can't read, so the end check also refuses "50x"; a
  // number too big for 64 bits sets ec. A minus sign is read, so "-5" gives -5 and the caller must
  // refuse amounts below 1.
  if (ec != std::errc() || end != word.data() + word.size()) return 0;
  return n;
}

std::string bandOf(ItemsState& s, const std::string& model, const std::string& occupation) {
  // The separator keeps model "ab" with job "c" apart from model "a" with job "bc".
  const std::string memo = model + '\x1f' + occupation;
  {
    std::lock_guard lock(s.cashMutex);
    if (auto it = s.bands.find(memo); it != s.bands.end()) return it->second;
  }
  // Worked out with the mutex released. Two tasks may do this at once, but both store the same
  // band.
  npcs::NPC shape;
  shape.ModelName = model;
  shape.Occupation = occupation;
  std::string band = npcs::wealthOf(shape, 0);
  std::lock_guard lock(s.cashMutex);
  if (s.bands.size() > kCashEntries) s.bands.clear();
  s.bands[memo] = band;
  return band;
}

}  // namespace

std::vector<std::string> startingItems(const std::string& key, const npcs::NPC& npc) {
  std::vector<std::string> out;
  if (npc.Police) {
    for (auto item : kPoliceSet) out.emplace_back(item);
    return out;
  }
  const std::uint32_t s = npcs::seeded(key, "items");
  // The remainder is 0, 1 or 2, so the target is 3, 4 or 5 things. Repeats are skipped, and the
  // limit of 20 draws ends the loop even if they keep coming.
  const std::size_t target = 3 + s % 3;
  for (int j = 0; out.size() < target && j < 20; ++j) {
    std::string_view item = kPool[npcs::seeded(key, "item" + std::to_string(j)) % kPool.size()];
    if (std::find(out.begin(), out.end(), item) == out.end()) out.emplace_back(item);
  }
  return out;
}

// Matching goes both ways: "knife" finds "pocket knife", and "my old wallet" finds "wallet".
// Callers must refuse a blank name first, because an empty string is found in every item.
int hasItem(const std::vector<std::string>& items, std::string_view name) {
  const std::string want = lowerAscii(trimSpace(name));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string have = lowerAscii(items[i]);
    if (have == want || have.find(want) != std::string::npos || want.find(have) != std::string::npos)
      return static_cast<int>(i);
  }
  return -1;
}

// Takes first, then gives: takeFrom replaces item with the giver's spelling, and that copy is
// handed on. Asked for "wallet" from someone holding "Brown Wallet", the receiver gets "Brown
// Wallet". A giver who doesn't hold the thing loses nothing, and the receiver still gets it under
// the name as given.
std::string transferItem(const std::string& from, const std::string& to, std::string_view name) {
  const std::string given(trimSpace(name));
  if (given.empty()) return {};
  std::string item = given;
  auto takeFrom = [&](std::vector<std::string>& items) {
    int at = hasItem(items, given);
    if (at < 0) return;
    item = items[static_cast<std::size_t>(at)];
    items.erase(items.begin() + at);
  };
  if (isPlayer(from)) (void)updateConfig([&](Config& c) { takeFrom(c.PlayerItems); });
  else npcs::withNPC(from, [&](npcs::NPC& n) { takeFrom(n.Items); });
  if (isPlayer(to)) (void)updateConfig([&](Config& c) { c.PlayerItems.push_back(item); });
  else npcs::withNPC(to, [&](npcs::NPC& n) { n.Items.push_back(item); });

  const std::string sentence = fmt::format("{} gave {} to {}", npcs::npcName(from), item, npcs::npcName(to));
  publish("item", "", sentence, Json{{"from", from}, {"to", to}, {"item", item}});
  docDialogue("[item] " + sentence);
  events::emitEvent({.Type = "item_given",
                     .Data = Json{{"item", item}},
                     .Originator = from,
                     .Target = to,
                     .Text = sentence,
                     .Importance = 3,
                     .ShortLived = true});
  return sentence;
}

// Bucked is the running balance that pocketCash adds to a person's base, so it rises here and
// falls in npcBucksPlayer. The amount sent to the game has the same sign as that change.
std::string buck(const std::string& id, std::int64_t amount) {
  if (amount <= 0) return {};
  npcs::withNPC(id, [&](npcs::NPC& n) { n.Bucked += amount; });
  sendCmd(cmd::act(ActVerb::AddMoney, id, kPlayerId, std::to_string(amount)));
  const std::string player = npcs::playerName(), name = npcs::npcName(id);
  const std::string sentence = fmt::format("{} bucked {} ${}", player, name, amount);
  publish("money", "", sentence);
  docDialogue("[money] " + sentence);
  toast(fmt::format("You Bucked {} ${}.", name, commas(amount)));
  npcs::addMemory(id, fmt::format("{} sent you ${} on VedoVi", player, amount));
  emitMoney("player", id, amount, sentence);
  return sentence;
}

std::string npcBucksPlayer(const std::string& id, std::int64_t amount) {
  if (amount <= 0) return {};
  npcs::withNPC(id, [&](npcs::NPC& n) { n.Bucked -= amount; });
  sendCmd(cmd::act(ActVerb::AddMoney, id, kPlayerId, std::to_string(-amount)));
  const std::string player = npcs::playerName(), name = npcs::npcName(id);
  const std::string sentence = fmt::format("{} bucked {} ${}", name, player, amount);
  publish("money", "", sentence);
  docDialogue("[money] " + sentence);
  if (C()->GameNotices) portOf<UiPort>()->feedNotice(id, name, "Bucked You $" + commas(amount), "buck");
  else notify(fmt::format("VedoVi: {} sent you ${}", name, amount));
  emitMoney(id, "player", amount, sentence);
  return sentence;
}

Result<std::string> bucksPlayer(const std::string& key, std::int64_t amount) {
  if (amount <= 0) return fail("the amount must be above 0");
  const npcs::NPC npc = npcs::npcSnapshot(key);
  if (npc.Key.empty()) return fail("no such person");
  // A record without an entity id is addressed by its key instead.
  return npcBucksPlayer(npc.ID.empty() ? npc.Key : npc.ID, amount);
}

// The two empty results differ: no value leaves the line to be handled as something else, while an
// empty string means it was taken here and the person hears nothing, as for "/give" without an
// item or "/pay 1,000".
std::optional<std::string> parseCommand(const std::string& id, std::string_view text) {
  text = trimSpace(text);
  if (text.empty() || text.front() != '/') return std::nullopt;
  const std::vector<std::string_view> words = spaceWords(text);
  const std::string command = lowerAscii(words.front());
  const std::string player = npcs::playerName();
  if (command == "/give") {
    if (words.size() < 2) return std::string();
    std::string item;
    for (std::size_t i = 1; i < words.size(); ++i) item += (i > 1 ? " " : "") + std::string(words[i]);
    transferItem("player", id, item);
    npcs::addMemory(id, fmt::format("{} gave you their {}", player, item));
    toast(fmt::format("You gave {} your {}", npcs::npcName(id), item));
    return fmt::format("({} hands you their {}.)", player, item);
  }
  if (command == "/pay" || command == "/buck") {
    const std::int64_t amount = words.size() < 2 ? 0 : plainAmount(words[1]);
    if (amount <= 0) return std::string();
    buck(id, amount);
    return fmt::format("({} just sent you ${} on VedoVi.)", player, amount);
  }
  return std::nullopt;
}

std::string commas(std::int64_t n) {
  // The magnitude as unsigned, so that the lowest value keeps its digits.
  std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::string digits = std::to_string(magnitude), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, this one included, are a multiple of
    // three. For 1234567 that is index 1 (6 left) and index 4 (3 left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

bool isWeaponWord(std::string_view text) {
  // The word boundaries keep "ak" from matching inside "take" and "bat" inside "battery".
  static const Regex common(
      "(?i)\\b(gun|pistol|revolver|rifle|shotgun|smg|uzi|glock|piece|strap|heater|nine|9mm|ak|ar-?15|carbine|knife|"
      "machete|bat|weapon|firearm)\\b");
  if (common.find(text)) return true;
  const WeaponNames* game = gameWeaponNameRe();
  return game && game->find(text);
}

// Write the player as "player" here, since weaponHanded compares with that word. Old entries are
// dropped only on the next call of either function, so pendingWeapons may count some that have run
// out.
void pendingWeapon(const std::string& from, const std::string& to, const std::string& said) {
  auto& s = state();
  std::lock_guard lock(s.handoffMutex);
  const SteadyTime now = clock().steadyNow();
  // Entries this old can never match again.
  std::erase_if(s.handoffs, [&](const WeaponHandoff& h) { return now - h.at >= kHandoffLife; });
  s.handoffs.push_back({from, to, said, now});
}

std::size_t pendingWeapons() {
  auto& s = state();
  std::lock_guard lock(s.handoffMutex);
  return s.handoffs.size();
}

void weaponHanded(const std::string& fromField, std::int64_t hash, bool ok) {
  const std::string from = isPlayer(fromField) ? "player" : fromField;
  std::optional<WeaponHandoff> entry;
  {
    auto& s = state();
    std::lock_guard lock(s.handoffMutex);
    const SteadyTime now = clock().steadyNow();
    std::erase_if(s.handoffs, [&](const WeaponHandoff& h) { return now - h.at >= kHandoffLife; });
    // The giver as reported first; only when no entry names it, any person's entry (the game may report
    // the giver under another entity), so two hand-overs at once do not cross.
    auto exact =
        std::find_if(s.handoffs.begin(), s.handoffs.end(), [&](const WeaponHandoff& h) { return h.from == from; });
    // A report from the player skips this second search and can match only the player's own
    // entries.
    if (exact == s.handoffs.end() && from != "player")
      exact =
          std::find_if(s.handoffs.begin(), s.handoffs.end(), [](const WeaponHandoff& h) { return h.from != "player"; });
    if (exact == s.handoffs.end()) return;
    // Copied and erased under the lock, so one entry answers one report; the slower steps below
    // then run without the mutex.
    entry = *exact;
    s.handoffs.erase(exact);
  }
  const std::string gun = gunName(hash, entry->said);
  const std::string& giver = entry->from;
  const std::string& receiver = entry->to;
  // A gun that goes to the player must leave the given-weapons ledger, or rearmGiven would hand
  // the person another when they come back.
  if (ok && giver != "player" && receiver == "player") {
    const std::string key = npcs::npcSnapshot(giver).Key;
    if (!key.empty()) forgetGiven(key, static_cast<std::uint32_t>(hash));
  }
  if (!ok)
    publish("item", "",
            "Handed over on Corvane's ledger: " + gun +
                " (the game can't arm them with it, and you keep yours in the game)");
  // The player's game weapon need not be on this list. Adding it first gives transferItem
  // something to take off, so the list ends as long as it began.
  if (giver == "player") (void)updateConfig([&](Config& c) { c.PlayerItems.push_back(gun); });
  transferItem(giver, receiver, gun);
  // The game is asked only once the item is theirs: its confirmation finds the item and adds no second.
  bool armed = false;
  if (ok && giver == "player" && receiver != "player")
    armed = giveRealWeapon(receiver, static_cast<std::uint32_t>(hash));
  // If the game was asked, the memory is left to onGiveWpn and confirmGiven, which learn the
  // outcome. Otherwise it is written now.
  if (receiver != "player" && !armed)
    npcs::addMemory(receiver, "You took " + gun + " from " + npcs::npcName(giver) +
                                  " and keep it tucked away; you can't actually draw or fire it.");
}

double idRoll(std::string_view id, std::string_view salt) {
  // Gives steps of one millionth: a remainder of 250000 is 0.25, and the highest result is
  // 0.999999.
  const std::uint64_t h = fnv1a64(id, fnv1a64("|", fnv1a64(salt)));
  return static_cast<double>(h % 1000000) / 1000000.0;
}

std::int64_t pocketCashFor(std::string_view id, std::string_view wealth) {
  double low = 12, high = 320;
  if (wealth == "none") low = 0, high = 18;
  else if (wealth == "low") low = 3, high = 90;
  else if (wealth == "high") low = 60, high = 1400;
  // Two salts give separate rolls. The second leaves about 12% of people outside "none" with only
  // 0 to 8. For the others, squaring the first leans towards the low end: in the mid band, r = 0.5
  // gives 12 + 308 * 0.25 = 89, not the middle value of 166.
  const double r = idRoll(id, "cash"), r2 = idRoll(id, "cash2");
  if (r2 < 0.12 && wealth != "none") return static_cast<std::int64_t>(9 * r);
  return static_cast<std::int64_t>(low + (high - low) * r * r);
}

std::int64_t pocketCash(const std::string& id) {
  if (id.empty()) return 0;
  std::string model, occupation;
  std::int64_t bucked = 0;
  bool known = false;
  {
    // The fields are copied out because the record may change once the store mutex is released.
    // The cash mutex is taken only afterwards, so the two are never held together here.
    std::lock_guard lock(npcs::storeMutex());
    if (const npcs::NPC* n = npcs::lookup(id)) {
      known = true;
      model = n->ModelName;
      occupation = n->Occupation;
      bucked = n->Bucked;
    }
  }
  auto& s = state();
  const std::string band = known ? bandOf(s, model, occupation) : std::string("mid");
  std::int64_t base = 0;
  {
    std::lock_guard lock(s.cashMutex);
    auto it = s.cash.find(id);
    if (it != s.cash.end() && it->second.wealth == band) {
      base = it->second.base;
    } else {
      base = pocketCashFor(id, band);
      if (s.cash.size() > kCashEntries) s.cash.clear();
      s.cash[id] = {band, base};
    }
  }
  // Bucked is added on each call and not cached, so a payment counts at once. A base of 20 with
  // Bucked at -50 gives 0, not -30.
  return std::max<std::int64_t>(0, base + bucked);
}

double drunkStart(const npcs::NPC& npc) {
  const int hour = snapshotHour();
  double chance = 0.06;
  // Hours 11 to 17 match no branch and keep 0.06, as does an hour below 0.
  if (hour >= 22 || (hour >= 0 && hour <= 3)) chance = 0.30;
  else if (hour >= 18) chance = 0.14;
  else if (hour >= 4 && hour <= 10) chance = 0.03;
  std::string words = lowerAscii(npc.Occupation);
  for (const auto& trait : npc.Traits) words += " " + lowerAscii(trait);
  static constexpr std::string_view kParty[] = {"party",        "partier", "drinker", "alcohol",  "bartender",
                                                "bouncer",      "club",    "dj",      "reckless", "hedonist",
                                                "spring break", "tourist", "wild"};
  if (std::any_of(std::begin(kParty), std::end(kParty), [&](auto w) { return words.find(w) != std::string::npos; }))
    chance += 0.15;
  // These words replace the chance and must come after the party bonus: a sober bartender at 23 h
  // drops from 0.45 to 0.01.
  for (std::string_view w : {"sober", "recovering", "religious"})
    if (words.find(w) != std::string::npos) chance = 0.01;
  chance = std::min(chance, 0.6);
  // The roll is fixed per id, so only the chance moves: a roll of 0.10 means sober at noon (0.06)
  // but drunk at 23 h (0.30).
  if (idRoll(npc.ID, "drunk") >= chance) return 0;
  const double r = idRoll(npc.ID, "drunk2");
  return static_cast<double>(static_cast<int>(8 + 62 * r * r));
}

}  // namespace corvane::actions
