// The live configuration: snapshots, changes, lookups, and writing config.json.
#include <atomic>
#include <system_error>
#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/base/jsonstream.h"
#include "program/base/port.h"
#include "program/config/config.h"
#include "program/config/config_internal.h"
#include "program/config/link_port.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/config/ui_port.h"

namespace corvane {
namespace {

// Publications of every configuration store of the process are numbered from one counter, so that a
// thread's cached snapshot (below) can never be mistaken for another store's.
std::atomic<std::uint64_t> publications{0};

std::shared_ptr<const Config> loadLive(configdetail::ConfigStore& store) {
  std::lock_guard lock(store.liveMutex);
  return store.live;
}

// Each thread keeps the snapshot it last saw behind a holder of its own, and hands out pointers that
// share the holder's count: readers on different threads then never write to a common cache line.
// The holder is renewed when the generation moves.
struct ThreadSnapshot {
  std::uint64_t generation = ~std::uint64_t{0};
  std::shared_ptr<const ConfigRef> holder;
};
thread_local ThreadSnapshot threadSnapshot;

void publishLocked(configdetail::ConfigStore& store, std::shared_ptr<const Config> next) {
  {
    std::lock_guard lock(store.liveMutex);
    store.live.swap(next);
    store.generation.store(publications.fetch_add(1, std::memory_order_acq_rel) + 1, std::memory_order_release);
  }
}  // the replaced snapshot is released here, outside the lock

bool holdsMark(std::string_view text) { return text.find(kMaskedKeyMark) != std::string_view::npos; }

// The live snapshot; the defaults when nothing was published yet. The caller holds changeMutex.
std::shared_ptr<const Config> currentLocked(configdetail::ConfigStore& store) {
  auto snapshot = loadLive(store);
  if (!snapshot) {
    snapshot = std::make_shared<const Config>(defaultConfig());
    publishLocked(store, snapshot);
  }
  return snapshot;
}

}  // namespace

Result<std::string> encodeConfig(const Config& config) {
  // Indented by two, Go's numbers, <, > and & escaped, and an empty list written as null: the form
  // these files have always had.
  constexpr JsonStyle style{
      .indent = 2, .numbers = JsonStyle::Numbers::Go, .escapeHtml = true, .emptyListsAsNull = true};
  std::string out;
  out.reserve(32 * 1024);
  JsonWriter w(out, style);
  writeFields<configdetail::ConfigTable>(w, config);
  if (!w.ok()) return fail("a number that JSON cannot hold");
  return out;
}

ConfigRef C() {
  auto& store = configdetail::configStore();
  auto& cached = threadSnapshot;
  auto now = store.generation.load(std::memory_order_acquire);
  if (cached.generation != now || !cached.holder) {
    std::shared_ptr<const Config> snapshot;
    {
      std::lock_guard lock(store.liveMutex);
      snapshot = store.live;
      now = store.generation.load(std::memory_order_acquire);
    }
    if (!snapshot) {
      // Nothing loaded yet: publish the defaults once, so that early readers see a complete record.
      std::lock_guard lock(store.changeMutex);
      snapshot = currentLocked(store);
      now = store.generation.load(std::memory_order_acquire);
    }
    cached.holder = std::make_shared<const ConfigRef>(std::move(snapshot));
    cached.generation = now;
  }
  return ConfigRef(cached.holder, cached.holder->get());
}

Config cloneConfig(const Config& config) { return config; }

std::optional<Provider> providerByID(std::string_view id) {
  auto snapshot = C();
  for (const auto& p : snapshot->Providers)
    if (p.ID == id) return p;
  return std::nullopt;
}

Result<void> updateConfig(const std::function<void(Config&)>& change) {
  auto& store = configdetail::configStore();
  ConfigRef before, after;
  {
    std::lock_guard lock(store.changeMutex);
    before = currentLocked(store);
    auto next = std::make_shared<Config>(*before);
    change(*next);
    // A masked key that came back from a form must not replace the key it stands for.
    bool refused = false;
    for (auto& p : next->Providers) {
      if (!holdsMark(p.APIKey)) continue;
      refused = true;
      p.APIKey.clear();
      for (const auto& old : before->Providers)
        if (old.ID == p.ID && !holdsMark(old.APIKey)) {
          p.APIKey = old.APIKey;
          break;
        }
    }
    for (auto [secret, old] :
         {std::pair{&next->ElevenlabsKey, &before->ElevenlabsKey}, std::pair{&next->HFToken, &before->HFToken}}) {
      if (!holdsMark(*secret)) continue;
      refused = true;
      *secret = holdsMark(*old) ? std::string{} : *old;
    }
    if (refused) logf("config: refusing to save masked API keys");
    after = next;
    publishLocked(store, std::move(next));
  }
  auto saved = saveConfig();
  portOf<config::LinkPort>()->sendGameSettings();
  portOf<config::UiPort>()->wakeUI();
  configPoints().changed.emit(before, after);
  return saved;
}

Result<void> saveConfig() { return configdetail::saveSnapshot(configdetail::BakCopy::Write); }

ConfigPoints& configPoints() { return part<ConfigPoints>(); }

namespace configdetail {

ConfigStore& configStore() { return part<ConfigStore>(); }

void publishConfig(Config config, const std::filesystem::path& path) {
  auto& store = configStore();
  {
    std::lock_guard lock(store.pathMutex);
    store.path = path;
  }
  std::lock_guard lock(store.changeMutex);
  publishLocked(store, std::make_shared<const Config>(std::move(config)));
}

Result<void> saveSnapshot(BakCopy bak, Unchanged unchanged) {
  auto& store = configStore();
  std::filesystem::path path;
  {
    std::lock_guard lock(store.pathMutex);
    path = store.path;
  }
  if (path.empty()) return {};  // nothing loaded: there is no file to write
  std::lock_guard lock(store.saveMutex);
  // Taken under the save lock, so that the last save to finish writes the newest record.
  auto snapshot = C();
  for (const auto& p : snapshot->Providers)
    if (holdsMark(p.APIKey)) {
      logf("config: refusing to save masked API keys");
      return fail("refusing to save masked API keys");
    }
  if (holdsMark(snapshot->ElevenlabsKey) || holdsMark(snapshot->HFToken)) {
    logf("config: refusing to save masked API keys");
    return fail("refusing to save masked API keys");
  }
  auto text = encodeConfig(*snapshot);
  if (!text) {
    logf("config: can't encode the configuration: {}", text.error().message);
    return fail("can't encode the configuration: " + text.error().message);
  }
  auto write = [&](const std::filesystem::path& to) {
    return unchanged == Unchanged::Skip ? platform::writeFileAtomicIfChanged(to, *text, platform::FileAccess::OwnerOnly)
                                        : platform::writeFileAtomic(to, *text, platform::FileAccess::OwnerOnly);
  };
  if (auto written = write(path); !written) {
    // The platform writer's message names the step and the file ("can't write config.json.tmp: ...");
    // only a failed rename is worth a direct write.
    if (written.error().message.rfind("can't replace", 0) != 0) {
      logf("config: {}", written.error().message);
      return std::unexpected(written.error());
    }
    std::ofstream direct(path, std::ios::binary | std::ios::trunc);
    direct.write(text->data(), static_cast<std::streamsize>(text->size()));
    direct.close();
    if (!direct) {
      // The rename's own reason, not the writer's whole sentence, which names the file again.
      logf("config: can't save {}: {} / {}", path.string(), std::system_category().message(written.error().code),
           "write failed");
      return fail(fmt::format("can't save {}: {}", path.string(), std::system_category().message(written.error().code)),
                  written.error().code);
    }
    platform::restrictToOwner(path);
  }
  if (bak == BakCopy::Write) {
    auto bakPath = path;
    bakPath += ".bak";
    (void)write(bakPath);  // only a spare copy
  }
  return {};
}

}  // namespace configdetail
}  // namespace corvane
