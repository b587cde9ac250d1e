#include "program/chains/chains.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/files.h"
#include "program/config/config.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane {
namespace {

}  // namespace

// The save chains of a program (a part).
struct Chains {
  std::mutex chainMutex;  // the chain lock: guards state only
  ChainState state;
  ChainGate gate;  // shared: a save or load of a chain's store; exclusive: a switch
};

namespace {

Chains& chains() { return part<Chains>(); }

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
    for (const char* name : {"npcs.json", "memories.json"}) {
      auto old = programFolder() / name;
      if (!std::filesystem::exists(dir / name, ec) && std::filesystem::exists(old, ec))
        std::filesystem::rename(old, dir / name, ec);
    }
  }
  {
    auto& c = chains();
    std::lock_guard lock(c.chainMutex);
    c.state = ChainState{1, timeNow()};
    if (auto text = readWhole(dir / "chain.json")) {
      if (auto parsed = parseJsonText(*text)) (void)decodeInto(*parsed, c.state);
    }
  }
  saveChainState();
  for (const auto& phone : chainStores().entriesOf(ChainStore::Phone))
    if (phone.run.load) phone.run.load();
  logf("save chain {}: {}", quote(C()->SaveChain), dir.string());
}

void saveChainState() {
  std::string text;
  {
    auto& c = chains();
    std::lock_guard lock(c.chainMutex);
    text = dumpJson(toJson(c.state), 2);
  }
  // Through a temporary file: a torn chain.json would reset the persistent numbers.
  (void)platform::writeFileAtomic(chainFile(), text);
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
  saveChainState();
}

Result<void> switchChain(std::string_view requested) {
  std::string name = sanitise(requested);
  if (name.empty()) return fail("a save chain needs a name (letters, digits, spaces, - and _)");
  std::unique_lock switching(chains().gate);
  auto stores = chainStores().entries();
  for (auto& r : stores)
    if (r.run.save) {
      if (auto saved = r.run.save(); !saved) logf("save chain: saving {} failed: {}", r.name, saved.error().message);
    }
  for (auto& r : stores)
    if (r.run.clear) r.run.clear();
  updateConfig([&](Config& c) { c.SaveChain = name; });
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
  for (std::filesystem::directory_iterator it(programFolder() / "saves", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

Registry<ChainStore, ChainStoreSteps>& chainStores() { return part<Registry<ChainStore, ChainStoreSteps>>(); }

std::shared_lock<ChainGate> holdChain() { return std::shared_lock(chains().gate); }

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
