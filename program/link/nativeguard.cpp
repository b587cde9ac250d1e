#include "program/link/nativeguard.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <unordered_set>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/link/commands.h"
#include "program/config/config.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"

namespace corvane {
namespace {

constexpr std::size_t kMaxLogLine = 65'536;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The hash of the first match of `native (0x[0-9A-Fa-f]{16}): faulted` in line, without "0x".
std::string faultHash(std::string_view line) {
  constexpr std::string_view head = "native 0x", tail = ": faulted";
  for (auto at = line.find(head); at != std::string_view::npos; at = line.find(head, at + 1)) {
    std::string_view rest = line.substr(at + head.size());
    if (rest.size() < 16 + tail.size()) break;
    bool hex = true;
    for (std::size_t i = 0; i < 16; ++i) hex = hex && isHex(rest[i]);
    if (hex && rest.substr(16, tail.size()) == tail) return std::string(rest.substr(0, 16));
  }
  return {};
}

}  // namespace

std::filesystem::path veviVariLogPath(const std::filesystem::path& folder) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(folder, ec);
  if (ec) absolute = folder;
  auto game = absolute.parent_path().parent_path() / "vise.log";
  if (std::filesystem::exists(game, ec)) return game;
  return absolute.parent_path() / "VeviVari.log";
}

std::filesystem::path veviVariLogPath() { return veviVariLogPath(programFolder()); }

std::vector<NativeFault> readNativeFaults(const std::filesystem::path& log, std::uint64_t& offset) {
  std::vector<NativeFault> out;
  std::ifstream in(log, std::ios::binary);
  if (!in) return out;
  in.seekg(0, std::ios::end);
  auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
  if (size < offset) offset = 0;  // the log was started afresh
  in.seekg(static_cast<std::streamoff>(offset));
  std::string line;
  std::uint64_t position = offset;
  while (position < size) {
    line.clear();
    std::uint64_t consumed = 0;
    bool ended = false, overLong = false;
    char c;
    while (in.get(c)) {
      ++consumed;
      if (c == '\n') {
        ended = true;
        break;
      }
      if (line.size() < kMaxLogLine) line += c;
      else overLong = true;
    }
    // The last line may still be being written: it is read whole at the next look.
    if (!ended) break;
    position += consumed;
    // An over-long line is stepped over and ends this look.
    if (overLong) break;
    if (std::string hash = faultHash(line); !hash.empty()) out.push_back({upper(hash), line});
  }
  offset = position;
  return out;
}

namespace {

constexpr auto kSaveEvery = std::chrono::seconds(1);

}  // namespace

// The natives switched off but not yet written to the configuration (a part of the program). A burst
// of faults is written together, at most once a second, by one background writer at a time.
struct NativeSwitchOffs {
  std::mutex mutex;                         // guards every field below
  std::vector<std::string> pending;         // reported, not yet handed to the writer
  std::unordered_set<std::string> unsaved;  // pending or being written, as upper(id)
  // disabled_natives of `indexed` as upper(id), rebuilt when the configuration is replaced (the
  // dashboard may clear the list), so that a report costs one look-up, not a pass over the list.
  ConfigRef indexed;
  std::unordered_set<std::string> saved;
  bool writerRunning = false;
  bool fullSaid = false;
  SteadyTime lastWrite{};
  std::uint64_t badReports = 0;

  // Caller holds mutex.
  void index(ConfigRef config) {
    if (config == indexed) return;
    saved.clear();
    for (const auto& id : config->DisabledNatives) saved.insert(upper(id));
    std::erase_if(unsaved, [&](const std::string& id) { return saved.contains(id); });  // written meanwhile
    indexed = std::move(config);
  }
  bool known(const std::string& key) const { return saved.contains(key) || unsaved.contains(key); }
  // The two sets never share an id, so this is the length the list will have.
  std::size_t listedCount() const { return saved.size() + unsaved.size(); }
};

namespace {

bool isNativeHash(std::string_view hash) { return hash.size() == 16 && std::all_of(hash.begin(), hash.end(), isHex); }

// Writes what is pending, then again while more arrives, never twice within kSaveEvery.
void writeSwitchOffs(std::stop_token stop) {
  auto& offs = part<NativeSwitchOffs>();
  for (;;) {
    Duration wait{};
    {
      std::lock_guard lock(offs.mutex);
      SteadyTime due = offs.lastWrite + kSaveEvery;
      if (clock().steadyNow() < due && offs.lastWrite != SteadyTime{}) wait = due - clock().steadyNow();
    }
    // A stop ends the wait early; what is pending is still written.
    if (wait > Duration{}) clock().sleepFor(wait, stop);
    std::vector<std::string> ids;
    {
      std::lock_guard lock(offs.mutex);
      ids.swap(offs.pending);
      if (ids.empty()) {
        offs.writerRunning = false;
        return;
      }
      offs.lastWrite = clock().steadyNow();
    }
    updateConfig([&](Config& c) {
      std::unordered_set<std::string> present;
      for (const auto& id : c.DisabledNatives) present.insert(upper(id));
      for (const auto& id : ids)
        if (c.DisabledNatives.size() < kMaxDisabledNatives && present.insert(upper(id)).second)
          c.DisabledNatives.push_back(id);
    });
    std::lock_guard lock(offs.mutex);
    offs.index(C());
    for (const auto& id : ids) offs.unsaved.erase(upper(id));
  }
}

}  // namespace

void disableNative(std::string_view hash, std::string_view reason) {
  if (hash.starts_with("0x") || hash.starts_with("0X")) hash.remove_prefix(2);
  auto& offs = part<NativeSwitchOffs>();
  if (!isNativeHash(hash)) {
    bool first;
    {
      std::lock_guard lock(offs.mutex);
      first = offs.badReports++ == 0;
    }
    if (first) logf("native guard: ignored a fault report that does not name a native ({} bytes)", hash.size());
    return;
  }
  std::string id = "0x" + upper(hash);
  bool startWriter = false, full = false, sayFull = false;
  {
    std::lock_guard lock(offs.mutex);
    offs.index(C());
    // Each native is switched off once, however often and however fast it is reported.
    if (offs.known(upper(id))) return;
    full = offs.listedCount() >= kMaxDisabledNatives;
    if (full) {
      sayFull = !std::exchange(offs.fullSaid, true);
    } else {
      offs.pending.push_back(id);
      offs.unsaved.insert(upper(id));
      startWriter = !std::exchange(offs.writerRunning, true);
    }
  }
  // Past the cap the native is still switched off in this game, but neither kept nor announced: so
  // many distinct faults come from a flood, not from one game build.
  if (full) {
    sendCmd(cmd::natOff(id));
    if (sayFull)
      logf("native guard: {} natives are switched off already; further faults are switched off until the game ends, "
           "but not kept",
           kMaxDisabledNatives);
    return;
  }
  // The writer waits out its pause between writes: a job.
  if (startWriter && !startJob("saveDisabledNatives", writeSwitchOffs)) {
    std::lock_guard lock(offs.mutex);
    offs.writerRunning = false;  // the next report tries again
  }
  sendCmd(cmd::natOff(id));
  logf("native guard: {} crashed in this game build ({}); Corvane won't call it again", id,
       std::string(trimSpace(reason)));
  publish("system", "",
          "A game function (" + id + ") crashed and was switched off for good (see Settings > Game safety)");
}

void runNativeGuard(std::stop_token stop) {
  std::uint64_t offset = 0;
  while (clock().sleepFor(std::chrono::seconds(3), stop)) {
    for (const auto& f : readNativeFaults(veviVariLogPath(), offset)) disableNative(f.Hash, f.Line);
  }
}

}  // namespace corvane
