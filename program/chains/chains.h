#pragma once
// Save chains: one folder per playthrough under saves/, named by the configuration's save_chain, with the
// chain's own state file chain.json (the next persistent number and when the chain was made).
//
// Stores that live in a chain add their save, clear and load steps to chainStores(); a switch runs them with
// the chain held for itself, so no other save of a chain's store runs between the save of the old
// chain and the end of the load of the new one, and two switches run one after the other.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/base/jsonfields.h"
#include "program/base/registry.h"
#include "program/base/timestamp.h"

namespace corvane {

// The chain state, guarded by the chain lock.
struct ChainState {
  std::int64_t Next = 1;  // the number the next persistent person of this chain receives
  Time Created;

  static constexpr auto jsonFields() {
    return std::tuple{field("next", &ChainState::Next), field("created", &ChainState::Created)};
  }
};

// The chain name rule: only ASCII letters, digits, blanks, "-" and "_" stay; trimmed; "default" when
// nothing is left, or when what is left cannot be a folder on every system (see chainNameProblem).
std::string chainName(std::string_view configured);
// Why a name (already reduced by the rule above) cannot be a folder on Windows or Linux: longer than
// kChainNameLimit, or a name Windows reserves for a device (CON, NUL, COM1, ...); nothing when it can.
inline constexpr std::size_t kChainNameLimit = 64;
std::optional<std::string> chainNameProblem(std::string_view name);
// programFolder()/saves/<chain name of save_chain>. Creates nothing.
std::filesystem::path chainDir();
std::filesystem::path chainFile();

// Loads the current chain: folders, the one-time move of old stores into "default", chain.json, the
// phone store. Any thread.
void loadChain();
// Writes the chain state to chain.json (through a temporary file); a failure is logged and returned.
Result<void> saveChainState();
// A copy of the chain state.
ChainState chainState();
// Takes the next persistent number ("cv-%04d" is made from it); the caller saves the state afterwards
// with saveChainState once it holds no store lock. May be called under the store lock.
std::int64_t takeChainNumber();
// Raises next above a number already used in this chain (saved at once when it changed).
void keepChainNumberAbove(std::int64_t used);

// Why a switch of chain did not happen.
struct ChainSwitchError {
  enum class Why {
    BadName,     // nothing left after the name rule, or not a folder everywhere
    Busy,        // another switch is under way (switches never queue), or work on the chain did not end
    SaveFailed,  // a store of the old chain could not be saved: nothing was cleared or changed
  };
  Why why;
  std::string message;
};

// How long a switch waits for the chain work under way (see holdChainWork) to end before it is refused,
// and how long work that would begin meanwhile waits for the switch.
inline constexpr std::chrono::seconds kChainWorkWait{30};

// Switches to the named chain: lets the chain work under way end and the stores settle what is in
// flight, saves the stores of the old chain, clears them, sets save_chain, loads the chain and its
// stores, and tells the dashboard. Refused, with everything left as it was, for a bad name, while
// another switch is under way, when chain work under way has not ended within kChainWorkWait, and when
// a store of the old chain cannot be saved.
std::expected<void, ChainSwitchError> switchChain(std::string_view name);
// Sub-folder names of saves/, sorted; empty when there are none or the folder cannot be read.
std::vector<std::string> listChains();

// The stores of a chain, in the order they are saved, cleared and loaded by a switch.
enum class ChainStore {
  NPCStore = 1,
  Cars,
  Memories,
  Relations,
  Phone,
  AgencyBuried,  // plugin_agency.json
  SeverDebts,    // plugin_sever.json
  Hearts,        // plugin_hearts.json
  Meetups,       // npc_meetups.json
};
struct ChainStoreSteps {
  std::function<Result<void>()> save;  // writes the store into the current chain (the switch holds the chain)
  std::function<void()> clear;         // empties the store in memory
  std::function<void()> load;          // loads the store of the current chain
  // Optional: finishes, into the chain being left, what is on its way to the store (records still being
  // kept, memories still being written). Runs before the saves, without the chain held; may wait, briefly.
  std::function<void()> settle{};
};
// The stores that live in a chain (a part of the program); each store's area adds its steps from its
// install step (the phone store is loaded by loadChain).
Registry<ChainStore, ChainStoreSteps>& chainStores();

// The gate between a switch and the saves and loads of the chain's stores. A waiting switch goes before
// later saves, so a saver that runs all the time cannot hold a switch off. Not re-entrant: a holder
// never takes it a second time.
class ChainGate {
 public:
  void lock_shared();
  void unlock_shared();
  void lock();
  void unlock();

 private:
  std::mutex mutex_;  // guards the three counters
  std::condition_variable changed_;
  int readers_ = 0;
  int switchesWaiting_ = 0;
  bool switching_ = false;
};

// Held (shared) by every save or load of a chain's store outside a switch; a switch takes it
// exclusively. Outermost lock: taken before any store's own locks.
std::shared_lock<ChainGate> holdChain();

// Work that reads a chain's people and writes back to them after a wait, such as a reply the model is
// writing. A switch lets such work end before it saves the chain being left, so that what it writes
// stays with the people it was for; work that begins while a switch is waiting or running waits for the
// switch to end (at most kChainWorkWait, then goes on). Holds nest on one thread without waiting. Hold
// it for the work's whole length, never across a wait for another holder.
class ChainWorkHold {
 public:
  ChainWorkHold();
  ~ChainWorkHold();
  ChainWorkHold(const ChainWorkHold&) = delete;
  ChainWorkHold& operator=(const ChainWorkHold&) = delete;
};

}  // namespace corvane
