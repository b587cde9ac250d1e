/*
 * Keeps one folder per save chain under saves, with a counter of persistent numbers in its
 * chain.json, and moves the program from one chain to another. Stores register their save, clear
 * and load steps; switchChain runs them around the change of the configured name, from which
 * chainDir derives the folder. The gate lets store saves and loads share access and gives a switch
 * exclusive access. The counter has its own short lock, which is released before files are
 * written.
 */
#include "program/core/chains.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/files.h"
#include "program/core/config.h"
#include "program/core/hub.h"
#include "program/core/log.h"
#include "program/core/startup.h"
#include "program/core/text.h"

namespace corvane {
namespace {

std::mutex chainMutex;  // the chain lock: guards state only
ChainState state;

ChainGate chainGate;  // shared: a save or load of a chain's store; exclusive: a switch

struct Registered {
  std::string name;
  ChainStoreSteps steps;
};
std::mutex registryMutex;  // guards registry()
std::map<ChainStore, Registered>& registry() {
  static std::map<ChainStore, Registered> r;
  return r;
}

std::map<ChainStore, Registered> registeredStores() {
  std::lock_guard lock(registryMutex);
  return registry();
}

// Keeps ASCII letters, digits, spaces, _ and -, then trims the ends: "../My Run!" becomes "My
// Run". With dots and slashes gone, the result names a single folder under saves.
std::string sanitise(std::string_view name) {
  std::string kept;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
              c == '-';
    if (ok) kept += c;
  }
  return std::string(trimSpace(kept));
}

std::optional<std::string> readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string chainName(std::string_view configured) {
  std::string name = sanitise(configured);
  return name.empty() ? "default" : name;
}

std::filesystem::path chainDir() { return programFolder() / "saves" / chainName(C()->SaveChain); }

std::filesystem::path chainFile() { return chainDir() / "chain.json"; }

void loadChain() {
  auto dir = chainDir();
  std::error_code ec;
  std::filesystem::create_directories(dir / "portraits", ec);
  if (dir.filename() == "default") {
    // Files from the program folder move into the default chain only when it has none of that
    // name, so existing chain data is not replaced.
    for (const char* name : {"npcs.json", "memories.json"}) {
      auto old = programFolder() / name;
      if (!std::filesystem::exists(dir / name, ec) && std::filesystem::exists(old, ec))
        std::filesystem::rename(old, dir / name, ec);
    }
  }
  {
    std::lock_guard lock(chainMutex);
    // Start values come first, so a missing or unparsable chain.json does not leave the previous
    // chain's numbers in place.
    state = ChainState{1, timeNow()};
    if (auto text = readWhole(dir / "chain.json")) {
      if (auto parsed = parseJsonText(*text)) (void)decodeInto(*parsed, state);
    }
  }
  saveChainState();
  // Loaded here so that both startup and a switch reach it; switchChain therefore leaves this
  // store out of its own load loop.
  if (auto phone = registeredStores(); phone.contains(ChainStore::Phone) && phone[ChainStore::Phone].steps.load)
    phone[ChainStore::Phone].steps.load();
  logf("save chain %s: %s", quote(C()->SaveChain), dir.string());
}

void saveChainState() {
  std::string text;
  {
    std::lock_guard lock(chainMutex);
    text = dumpJson(toJson(state), 2);
  }
  // Through a temporary file: a torn chain.json would reset the persistent numbers.
  (void)platform::writeFileAtomic(chainFile(), text);
}

ChainState chainState() {
  std::lock_guard lock(chainMutex);
  return state;
}

// Returns the number before stepping: with Next at 5 it gives 5 and leaves 6, and a Next of zero
// or less restarts at 1. Only memory changes; the file is written by saveChainState.
std::int64_t takeChainNumber() {
  std::lock_guard lock(chainMutex);
  if (state.Next <= 0) state.Next = 1;
  return state.Next++;
}

// With Next at 5, a used number of 9 raises it to 10, while 4 changes nothing and writes nothing.
void keepChainNumberAbove(std::int64_t used) {
  {
    std::lock_guard lock(chainMutex);
    if (state.Next > used) return;
    state.Next = used + 1;
  }
  logf("save chain: next persistent number raised to %d after the numbers in use", used + 1);
  saveChainState();
}

// The order matters: until updateConfig runs, chainDir still gives the old folder, so saving comes
// first, and loading must follow the change. The steps run with the gate held exclusively, so none
// of them may call holdChain, which would wait for this very switch.
Result<void> switchChain(std::string_view requested) {
  std::string name = sanitise(requested);
  if (name.empty()) return fail("a save chain needs a name (letters, digits, spaces, - and _)");
  std::unique_lock switching(chainGate);
  auto stores = registeredStores();
  for (auto& [which, r] : stores)
    if (r.steps.save) r.steps.save();
  for (auto& [which, r] : stores)
    if (r.steps.clear) r.steps.clear();
  updateConfig([&](Config& c) { c.SaveChain = name; });
  loadChain();
  for (auto& [which, r] : stores)
    if (which != ChainStore::Phone && r.steps.load) r.steps.load();
  switching.unlock();
  publish("system", "", "Save chain: " + name);
  return {};
}

std::vector<std::string> listChains() {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(programFolder() / "saves", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A second registration under the same key replaces the first.
bool registerChainStore(ChainStore store, std::string_view name, ChainStoreSteps steps) {
  std::lock_guard lock(registryMutex);
  registry()[store] = Registered{std::string(name), std::move(steps)};
  return true;
}

// The chain cannot switch while the returned lock lives. A thread that holds one must not ask for
// another: if a switch is waiting, each would wait for the other.
std::shared_lock<ChainGate> holdChain() { return std::shared_lock(chainGate); }

void ChainGate::lock_shared() {
  std::unique_lock lock(mutex_);
  // Waiting switches also hold back new readers, so a steady stream of saves cannot postpone a
  // switch forever.
  changed_.wait(lock, [this] { return !switching_ && switchesWaiting_ == 0; });
  ++readers_;
}

void ChainGate::unlock_shared() {
  std::lock_guard lock(mutex_);
  if (--readers_ == 0) changed_.notify_all();
}

void ChainGate::lock() {
  std::unique_lock lock(mutex_);
  ++switchesWaiting_;
  changed_.wait(lock, [this] { return !switching_ && readers_ == 0; });
  --switchesWaiting_;
  switching_ = true;
}

void ChainGate::unlock() {
  std::lock_guard lock(mutex_);
  switching_ = false;
  // Wakes readers and switches alike; readers go back to waiting if another switch is queued.
  changed_.notify_all();
}

namespace {
const bool registered = registerLoader(LoadStep::LoadChain, "loadChain", [] { loadChain(); });
}  // namespace

}  // namespace corvane
