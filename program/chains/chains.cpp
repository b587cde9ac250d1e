#include "program/chains/chains.h"

#include <algorithm>
#include <map>
#include <mutex>

#include <atomic>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/base/clock.h"
#include "program/base/damaged.h"
#include "program/base/jsonstream.h"
#include "program/config/config.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane {
namespace {}  // namespace

// The chain work under way and the switch waiting for it.
struct ChainWork {
  std::mutex mutex;  // guards active and pending
  std::condition_variable_any changed;
  int active = 0;        // holds under way (outermost ones)
  bool pending = false;  // a switch waits for active to reach 0, or runs
};

// The save chains of a program (a part).
struct Chains {
  std::mutex chainMutex;  // the chain lock: guards state only
  ChainState state;
  ChainGate gate;                      // shared: a save or load of a chain's store; exclusive: a switch
  std::atomic<bool> switching{false};  // a switch is waiting for the gate or running
  ChainWork work;
};

namespace {

Chains& chains() { return part<Chains>(); }

std::string sanitise(std::string_view name) {
  std::string kept;
  for (char c : name) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' || c == '-';
    if (ok) kept += c;
  }
  return std::string(trimSpace(kept));
}

}  // namespace

std::optional<std::string> chainNameProblem(std::string_view name) {
  if (name.size() > kChainNameLimit)
    return fmt::format("a save chain name may have at most {} characters", kChainNameLimit);
  // Windows keeps these names for devices, whatever their case; a folder of that name cannot be made.
  std::string upper;
  for (char c : name) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  bool reserved = upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" ||
                  ((upper.starts_with("COM") || upper.starts_with("LPT")) && upper.size() == 4 && upper[3] >= '0' &&
                   upper[3] <= '9');
  if (reserved) return fmt::format("\"{}\" is a name Windows keeps for a device: choose another save chain name", name);
  return std::nullopt;
}

std::string chainName(std::string_view configured) {
  std::string name = sanitise(configured);
  return name.empty() || chainNameProblem(name) ? "default" : name;
}

std::filesystem::path chainDir() { return programFolder() / "saves" / chainName(C()->SaveChain); }

std::filesystem::path chainFile() { return chainDir() / "chain.json"; }

void loadChain() {
  auto configured = sanitise(C()->SaveChain);
  if (auto problem = configured.empty() ? std::nullopt : chainNameProblem(configured))
    logf("save chain {}: {}; using \"default\"", quote(C()->SaveChain), *problem);
  auto dir = chainDir();
  std::error_code ec;
  std::filesystem::create_directories(dir / "portraits", ec);
  if (ec) logf("save chain: can't make the folder {}: {}", (dir / "portraits").string(), ec.message());
  if (dir.filename() == "default") {
    for (const char* name : {"npcs.json", "memories.json"}) {
      auto old = programFolder() / name;
      if (!std::filesystem::exists(dir / name, ec) && std::filesystem::exists(old, ec))
        std::filesystem::rename(old, dir / name, ec);
    }
  }
  std::string damage;
  removeStaleTemporary(dir / "chain.json");
  {
    auto& c = chains();
    std::lock_guard lock(c.chainMutex);
    c.state = ChainState{1, timeNow()};
    if (auto text = platform::readWholeFile(dir / "chain.json")) {
      // What decodes is taken; a damaged file is kept aside before the save below replaces it.
      if (auto decoded = decodeJson(*text, c.state); !decoded) damage = decoded.error().message;
    }
  }
  if (!damage.empty()) {
    auto aside = moveDamagedAside(dir / "chain.json", "chain");
    logf("save chain: {} is damaged ({}); {}", (dir / "chain.json").string(), damage,
         aside ? "kept as " + aside->filename().string() : "it could not be kept aside: " + aside.error().message);
  }
  (void)saveChainState();
  for (const auto& phone : chainStores().entriesOf(ChainStore::Phone))
    if (phone.run.load) phone.run.load();
  logf("save chain {}: {}", quote(C()->SaveChain), dir.string());
}

Result<void> saveChainState() {
  std::string text;
  {
    auto& c = chains();
    std::lock_guard lock(c.chainMutex);
    text = encodeJson(c.state, JsonStyle{.indent = 2}).value_or(std::string{});
  }
  // Through a temporary file: a torn chain.json would reset the persistent numbers. The start saves what
  // it loaded: unchanged, the file is left alone.
  auto written = platform::writeFileAtomicIfChanged(chainFile(), text);
  if (!written) logf("save chain: {}", written.error().message);
  return written;
}

ChainState chainState() {
  auto& c = chains();
  std::lock_guard lock(c.chainMutex);
  return c.state;
}

std::int64_t takeChainNumber() {
  auto& c = chains();
  std::lock_guard lock(c.chainMutex);
  if (c.state.Next <= 0) c.state.Next = 1;
  return c.state.Next++;
}

void keepChainNumberAbove(std::int64_t used) {
  {
    auto& c = chains();
    std::lock_guard lock(c.chainMutex);
    if (c.state.Next > used) return;
    c.state.Next = used + 1;
  }
  logf("save chain: next persistent number raised to {} after the numbers in use", used + 1);
  (void)saveChainState();  // a failure is logged; the next change saves again
}

std::expected<void, ChainSwitchError> switchChain(std::string_view requested) {
  using Why = ChainSwitchError::Why;
  auto refuse = [](Why why, std::string message) { return std::unexpected(ChainSwitchError{why, std::move(message)}); };
  std::string name = sanitise(requested);
  if (name.empty()) return refuse(Why::BadName, "a save chain needs a name (letters, digits, spaces, - and _)");
  if (auto problem = chainNameProblem(name)) return refuse(Why::BadName, *problem);
  // One switch at a time, none waiting: each would hold its caller until the one before it ended.
  auto& c = chains();
  if (c.switching.exchange(true)) return refuse(Why::Busy, "a switch of save chain is already under way");
  struct Done {
    std::atomic<bool>& flag;
    ChainWork& work;
    ~Done() {
      {
        std::lock_guard lock(work.mutex);
        work.pending = false;
      }
      work.changed.notify_all();
      flag = false;
    }
  } done{c.switching, c.work};
  // What is under way for the chain being left ends in it: a reply the model is still writing would
  // otherwise come back to people the switch has already cleared away.
  {
    std::unique_lock lock(c.work.mutex);
    c.work.pending = true;
    if (!clock().waitFor(lock, c.work.changed, kChainWorkWait, {}, [&] { return c.work.active == 0; }))
      return refuse(Why::Busy,
                    fmt::format("the save chain was not switched: a reply was still being written after {} s; "
                                "try again in a moment",
                                kChainWorkWait.count()));
  }
  auto stores = chainStores().entries();
  for (auto& r : stores)
    if (r.run.settle) r.run.settle();
  std::unique_lock switching(c.gate);
  for (auto& r : stores) {
    if (!r.run.save) continue;
    if (auto saved = r.run.save(); !saved) {
      // Clearing now would lose what could not be written: the old chain stays as it is.
      logf("save chain: saving {} failed, so the chain stays {}: {}", r.name, quote(C()->SaveChain),
           saved.error().message);
      return refuse(Why::SaveFailed, "the save chain was not switched: saving " + std::string(r.name) +
                                         " failed: " + saved.error().message);
    }
  }
  for (auto& r : stores)
    if (r.run.clear) r.run.clear();
  updateConfig([&](Config& config) { config.SaveChain = name; });
  loadChain();
  for (auto& r : stores)
    if (r.key != ChainStore::Phone && r.run.load) r.run.load();
  switching.unlock();
  publish("system", "", "Save chain: " + name);
  return {};
}

std::vector<std::string> listChains() {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(programFolder() / "saves", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

namespace {
// The chain's stores (a part of the program).
struct ChainStores {
  Registry<ChainStore, ChainStoreSteps> stores{"ChainStores.stores"};
};
}  // namespace

Registry<ChainStore, ChainStoreSteps>& chainStores() { return part<ChainStores>().stores; }

std::shared_lock<ChainGate> holdChain() { return std::shared_lock(chains().gate); }

namespace {
thread_local int heldChainWork = 0;  // this thread's holds, nested ones included
}  // namespace

ChainWorkHold::ChainWorkHold() {
  if (heldChainWork++ > 0) return;
  auto& work = chains().work;
  std::unique_lock lock(work.mutex);
  // A switch that outlasts the wait is no reason to drop the work: it goes on (and may then be lost to
  // the switch, as before there was a wait).
  clock().waitFor(lock, work.changed, kChainWorkWait, {}, [&] { return !work.pending; });
  ++work.active;
}

ChainWorkHold::~ChainWorkHold() {
  if (--heldChainWork > 0) return;
  auto& work = chains().work;
  {
    std::lock_guard lock(work.mutex);
    --work.active;
  }
  work.changed.notify_all();
}

void ChainGate::lock_shared() {
  std::unique_lock lock(mutex_);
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
  changed_.notify_all();
}

}  // namespace corvane
