#pragma once
// The Sever plug-in ("sever"): money owed between people and the player, fist fights and fighting
// styles, and the bond between the player and each companion. Its debts and bonds live in
// plugin_sever.json in the save chain's folder, follow the chain on a switch, and are guarded by the
// Sever lock, which is taken after the chain's gate and before the NPC store lock.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/chains/chains.h"
#include "program/npcs/npc.h"
#include "program/plugins/pluginhub.h"

namespace corvane::plugins {

// An amount owed between one person and the player, under the id Key + "|" + Owes.
struct SvDebt {
  std::string Key{};
  std::string Name{};  // as first recorded
  std::string Owes{};  // "player": the player owes the person; "npc": the person owes the player
  std::int64_t Amount = 0;
  std::string Why{};
  Time Demanded{};
  Time Due{};  // the zero time: no deadline
  Time Since{};

  static constexpr auto jsonFields() {
    return std::tuple{field("key", &SvDebt::Key),   field("name", &SvDebt::Name),
                      field("owes", &SvDebt::Owes), field("amount", &SvDebt::Amount),
                      field("why", &SvDebt::Why),   field("demanded", &SvDebt::Demanded),
                      field("due", &SvDebt::Due),   field("since", &SvDebt::Since)};
  }
};

// The bond between the player and one companion, keyed by the person's NPC key.
struct SvBond {
  double Rapport = 10, Trust = 0, Loyalty = 20, Fatigue = 0;
  Time LastSeen{};

  static constexpr auto jsonFields() {
    return std::tuple{field("Rapport", &SvBond::Rapport), field("Trust", &SvBond::Trust),
                      field("Loyalty", &SvBond::Loyalty), field("Fatigue", &SvBond::Fatigue),
                      field("LastSeen", &SvBond::LastSeen)};
  }
};

// The tables and the in-memory notes, all guarded by the Sever lock.
struct SeverTables {
  std::map<std::string, SvDebt> debts;                       // debt id -> debt
  std::map<std::string, SvBond> bonds;                       // NPC key -> bond
  std::vector<std::string> log;                              // the last 30 notes, "HH:MM:SS  text", oldest first
  std::unordered_map<std::string, std::int64_t> lastBucked;  // NPC key -> Bucked as the tick last saw it
  bool loaded = false;
  // The file could not be read and could not be kept aside either: it is never written over.
  bool fileProtected = false;
  Time savedAt{};
};

// Holds the save chain (shared) and the Sever lock for as long as it lives, in that order, and loads
// the store on its first use. Not re-entrant; never taken while the NPC store lock is held.
class SeverHold {
 public:
  SeverHold();
  SeverTables& tables() { return *tables_; }

 private:
  std::shared_lock<ChainGate> chain_;
  std::unique_lock<std::mutex> lock_;
  SeverTables* tables_;
};

// plugin_sever.json in the current chain's folder.
std::filesystem::path svFile();
// The store's text as written: one-space indent, sorted ids, the fields in table order.
std::string svEncode(const SeverTables& tables);
// Writes the store through a temporary file; the caller holds the Sever lock (a SeverHold).
void svSave(SeverTables& tables);
// Appends a note to the Sever log (kept to 30) and publishes it to the feed; under the Sever lock.
void svNote(SeverTables& tables, std::string_view text);
// A dollar amount as the model writes it ("$1,500", "-300"): its absolute value; 0 when not whole.
std::int64_t svAmount(std::string_view text);
// Adds to the debt of this person in this direction ("player" or "npc"), creating it; saves. The
// caller holds a SeverHold. Tidal Hearts records a settlement through this.
SvDebt& svAdd(SeverTables& tables, std::string_view owes, std::int64_t amount, std::string_view why,
              const npcs::NPC& npc);
// A span as whole hours, minutes and "0s", rounded to the minute: "10m0s", "1h5m0s", "0s".
std::string svDuration(Duration span);

// A person made persistent moved from one NPC key to another: their debts and bond move with them.
void svRekey(const std::string& from, const std::string& to);

// The plug-in's record with its hooks, and its save-chain steps.
Plugin severPlugin();
void installSeverChain();
// The hooks (public for the tests and the benchmark).
void svTick(const Plugin& plugin);
std::vector<std::string> svContext(const Plugin& plugin, const std::string& person);
Json svStatus(const Plugin& plugin);
std::vector<actions::ActionDef> svActions();

}  // namespace corvane::plugins
