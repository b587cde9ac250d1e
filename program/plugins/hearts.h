#pragma once
// The romance plug-in ("hearts"): couples of the player and of the game's people, their statuses and
// affection, secret affairs and their reveals, divorce settlements, the fourteen romance actions, the
// tick that lets feelings move over time, and the prompt lines, status and commands.
//
// The whole state lives in one store (a part of the program) behind the hearts lock and is saved to
// plugin_hearts.json in the folder of the save chain it was loaded from. Lock order: the hearts lock
// before the NPC store, relation and phone locks; never taken while holding one of them.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "program/base/signal.h"
#include "program/base/jsonfields.h"
#include "program/base/timestamp.h"
#include "program/base/utctime.h"
#include "program/events/bus.h"
#include "program/npcs/npc.h"
#include "program/plugins/pluginhub.h"

namespace corvane::plugins {

// One couple, current or past.
struct HrtPair {
  std::string A, B;  // the two ids in byte order: NPC keys or "player"
  std::string AName, BName;
  std::string Status;
  bool Open = false;
  bool Secret = false;
  std::vector<std::string> KnownBy;
  double Affection = 55;
  Time Since;
  UtcTime SinceGame;
  Time LastTouch;
  std::string DayKey;
  double DayGain = 0;
  UtcTime Estranged;
  std::int64_t Settle = 0;
  bool Imported = false;
  std::string HowMet, Together;

  static constexpr auto jsonFields() {
    return std::tuple{field("a", &HrtPair::A),
                      field("b", &HrtPair::B),
                      field("a_name", &HrtPair::AName),
                      field("b_name", &HrtPair::BName),
                      field("status", &HrtPair::Status),
                      field("open", &HrtPair::Open, Omit::Empty),
                      field("secret", &HrtPair::Secret, Omit::Empty),
                      field("known_by", &HrtPair::KnownBy, Omit::Empty),
                      field("affection", &HrtPair::Affection),
                      field("since", &HrtPair::Since),
                      field("since_game", &HrtPair::SinceGame),
                      field("last_touch", &HrtPair::LastTouch),
                      field("day_key", &HrtPair::DayKey),
                      field("day_gain", &HrtPair::DayGain),
                      field("estranged", &HrtPair::Estranged),
                      field("settle", &HrtPair::Settle),
                      field("imported", &HrtPair::Imported, Omit::Empty),
                      field("how_met", &HrtPair::HowMet, Omit::Empty),
                      field("together", &HrtPair::Together, Omit::Empty)};
  }
};

// What plugin_hearts.json holds.
struct HrtState {
  std::map<std::string, HrtPair> Pairs;
  std::vector<std::string> Log;
  Time LastMatch;
  std::map<std::string, std::int64_t> Seen;
  std::map<std::string, std::int64_t> Items;
  std::map<std::string, double> Dates;
  std::map<std::string, std::string> DateDay;
  std::map<std::string, bool> Checked;

  static constexpr auto jsonFields() {
    return std::tuple{field("pairs", &HrtState::Pairs),          field("log", &HrtState::Log),
                      field("last_match", &HrtState::LastMatch), field("seen", &HrtState::Seen),
                      field("items", &HrtState::Items),          field("dates", &HrtState::Dates),
                      field("date_day", &HrtState::DateDay),     field("checked", &HrtState::Checked)};
  }
};

// The store (a part of the program).
struct HeartsStore {
  std::mutex mutex;  // the hearts lock: guards every field below but nextTick
  HrtState state;
  std::int64_t lastDL = 0;  // the newest dialogue line the tick has counted
  // People who found out lately that a partner cheated on them, each with the cheaters; never saved.
  std::map<std::string, std::set<std::string>> cheated;
  bool loaded = false;
  std::filesystem::path dir;   // the chain folder the state was loaded from; saves go there
  bool fileProtected = false;  // a damaged file could not be moved aside: it is not written over
  std::string failing;         // the last save's error, logged once
  Time savedAt;
  std::int64_t writes = 0;
  Time nextTick;  // only the tick touches it
  // The events since the tick's last run, for the gifts the player handed over (made by its first run;
  // the queue is the bus's own, safe to read from any task).
  std::optional<events::EventStream> events;
};
HeartsStore& heartsStore();

// Takes the hearts lock and loads the state on first use.
class HeartsLock {
 public:
  HeartsLock();
  HeartsStore& store;
  HrtState& state() { return store.state; }

 private:
  std::unique_lock<std::mutex> lock_;
};

// What the plug-in tells the debts plug-in.
struct HeartsPoints {
  // A divorced spouse asks the player for the amount while the debts plug-in is on: it records the debt.
  // Emitted without the hearts lock.
  Signal<const npcs::NPC&, std::int64_t> settlementAsked;
};
HeartsPoints& heartsPoints();

inline constexpr std::string_view kPlayer = "player";

// Store: the caller holds the hearts lock unless told otherwise.
std::filesystem::path hrtFile();
void hrtLoad(HeartsStore& store);
void hrtSave(HeartsStore& store);
// The chain steps: the state saved to its own chain, emptied, loaded from the current chain.
Result<void> hrtSaveForSwitch();
void hrtClear();
void hrtReload();

// A person who became persistent keeps their couples, marks and secrets under the new key.
void hrtRekey(const std::string& from, const std::string& to);

std::string hrtPairKey(std::string_view a, std::string_view b);
// The other id of a couple.
inline const std::string& hrtOther(const HrtPair& c, std::string_view id) { return c.A == id ? c.B : c.A; }
// Straight-line distance of a person from the player, in metres.
double hrtDistance(const Ped& ped, const Snapshot& world);
std::string hrtLabel(std::string_view status);
bool hrtActive(std::string_view status);
bool hrtCommitted(std::string_view status);
std::string hrtAfterBreakUp(std::string_view status);
// Any task, but not under the NPC store lock.
std::string hrtName(std::string_view id);
void hrtNote(HrtState& state, const std::string& text);
std::vector<HrtPair*> hrtPartners(HrtState& state, std::string_view id);
HrtPair& hrtSet(HrtState& state, const std::string& a, const std::string& b, const std::string& status,
                std::string_view why);
void hrtGain(HrtPair& couple, double delta, double cap);
std::string hrtHowMet(bool young);
std::string hrtTogether(std::string_view status, bool young);
void hrtCouple(HrtState& state, const npcs::NPC& a, const npcs::NPC& b);
// Drops from Checked the pairs with a passer-by (a person kept by entity id) whom the NPC store no longer
// holds: the game never shows that pair again, so only they would make the map grow for ever. Nothing
// while the NPC store is empty or belongs to another chain than the state (a switch under way).
void hrtForgetUnseeable(HeartsStore& store);
// The game date "2026-01-05" of a game time; "" when the clock is unknown.
std::string hrtDayKey();
std::string hrtDayKeyOf(const Time& game);
// The couple of the player and the person; none when there is none.
HrtPair* hrtWithPlayerLocked(HrtState& state, const std::string& key);

// Temperament and odds.
std::string hrtTemper(const npcs::NPC& npc);
struct HrtOdds {
  std::vector<std::string> reasons;
  double chance = 0;
};
// The wealth band, with the cash the person carries in the current snapshot.
std::string hrtWealth(const npcs::NPC& npc);
HrtOdds hrtOdds(HrtState& state, std::string_view status, const npcs::NPC& npc);

// Affairs, reveals and settlements.
bool hrtHasSecret(const std::string& id);
bool hrtKnowsSecret(const std::string& id);
// Whether the player cheated on this person lately.
bool hrtWasCheated(const std::string& id);
void hrtRevealLocked(HeartsStore& store, const std::string& cheater, const std::string& knower, const std::string& how);
void hrtReveal(const std::string& cheater, const std::string& knower, const std::string& how);
std::string relTargetID(const std::string& key);
// Not under the hearts lock.
void hrtSettle(const npcs::NPC& npc);

// Hooks.
void hrtTick(const Plugin& plugin);
void hrtMatch(HrtState& state, const Time& game);
std::vector<actions::ActionDef> hrtActions();
std::vector<std::string> hrtContext(const Plugin& plugin, const std::string& id);
Json hrtStatus(const Plugin& plugin);
CommandResult hrtCommand(const Plugin& plugin, const std::string& command, const CommandArgs& args);

// The plug-in's record with its hooks.
Plugin heartsPlugin();

}  // namespace corvane::plugins
