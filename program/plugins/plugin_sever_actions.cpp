// Sever's actions for the person the model speaks as, and its once-a-second tick: payments the player
// sends on VedoVi counted against debts, and the upkeep of the companions' bonds.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "program/actions/act.h"
#include "program/actions/belongings/items.h"
#include "program/actions/people.h"
#include "program/base/clock.h"
#include "program/base/text.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/plugins/plugin_sever.h"

namespace corvane::plugins {
namespace {

using actions::ActionDef;
using actions::Params;

PluginPtr self() { return pluginByID("sever"); }
bool setting(std::string_view key) {
  PluginPtr p = self();
  return p && p->on(key);
}
double number(std::string_view key) {
  PluginPtr p = self();
  return p ? p->num(key) : 0;
}

std::string arg(const Params& params, const char* name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

std::int64_t owedBy(const npcs::NPC& npc, std::string_view owes) {
  SeverHold held;
  auto it = held.tables().debts.find(npc.Key + "|" + std::string(owes));
  return it == held.tables().debts.end() ? 0 : it->second.Amount;
}

// Each change is clamped as it is made, so a gain at the bound is not carried into a later loss.
void bump(double& value, double by, double low = -100) { value = std::clamp(value + by, low, 100.0); }

ActionDef make(std::string name, std::string category, std::string params, std::string description, std::string effect,
               std::string when, actions::EligibleFn eligible, actions::RunFn run) {
  ActionDef a;
  a.Name = std::move(name);
  a.Category = std::move(category);
  a.Params = std::move(params);
  a.Description = std::move(description);
  a.Effect = std::move(effect);
  a.When = std::move(when);
  a.eligible = std::move(eligible);
  a.run = std::move(run);
  return a;
}

std::string lend(const SnapshotPtr&, const npcs::NPC& npc, const Params& p) {
  const std::int64_t amount = svAmount(arg(p, "amount"));
  if (amount < 1 || static_cast<double>(amount) > number("max_loan")) return "";
  actions::npcBucksPlayer(npc.ID, amount);
  std::int64_t total = 0;
  {
    SeverHold held;
    total = svAdd(held.tables(), "player", amount, arg(p, "why"), npc).Amount;
    svNote(held.tables(), fmt::format("{} lent you ${} (you owe ${})", npc.Name, amount, total));
  }
  npcs::addMemory(npc.ID, fmt::format("You lent {} ${}. They owe you ${}.", npcs::playerName(), amount, total));
  return fmt::format("You owe {} ${}", npc.Name, actions::commas(total));
}

std::string putOnTab(const SnapshotPtr&, const npcs::NPC& npc, const Params& p) {
  const std::int64_t amount = svAmount(arg(p, "amount"));
  if (amount < 1) return "";
  SeverHold held;
  const std::string what = arg(p, "for");
  const std::int64_t total = svAdd(held.tables(), "player", amount, what, npc).Amount;
  svNote(held.tables(), fmt::format("{} put ${} on your tab for {}", npc.Name, amount, what));
  return fmt::format("On {}'s tab: ${}", npc.Name, actions::commas(total));
}

std::string demand(const SnapshotPtr&, const npcs::NPC& npc, const Params& p) {
  double minutes = number("due_min");
  const std::int64_t asked = svAmount(arg(p, "deadline_min"));
  if (asked >= 1 && asked <= 600) minutes = static_cast<double>(asked);
  SeverHold held;
  auto it = held.tables().debts.find(npc.Key + "|player");
  if (it == held.tables().debts.end()) return "";
  SvDebt& d = it->second;
  const Time now = timeNow();
  d.Demanded = now;
  d.Due =
      Time(now.at() + std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(minutes * 60)));
  svSave(held.tables());
  svNote(held.tables(), fmt::format("{} wants their ${}", npc.Name, d.Amount));
  return fmt::format("{} wants their ${} within {} minutes", npc.Name, actions::commas(d.Amount),
                     static_cast<std::int64_t>(minutes));
}

std::string extort(const SnapshotPtr&, const npcs::NPC& npc, const Params& p) {
  const std::int64_t amount = svAmount(arg(p, "amount"));
  if (amount < 1) return "";
  SeverHold held;
  SvDebt& d = svAdd(held.tables(), "player", amount, "protection", npc);
  const Time now = timeNow();
  d.Demanded = now;
  d.Due = Time(now.at() +
               std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(number("due_min") * 60)));
  svSave(held.tables());
  svNote(held.tables(), fmt::format("{} is shaking you down for ${}", npc.Name, amount));
  return fmt::format("{} wants ${}", npc.Name, actions::commas(amount));
}

std::string forgive(const SnapshotPtr&, const npcs::NPC& npc, const Params& p) {
  const std::int64_t amount = svAmount(arg(p, "amount"));
  SeverHold held;
  auto& debts = held.tables().debts;
  auto it = debts.find(npc.Key + "|player");
  std::string text;
  if (it != debts.end() && amount > 0 && amount < it->second.Amount) {
    it->second.Amount -= amount;
    text = fmt::format("{} let ${} of your debt go (${} left)", npc.Name, actions::commas(amount),
                       actions::commas(it->second.Amount));
  } else {
    if (it != debts.end()) debts.erase(it);
    text = npc.Name + " let your debt go";
  }
  svSave(held.tables());
  svNote(held.tables(), text);
  return text;
}

// No money moves: the player has already sent it. The amount is the model's word, not checked against
// what was sent.
std::string borrow(const SnapshotPtr&, const npcs::NPC& npc, const Params& p) {
  const std::int64_t amount = svAmount(arg(p, "amount"));
  if (amount <= 0) return "";
  SeverHold held;
  const std::int64_t total = svAdd(held.tables(), "npc", amount, "a loan", npc).Amount;
  svNote(held.tables(), fmt::format("{} owes you ${}", npc.Name, total));
  return "";
}

std::string repay(const SnapshotPtr&, const npcs::NPC& npc, const Params& p) {
  const std::int64_t amount = svAmount(arg(p, "amount"));
  std::int64_t paid = 0;
  {
    SeverHold held;
    auto& debts = held.tables().debts;
    auto it = debts.find(npc.Key + "|npc");
    if (it == debts.end() || amount <= 0) return "";
    paid = std::min(amount, it->second.Amount);
    it->second.Amount -= paid;
    if (it->second.Amount < 1) debts.erase(it);
    svSave(held.tables());
  }
  actions::npcBucksPlayer(npc.ID, paid);
  return "";
}

std::string brawl(const SnapshotPtr& world, const npcs::NPC& npc, const Params& p) {
  const std::string target = lowerAscii(trimSpace(arg(p, "target")));
  if (target.empty() || target == "player" || target == lowerAscii(npcs::playerName())) {
    actions::act(ActVerb::Brawl, "", "", npc);
    return npc.Name + " squares up to you";
  }
  auto opponent = actions::findPedByDescription(world.get(), npc.ID, target);
  if (!opponent) return "";
  actions::act(ActVerb::Brawl, opponent->ID, "", npc);
  return npc.Name + " starts a fist fight with " + npcs::npcName(opponent->ID);
}

std::string combatStyle(const SnapshotPtr&, const npcs::NPC& npc, const Params& p) {
  std::string style = lowerAscii(trimSpace(arg(p, "style")));
  if (style != "aggressive" && style != "cautious") style = "normal";
  actions::act(ActVerb::CombatStyle, "", style, npc);
  return "";
}

std::string rest(const SnapshotPtr&, const npcs::NPC& npc, const Params&) {
  actions::act(ActVerb::Sit, "", "", npc);
  SeverHold held;
  if (auto it = held.tables().bonds.find(npc.Key); it != held.tables().bonds.end()) it->second.Fatigue = 10;
  return "";
}

}  // namespace

std::vector<ActionDef> svActions() {
  auto debtsOn = [] { return setting("debts"); };
  std::vector<ActionDef> out;
  out.push_back(make(
      "LendMoneyToPlayer", "Debts", R"j({"amount": "dollars", "why": "what it's for"})j",
      "Lend the player money; they owe it back. Only if you trust them and can afford it.",
      "sends it on VedoVi and writes it down as a debt", "debts on",
      [=](const Ped&, const npcs::NPC& n, const Snapshot&) { return debtsOn() && !n.Police; }, lend));
  out.push_back(make(
      "PutOnTab", "Debts", R"j({"amount": "dollars", "for": "what"})j",
      "Let the player owe you for something instead of paying now.", "adds to what the player owes you", "debts on",
      [=](const Ped&, const npcs::NPC&, const Snapshot&) { return debtsOn(); }, putOnTab));
  out.push_back(make(
      "DemandPayment", "Debts",
      R"j({"deadline_min": "real minutes the player gets to pay (empty = the plugin's default)"})j",
      "Tell the player it's time to pay what they owe you, with a deadline.", "starts the clock on the debt",
      "the player owes you",
      [=](const Ped&, const npcs::NPC& n, const Snapshot&) { return debtsOn() && owedBy(n, "player") > 0; }, demand));
  out.push_back(make(
      "Extort", "Debts", R"j({"amount": "dollars"})j",
      "Shake the player down: they pay you or there'll be trouble. Only if you're the type and have the "
      "upper hand.",
      "the player now owes you, payment demanded", "debts on, not police",
      [=](const Ped&, const npcs::NPC& n, const Snapshot&) { return debtsOn() && !n.Police && !n.Following; }, extort));
  out.push_back(make(
      "ForgiveDebt", "Debts", R"j({"amount": "dollars to let go (empty = all of it)"})j",
      "Let the player off (some of) what they owe you.", "takes it off the debt (all of it when no amount)",
      "the player owes you",
      [=](const Ped&, const npcs::NPC& n, const Snapshot&) { return debtsOn() && owedBy(n, "player") > 0; }, forgive));
  out.push_back(make(
      "BorrowFromPlayer", "Debts", R"j({"amount": "dollars"})j",
      "Take money the player just sent you as a loan you'll pay back (not a gift).", "you owe the player",
      "the player has sent you money on VedoVi",
      [=](const Ped&, const npcs::NPC& n, const Snapshot&) { return debtsOn() && n.Bucked > 0; }, borrow));
  out.push_back(make(
      "RepayPlayer", "Debts", R"j({"amount": "dollars"})j", "Pay back (some of) what you owe the player.",
      "sends it on VedoVi and takes it off your debt", "you owe the player",
      [=](const Ped&, const npcs::NPC& n, const Snapshot&) { return debtsOn() && owedBy(n, "npc") > 0; }, repay));
  out.push_back(make(
      "StartBrawl", "Fists", R"j({"target": "who to fight; empty = the player"})j",
      "Start a fist fight (no weapons). Only when it's that kind of moment: an insult, a bet, a grudge.",
      "both put their weapons away and fight bare-handed; the other side fights back", "fists on, on foot",
      [](const Ped& ped, const npcs::NPC&, const Snapshot&) { return setting("fists") && !ped.Veh && !ped.Combat; },
      brawl));
  out.push_back(make(
      "SetCombatStyle", "Fists", R"j({"style": "aggressive | cautious | normal"})j",
      "Change how you fight from now on: aggressive (never back down), cautious (get out when it goes bad) "
      "or normal.",
      "the game's combat attributes (always fight / no flee / always flee)", "fists on",
      [](const Ped&, const npcs::NPC&, const Snapshot&) { return setting("fists"); }, combatStyle));
  out.push_back(make(
      "Rest", "Rapport", "", "Take a breather: sit down somewhere nearby when you're worn out.",
      "sits on the nearest seat; fatigue drops", "fatigue on, on foot, tired",
      [](const Ped& ped, const npcs::NPC& n, const Snapshot&) {
        if (!setting("fatigue") || ped.Veh || ped.Combat || ped.Scen) return false;
        SeverHold held;
        auto it = held.tables().bonds.find(n.Key);
        return it != held.tables().bonds.end() && it->second.Fatigue > 50;
      },
      rest));
  return out;
}

void svTick(const Plugin& plugin) {
  SnapshotPtr world = currentWorld();
  if (!world) return;
  const bool rapport = plugin.on("rapport"), debts = plugin.on("debts"), fatigue = plugin.on("fatigue");
  SeverHold held;
  SeverTables& t = held.tables();
  bool changed = false;
  const Time now = timeNow();

  // Payments: gathered under the store lock, settled after it (a memory takes that lock again).
  struct Sent {
    std::string key, id, name;
    std::int64_t amount;
    bool companion;
  };
  std::vector<Sent> sent;
  {
    std::lock_guard lock(npcs::storeMutex());
    npcs::readEveryRecordHeld([&](const std::string&, const npcs::NPC& npc) {
      auto [it, first] = t.lastBucked.try_emplace(npc.Key, npc.Bucked);
      const std::int64_t before = it->second;
      it->second = npc.Bucked;
      if (first || npc.Bucked <= before) return;
      sent.push_back({npc.Key, npc.ID, npc.Name, npc.Bucked - before, npc.Following || npc.Guard});
    });
  }
  for (const Sent& s : sent) {
    if (debts) {
      if (auto it = t.debts.find(s.key + "|player"); it != t.debts.end()) {
        const std::int64_t paid = std::min(s.amount, it->second.Amount);
        it->second.Amount -= paid;
        if (it->second.Amount > 0) {
          svNote(t, fmt::format("You paid {} ${} (${} left)", s.name, paid, it->second.Amount));
        } else {
          t.debts.erase(it);
          svNote(t, fmt::format("You paid {} off", s.name));
          npcs::addMemory(s.id, npcs::playerName() + " paid off what they owed you.");
        }
        changed = true;
      }
    }
    if (rapport && s.companion) {
      SvBond& b = t.bonds[s.key];
      bump(b.Rapport, static_cast<double>(s.amount) / 200);
      bump(b.Loyalty, static_cast<double>(s.amount) / 400);
      changed = true;
    }
  }

  if (rapport || fatigue) {
    const Player& player = world->PlayerState;
    const double fatigueHours = plugin.num("fatigue_h");
    for (const Ped& ped : world->Peds) {
      if (!ped.Follower && !ped.Guard) continue;
      const npcs::NPC npc = npcs::npcSnapshot(ped.ID);
      if (npc.Key.empty()) continue;
      SvBond& b = t.bonds[npc.Key];
      if (rapport) {
        if (ped.Combat && player.Combat) {
          bump(b.Loyalty, 0.05);
          bump(b.Trust, 0.03);
        }
        if (player.Wanted >= 3) bump(b.Trust, -0.02);
        if (ped.Dmg) bump(b.Rapport, -0.2);
        if (npc.LastTalk.isZero() || now.at() - npc.LastTalk.at() > std::chrono::seconds(1200)) bump(b.Rapport, -0.005);
      }
      if (fatigue && !ped.Scen && fatigueHours > 0) bump(b.Fatigue, 100 / (fatigueHours * 3600), 0);
      else if (ped.Scen) bump(b.Fatigue, -0.5, 0);
      b.LastSeen = now;
    }
    if (t.savedAt.isZero() || now.at() - t.savedAt.at() > std::chrono::seconds(60)) changed = true;
  }
  if (changed) svSave(t);
}

}  // namespace corvane::plugins
