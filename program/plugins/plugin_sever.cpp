#include "program/plugins/plugin_sever.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "platform/files.h"
#include "program/actions/belongings/items.h"
#include "program/base/damaged.h"
#include "program/base/hub.h"
#include "program/base/jsonstream.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/events/event.h"
#include "program/npcs/npcstore.h"

namespace corvane::plugins {
namespace {

constexpr std::size_t kLogKept = 30;

struct Sever {
  std::mutex mutex;  // the Sever lock: guards tables
  SeverTables tables;
};
Sever& sever() { return part<Sever>(); }

// The file's two members; a missing or null member leaves that table as it was.
struct SvFileRecord {
  std::optional<std::map<std::string, SvBond>> Bonds;
  std::optional<std::map<std::string, SvDebt>> Debts;

  static constexpr auto jsonFields() {
    return std::tuple{field("Bonds", &SvFileRecord::Bonds), field("Debts", &SvFileRecord::Debts)};
  }
};

// Reads the store of the current chain into the tables. An unreadable file is kept aside (the tables
// stay empty); when it cannot be moved it is left alone and never written over this run.
void svRead(SeverTables& tables) {
  tables.loaded = true;
  tables.fileProtected = false;
  const auto path = svFile();
  removeStaleTemporary(path);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  SvFileRecord file;
  std::string problem;
  if (auto text = platform::readWholeFile(path); !text) problem = "unreadable";
  else if (auto decoded = decodeJson(*text, file); !decoded) problem = decoded.error().message;
  if (problem.empty()) {
    if (file.Debts) tables.debts = std::move(*file.Debts);
    if (file.Bonds) tables.bonds = std::move(*file.Bonds);
    return;
  }
  if (auto aside = moveDamagedAside(path, "plugin_sever"); aside) {
    logf("sever: {} could not be read ({}); kept as {}", path.string(), problem, aside->filename().string());
  } else {
    tables.fileProtected = true;
    logf("sever: {} could not be read ({}) nor kept aside; it is left as it is and not saved over", path.string(),
         problem);
  }
}

std::string clockText(const Time& t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t.at());
  return fmt::format("{:%H:%M:%S}", fmt::localtime(secs));
}

CommandResult svCommand(const Plugin&, const std::string& command, const CommandArgs& args) {
  SeverHold held;
  SeverTables& t = held.tables();
  if (command == "clear_debt") {
    auto it = args.find("id");
    if (it != args.end()) t.debts.erase(it->second);
    svSave(t);
    return std::optional<Json>(Json("cleared"));
  }
  if (command == "reset_bonds") {
    t.bonds.clear();
    svSave(t);
    return std::optional<Json>(Json("rapport reset"));
  }
  return fail("unknown command " + quote(command));
}

const char* feeling(double v, const char* high, const char* low, const char* middle) {
  return v > 30 ? high : v < -20 ? low : middle;
}

}  // namespace

SeverHold::SeverHold() : chain_(holdChain()), lock_(sever().mutex), tables_(&sever().tables) {
  if (!tables_->loaded) svRead(*tables_);
}

std::filesystem::path svFile() { return chainDir() / "plugin_sever.json"; }

std::string svEncode(const SeverTables& tables) {
  SvFileRecord file{tables.bonds, tables.debts};
  return encodeJson(file, JsonStyle{.indent = 1, .numbers = JsonStyle::Numbers::Go, .escapeHtml = true})
      .value_or(std::string{});
}

void svSave(SeverTables& tables) {
  tables.savedAt = timeNow();
  if (tables.fileProtected) return;
  std::string text = svEncode(tables);
  if (text.empty()) return;
  if (auto written = platform::writeFileAtomic(svFile(), text); !written) logf("sever: {}", written.error().message);
}

void svNote(SeverTables& tables, std::string_view text) {
  tables.log.push_back(clockText(timeNow()) + "  " + std::string(text));
  if (tables.log.size() > kLogKept) tables.log.erase(tables.log.begin(), tables.log.end() - kLogKept);
  publish("action", "Sever", text);
}

std::int64_t svAmount(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c != '$' && c != ',' && c != ' ') digits += c;
  std::string_view s = digits;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return 0;
  return v < 0 ? (v == INT64_MIN ? 0 : -v) : v;
}

SvDebt& svAdd(SeverTables& tables, std::string_view owes, std::int64_t amount, std::string_view why,
              const npcs::NPC& npc) {
  const std::string id = npc.Key + "|" + std::string(owes);
  auto [it, made] = tables.debts.try_emplace(id);
  SvDebt& d = it->second;
  if (made) {
    d.Key = npc.Key;
    d.Name = npc.Name;
    d.Owes = std::string(owes);
    d.Since = timeNow();
  }
  d.Amount += amount;
  if (!why.empty()) d.Why = std::string(why);
  svSave(tables);
  return d;
}

std::string svDuration(Duration span) {
  const double seconds = std::chrono::duration<double>(span).count();
  const std::int64_t minutes = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(seconds / 60 + 0.5)));
  if (minutes == 0) return "0s";
  const std::int64_t hours = minutes / 60;
  return hours > 0 ? fmt::format("{}h{}m0s", hours, minutes % 60) : fmt::format("{}m0s", minutes);
}

std::vector<std::string> svContext(const Plugin& plugin, const std::string& person) {
  const npcs::NPC npc = npcs::npcSnapshot(person);
  if (npc.Key.empty()) return {};
  const std::string player = npcs::playerName();
  std::vector<std::string> lines;
  SeverHold held;
  SeverTables& t = held.tables();
  if (plugin.on("debts")) {
    if (auto it = t.debts.find(npc.Key + "|player"); it != t.debts.end() && it->second.Amount > 0) {
      const SvDebt& d = it->second;
      std::string line = fmt::format("{} owes you ${}", player, actions::commas(d.Amount));
      if (!d.Why.empty()) line += " (" + d.Why + ")";
      line += ".";
      if (!d.Due.isZero()) {
        const Time now = timeNow();
        if (d.Due < now) {
          line += " You asked for it and the deadline has passed. They're stalling.";
          if (plugin.on("collectors")) line += " You can make them regret it.";
        } else {
          line += fmt::format(" You told them to pay up; they've got {}.", svDuration(d.Due.at() - now.at()));
        }
      }
      line += " They pay by sending VedoVi.";
      lines.push_back(std::move(line));
    }
    if (auto it = t.debts.find(npc.Key + "|npc"); it != t.debts.end() && it->second.Amount > 0)
      lines.push_back(fmt::format("You owe {} ${} ({}).", player, actions::commas(it->second.Amount), it->second.Why));
  }
  auto bond = t.bonds.find(npc.Key);
  if (bond != t.bonds.end() && (npc.Following || npc.Guard)) {
    const SvBond& b = bond->second;
    if (plugin.on("rapport")) {
      lines.push_back(
          fmt::format("How you feel about {} right now: {}, {}, {}.", player,
                      feeling(b.Rapport, "you like them", "they're getting on your nerves", "they're fine"),
                      feeling(b.Trust, "you trust them", "you don't trust them", "you're not sure you trust them"),
                      feeling(b.Loyalty, "you'd go to the wall for them", "you're thinking about walking",
                              "you're sticking around for now")));
      if (b.Loyalty < plugin.num("leave_below"))
        lines.push_back("You've had enough. If nothing changes, you'll stop following them (StopFollowing).");
    }
    if (plugin.on("fatigue") && b.Fatigue > 60) lines.push_back("You're worn out and want to sit down for a bit.");
  }
  return lines;
}

Json svStatus(const Plugin&) {
  SeverHold held;
  SeverTables& t = held.tables();
  std::vector<const SvDebt*> debts;
  for (const auto& [id, d] : t.debts) debts.push_back(&d);
  std::stable_sort(debts.begin(), debts.end(), [](const SvDebt* a, const SvDebt* b) { return a->Amount > b->Amount; });
  const Time now = timeNow();
  Json out = Json::object();
  Json debtRows = Json::array();
  for (const SvDebt* d : debts) {
    Json row = {{"id", d->Key + "|" + d->Owes},
                {"who", d->Owes == "npc" ? d->Name + " owes you" : "you owe " + d->Name},
                {"amount", d->Amount},
                {"why", d->Why},
                {"since", events::ago(d->Since)}};
    if (!d->Due.isZero()) row["due"] = d->Due < now ? std::string("overdue") : svDuration(d->Due.at() - now.at());
    debtRows.push_back(std::move(row));
  }
  out["debts"] = std::move(debtRows);
  Json followers = Json::array();
  if (!t.bonds.empty()) {
    std::map<std::string, std::string> names;
    {
      std::lock_guard lock(npcs::storeMutex());
      npcs::readEveryRecordHeld([&](const std::string&, const npcs::NPC& npc) {
        if (t.bonds.contains(npc.Key)) names[npc.Key] = npc.Name;
      });
    }
    for (const auto& [key, b] : t.bonds) {
      auto name = names.find(key);
      followers.push_back({{"name", name == names.end() ? key : name->second},
                           {"rapport", static_cast<std::int64_t>(b.Rapport)},
                           {"trust", static_cast<std::int64_t>(b.Trust)},
                           {"loyalty", static_cast<std::int64_t>(b.Loyalty)},
                           {"fatigue", static_cast<std::int64_t>(b.Fatigue)}});
    }
  }
  out["followers"] = std::move(followers);
  out["log"] = t.log;
  return out;
}

Plugin severPlugin() {
  Plugin p;
  p.ID = "sever";
  p.Name = "Sever";
  p.Inspired = "the debts, brawls and follower bonds of classic open-world survival mods";
  p.Description =
      "Debts, tabs and extortion that NPCs remember and collect on; fist fights and fighting styles; followers whose "
      "rapport, trust and loyalty move with how you treat them.";
  p.Settings = {
      {.Key = "debts", .Label = "Debts, tabs & extortion", .Type = "bool", .Default = true},
      {.Key = "max_loan",
       .Label = "Largest loan an NPC will give ($)",
       .Type = "number",
       .Default = 5000,
       .Min = 50,
       .Max = 1000000,
       .Step = 50},
      {.Key = "due_min",
       .Label = "After a demand, they expect payment within (real minutes)",
       .Type = "number",
       .Default = 20,
       .Min = 2,
       .Max = 240,
       .Step = 1},
      {.Key = "collectors",
       .Label = "Unpaid demands can turn violent",
       .Help = "Past the deadline, people you owe may come at you (their call in conversation; the Attack actions are "
               "offered).",
       .Type = "bool",
       .Default = true},
      {.Key = "fists", .Label = "Brawls & combat styles", .Type = "bool", .Default = true},
      {.Key = "rapport", .Label = "Follower rapport, trust & loyalty", .Type = "bool", .Default = true},
      {.Key = "leave_below",
       .Label = "Followers may quit when loyalty drops below",
       .Type = "number",
       .Default = -40,
       .Min = -100,
       .Max = 0,
       .Step = 5},
      {.Key = "fatigue",
       .Label = "Follower fatigue (Corvane-only; the game has no NPC needs)",
       .Type = "bool",
       .Default = false},
      {.Key = "fatigue_h",
       .Label = "Real hours on the move until exhausted",
       .Type = "number",
       .Default = 2,
       .Min = 0.25,
       .Max = 12,
       .Step = 0.25},
  };
  p.Actions = svActions;
  p.Tick = svTick;
  p.Context = svContext;
  p.Status = svStatus;
  p.Command = svCommand;
  return p;
}

void svRekey(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty() || from == to) return;
  std::lock_guard lock(sever().mutex);
  SeverTables& t = sever().tables;
  if (!t.loaded) svRead(t);
  for (const char* owes : {"|player", "|npc"}) {
    auto node = t.debts.extract(from + owes);
    if (node.empty()) continue;
    SvDebt moved = std::move(node.mapped());
    moved.Key = to;
    auto [it, made] = t.debts.try_emplace(to + owes, moved);
    if (!made) it->second.Amount += moved.Amount;
  }
  if (auto node = t.bonds.extract(from); !node.empty()) t.bonds.try_emplace(to, node.mapped());
  if (auto node = t.lastBucked.extract(from); !node.empty()) t.lastBucked.try_emplace(to, node.mapped());
  // Saved without the chain's gate (the signal comes under the persistence lock): the tables always
  // belong to the chain whose folder chainDir names while the Sever lock is held, also during a switch.
  svSave(t);
}

void installSeverChain() {
  // The switch holds the chain itself: these steps take only the Sever lock.
  chainStores().add(ChainStore::SeverDebts, "sever",
                    {.save = []() -> Result<void> {
                       std::lock_guard lock(sever().mutex);
                       SeverTables& t = sever().tables;
                       if (!t.loaded || t.fileProtected) return {};
                       t.savedAt = timeNow();
                       return platform::writeFileAtomic(svFile(), svEncode(t));
                     },
                     .clear =
                         [] {
                           std::lock_guard lock(sever().mutex);
                           SeverTables& t = sever().tables;
                           t.debts.clear();
                           t.bonds.clear();
                           // Another chain's people may carry the same keys with other totals.
                           t.lastBucked.clear();
                           t.loaded = false;
                         },
                     .load =
                         [] {
                           std::lock_guard lock(sever().mutex);
                           svRead(sever().tables);
                         }});
}

}  // namespace corvane::plugins
