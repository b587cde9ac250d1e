/*
 * Follows the mods that run beside Corvane on the VIper bus, passes their events on and deals with
 * their keys. Game messages feed it: a mod list refreshes presence and heartbeats, and an event is
 * queued for its sender and handed to that sender's handler by a background job. The game's exe
 * path, learned from the hello, is where the search for mod files starts. Key chords pressed for
 * mods are remembered for a while, so that their echo is not taken for the player's. All state
 * sits in one ViperBus behind four mutexes, and installModBus connects it to the messages.
 */
#include "program/web/modapi/mod_bus.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "program/actions/gestures/paired.h"
#include "program/ai/ui_port.h"
#include "program/base/background.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"

namespace corvane::web {
namespace {

// Seen moves with every list that names the mod, HBChanged only when the heartbeat value differs.
// A mod that is still listed but whose heartbeat stands still is therefore present but not
// running.
struct ViperMod {
  std::string Name, Version;
  std::uint64_t HB = 0;
  std::optional<SystemTime> HBChanged;  // unset until the heartbeat first moves
  SystemTime Seen{};
};

// An event with its arguments already converted, so it can wait in the queue after the message is
// gone.
struct PendingEvent {
  std::string name;
  std::vector<Json> args;
};

// One sender's events waiting for its handler; one drain runs at a time, so they arrive in order.
struct SenderQueue {
  std::deque<PendingEvent> pending;
  bool draining = false;
  std::uint64_t dropped = 0;
};

// The bus view (a part of the program).
struct ViperBus {
  std::mutex viperLock;  // guards every field up to queues; never held while a handler runs or a command goes out
  std::string gameExe;
  std::map<std::string, ViperMod, std::less<>> mods;  // by exact name; never removed
  // The last reported bus state and when it came; viperStatus stops believing it after
  // kModPresentFor.
  bool bus = false;
  SystemTime busTime{};
  std::map<std::string, BusHandler, std::less<>> handlers;
  // By key code, the time until which a key-down counts as Corvane's own press.
  std::map<std::int64_t, SystemTime> pressedUntil;

  std::mutex queuesMutex;  // guards queues; taken after viperLock, never while a handler runs
  std::map<std::string, SenderQueue, std::less<>> queues;

  // Because it is held during the calls, a provider must not call registerModKeys or modWatchKeys:
  // the mutex is not recursive and the thread would block itself.
  std::mutex modKeysLock;  // guards providers; held while the providers run
  std::map<std::string, ModKeyList, std::less<>> providers;
  std::mutex keyHandlersMutex;  // guards keyHandlers
  std::vector<ModKeyHandler> keyHandlers;
};
ViperBus& viperBus() { return part<ViperBus>(); }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The game line's DOM to the handlers' one; every number a floating-point value, whole ones too.
Json busValue(const LineJson& value) {
  if (value.is_number()) return Json(value.get<double>());
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(busValue(v));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [k, v] : value.items()) out[k] = busValue(v);
    return out;
  }
  // What is left, such as strings, booleans and null, is taken over as it is.
  return Json(value);
}

// Empties one sender's queue, one event per round. The lock covers only taking the event out, so
// new events can be queued while the handler works.
void drainSender(const std::string& sender, const BusHandler& handler) {
  auto& v = viperBus();
  for (;;) {
    PendingEvent event;
    {
      std::lock_guard lock(v.queuesMutex);
      SenderQueue& queue = v.queues[sender];
      if (queue.pending.empty()) {
        // Cleared under the same lock that found the queue empty. Otherwise an event queued in
        // between would see a drain still running, start none, and lie there until the next one
        // came.
        queue.draining = false;
        return;
      }
      event = std::move(queue.pending.front());
      queue.pending.pop_front();
    }
    // A handler's exception must not end the loop: draining would stay true and no new drain would
    // ever start for this sender.
    try {
      handler(event.name, event.args);
    } catch (const std::exception& e) {
      logf("VIper: the handler of {}'s event {} failed: {}", logSafe(sender), logSafe(event.name), e.what());
    }
  }
}

}  // namespace

void setGameExe(std::string path) {
  auto& v = viperBus();
  std::lock_guard lock(v.viperLock);
  v.gameExe = std::move(path);
}

// Works on the text alone and takes both separators, whatever system this runs on.
// "C:\Games\game.exe" gives "C:\Games", "C:\game.exe" gives "C:\" and "/game" gives "/".
std::string parentFolderText(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) {
    // "C:x.exe" lies in the drive's current folder; a bare name in none we can name.
    if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
    return "";
  }
  std::size_t end = cut;
  while (end > 0 && isSeparator(path[end - 1])) --end;
  // The root keeps its separator: "/" and "C:\".
  if (end == 0) return std::string(path.substr(0, 1));
  // Two characters left and a colon mean a drive root, so the third character, its separator, is
  // kept.
  if (end == 2 && path[1] == ':') return std::string(path.substr(0, 3));
  return std::string(path.substr(0, end));
}

// An empty folder gives the bare name, and a separator already at the end is not doubled: "C:\"
// and "mods" give "C:\mods", "/opt/game" and "mods" give "/opt/game/mods".
std::string joinPathText(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (isSeparator(folder.back())) return std::string(folder) + std::string(name);
  // Windows texts (a drive or a backslash in them) keep backslashes.
  char separator = folder.find('\\') != std::string_view::npos || (folder.size() >= 2 && folder[1] == ':') ? '\\' : '/';
  return std::string(folder) + separator + std::string(name);
}

// The exe's folder and its parents, nearest first, at most four. "C:\A\B\game.exe" gives "C:\A\B",
// "C:\A" and "C:\".
std::vector<std::string> gameDirsOf(std::string_view exe) {
  std::vector<std::string> dirs;
  if (exe.empty()) return dirs;
  std::string folder = parentFolderText(exe);
  for (int i = 0; i < 4; ++i) {
    if (folder.empty() || folder == "." || folder == "\\") break;
    dirs.push_back(folder);
    std::string parent = parentFolderText(folder);
    // A root is its own parent; without this test it would be listed again until the four rounds
    // were used up.
    if (parent == folder) break;
    folder = std::move(parent);
  }
  return dirs;
}

std::vector<std::string> gameDirs() {
  std::string exe;
  {
    auto& v = viperBus();
    std::lock_guard lock(v.viperLock);
    // Copied under the lock, so the path work runs without it.
    exe = v.gameExe;
  }
  return gameDirsOf(exe);
}

std::string viperModFile(std::string_view explicitPath, std::string_view mod, std::string_view file) {
  namespace fs = std::filesystem;
  // With an error code the exists and is_directory checks answer false on a file system error
  // instead of throwing.
  std::error_code ec;
  const std::string given(trimSpace(explicitPath));
  if (!given.empty() && fs::exists(fs::path(given), ec)) {
    // The joined path is returned without a check that the file is there, so the caller must still
    // expect opening it to fail.
    if (fs::is_directory(fs::path(given), ec)) return joinPathText(given, file);
    return given;
  }
  for (const std::string& dir : gameDirs()) {
    std::string path = joinPathText(joinPathText(joinPathText(dir, "mods"), mod), file);
    if (fs::exists(fs::path(path), ec)) return path;
  }
  return "";
}

void onBusMods(const VmodsMsg& message) {
  const SystemTime now = clock().now();
  // Run in the background so that the message does not wait for it; the result is dropped here.
  runInBackground("pairedAvailable", [](std::stop_token) { (void)actions::pairedAvailable(); });
  // Log lines are gathered under the lock and written after it is released.
  std::vector<std::string> lines;
  {
    auto& v = viperBus();
    std::lock_guard lock(v.viperLock);
    // Logged only when the bus goes from absent to present, not with every list.
    if (message.Bus && !v.bus)
      lines.push_back(fmt::format("VIper bus found: {} mod(s) running next to Corvane", message.Mods.size()));
    v.bus = message.Bus;
    v.busTime = now;
    for (const BusMod& listed : message.Mods) {
      auto it = v.mods.find(listed.N);
      if (it == v.mods.end()) {
        it = v.mods.emplace(listed.N, ViperMod{}).first;
        it->second.Name = listed.N;
        lines.push_back(fmt::format("VIper mod running: {} {}", logSafe(listed.N), logSafe(listed.V)));
      }
      ViperMod& mod = it->second;
      // A new entry starts at heartbeat 0, so a mod first listed with 7 counts as moved at once,
      // while one listed with 0 is not running until the value changes.
      if (listed.HB != mod.HB) {
        mod.HB = listed.HB;
        mod.HBChanged = now;
      }
      mod.Version = listed.V;
      mod.Seen = now;
    }
  }
  for (const auto& line : lines) logf("{}", line);
}

// Finds the sender's handler, queues the converted event and starts a drain if none is running.
// Events of a sender without a handler go to the session log only and are not kept for later.
void onBusEvent(const VevMsg& message) {
  if (message.Name.empty()) return;
  writeSessionLog("viper", message.From + ": " + message.Name);
  auto& v = viperBus();
  BusHandler handler;
  {
    std::lock_guard lock(v.viperLock);
    // Copied, so that it can be used after the lock is gone, even if another handler is registered
    // meanwhile.
    if (auto it = v.handlers.find(message.From); it != v.handlers.end()) handler = it->second;
  }
  if (!handler) return;
  PendingEvent event{message.Name, {}};
  for (const auto& arg : message.Args) event.args.push_back(busValue(arg));
  bool start = false;
  {
    std::lock_guard lock(v.queuesMutex);
    SenderQueue& queue = v.queues[message.From];
    // A full queue gives up its oldest event for the new one, so it never grows beyond
    // kBusEventsQueued.
    if (queue.pending.size() >= kBusEventsQueued) {
      queue.pending.pop_front();
      // The count is never reset, so each sender gets this line once, at its first drop.
      if (queue.dropped++ == 0)
        logf("VIper: {}'s handler is behind; its oldest events are dropped", logSafe(message.From));
    }
    queue.pending.push_back(std::move(event));
    // exchange returns the old flag: the event that finds it false starts the drain, and later
    // ones are picked up by that drain. Two drains for one sender would break the order of events.
    start = !std::exchange(queue.draining, true);
  }
  // Started after the queue lock is released, since the drain takes the same lock.
  if (start && !runInBackground("viperBusEvents",
                                [sender = message.From, handler](std::stop_token) { drainSender(sender, handler); })) {
    std::lock_guard lock(v.queuesMutex);
    v.queues[message.From].draining = false;  // the next event tries again; nothing queued is lost
  }
}

// One handler per mod, under the exact name its events carry as sender; a later call replaces the
// earlier one. A drain already running finishes with the handler it started with.
void onViperBusEvents(const std::string& mod, BusHandler handler) {
  auto& v = viperBus();
  std::lock_guard lock(v.viperLock);
  v.handlers[mod] = std::move(handler);
}

// Installed here means named in a mod list within the last kModPresentFor.
bool viperModInstalled(std::string_view name) {
  auto& v = viperBus();
  const SystemTime now = clock().now();
  std::lock_guard lock(v.viperLock);
  auto it = v.mods.find(name);
  return it != v.mods.end() && now - it->second.Seen < kModPresentFor;
}

// Asks for more than being listed: the heartbeat must also have changed within kModRunningFor. A
// mod whose heartbeat never moved is not running.
bool viperModRunning(std::string_view name) {
  auto& v = viperBus();
  const SystemTime now = clock().now();
  std::lock_guard lock(v.viperLock);
  auto it = v.mods.find(name);
  if (it == v.mods.end() || now - it->second.Seen >= kModPresentFor) return false;
  return it->second.HBChanged && now - *it->second.HBChanged < kModRunningFor;
}

Json viperStatus() {
  auto& v = viperBus();
  const SystemTime now = clock().now();
  std::lock_guard lock(v.viperLock);
  // Stays null until the first mod is added, so a bus that never listed one answers null, not an
  // empty array. Mods that have gone stay in the list with "present" false.
  Json mods = nullptr;
  // The map keeps the names in byte order.
  for (const auto& [name, mod] : v.mods) {
    if (mods.is_null()) mods = Json::array();
    mods.push_back(Json{{"name", mod.Name},
                        {"version", mod.Version},
                        {"running", mod.HBChanged && now - *mod.HBChanged < kModRunningFor},
                        {"present", now - mod.Seen < kModPresentFor}});
  }
  return Json{{"bus", v.bus && now - v.busTime < kModPresentFor}, {"mods", std::move(mods)}, {"game_exe", v.gameExe}};
}

// Returns the Windows virtual-key code and the modifier bits, 1 for Ctrl, 2 for Shift, 4 for Alt.
// "ctrl+shift+f5" gives key 111 + 5 = 116 and modifiers 1 + 2 = 3; "Num4" gives 100. Parts it does
// not know are skipped, of several keys the last one wins, and key 0 means none was found.
std::pair<std::int64_t, int> parseKeyChord(std::string_view text) {
  std::int64_t key = 0;
  int modifiers = 0;
  std::string_view rest = trimSpace(text);
  while (true) {
    std::size_t plus = rest.find('+');
    const std::string part = upperAscii(trimSpace(rest.substr(0, plus)));
    if (part == "CTRL" || part == "CONTROL") modifiers |= 1;
    else if (part == "SHIFT") modifiers |= 2;
    else if (part == "ALT") modifiers |= 4;
    else if (part.size() == 1 && ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= '0' && part[0] <= '9')))
      key = part[0];
    else if (part.size() >= 2 && part[0] == 'F' &&
             std::all_of(part.begin() + 1, part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      // Capping at 1000 in each step keeps a long row of digits from overflowing the int. Anything
      // outside 1 to 24, such as "F25", sets no key.
      int n = 0;
      for (char c : std::string_view(part).substr(1)) n = std::min(n * 10 + (c - '0'), 1000);  // "F0005" is F5
      if (n >= 1 && n <= 24) key = 111 + n;
    } else if (part.size() == 4 && part.starts_with("NUM") && part[3] >= '0' && part[3] <= '9') {
      key = 96 + (part[3] - '0');
    }
    if (plus == std::string_view::npos) break;
    rest = rest.substr(plus + 1);
  }
  return {key, modifiers};
}

// Returns false, and sends nothing, when the chord names no key; modifiers alone are not enough.
bool pressModKey(std::string_view chord, int delayMs) {
  auto [key, modifiers] = parseKeyChord(chord);
  if (key == 0) return false;
  {
    auto& v = viperBus();
    std::lock_guard lock(v.viperLock);
    // Noted before the command goes out, so the echo cannot arrive ahead of the entry. The window
    // covers the delay plus some slack.
    v.pressedUntil[key] = clock().now() + std::chrono::milliseconds(delayMs) + kOwnPressSlack;
  }
  sendCmd(cmd::vkey(static_cast<int>(key), modifiers, delayMs));
  return true;
}

// Compares the key code only, not the modifiers. Old entries stay in the map but no longer match
// once their time has passed.
bool pressedByCorvane(std::int64_t key) {
  auto& v = viperBus();
  const SystemTime now = clock().now();
  std::lock_guard lock(v.viperLock);
  auto it = v.pressedUntil.find(key);
  return it != v.pressedUntil.end() && now < it->second;
}

// A list is a function asked anew each time, so a mod's keys may change without registering again.
// The same name replaces its earlier list.
void registerModKeys(const std::string& name, ModKeyList keys) {
  auto& v = viperBus();
  std::lock_guard lock(v.modKeysLock);
  v.providers[name] = std::move(keys);
}

void addModKeyHandler(ModKeyHandler handler) {
  auto& v = viperBus();
  std::lock_guard lock(v.keyHandlersMutex);
  v.keyHandlers.push_back(std::move(handler));
}

// Sorted, so the order does not depend on which mod named a key. A key that two mods watch appears
// twice.
std::vector<int> modWatchKeys() {
  auto& v = viperBus();
  std::vector<int> keys;
  {
    std::lock_guard lock(v.modKeysLock);
    for (const auto& [name, provider] : v.providers)
      if (provider)
        for (std::int64_t k : provider()) keys.push_back(static_cast<int>(k));
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Sends the settings again only when the watched keys differ from the list last sent; while that
// list is empty, nothing is sent.
void refreshModKeys() {
  const std::string sent = lastKeyList();
  if (!sent.empty() && watchedKeyText() != sent) sendGameSettings();
}

// Drops Corvane's own presses and anything typed while the menu is open. Each handler then gets
// its own background job, so a slow one does not hold up the others or the caller.
void modKeyDown(std::int64_t key) {
  if (pressedByCorvane(key)) return;
  if (portOf<ai::UiPort>()->menuOpen()) return;
  std::vector<ModKeyHandler> handlers;
  {
    auto& v = viperBus();
    std::lock_guard lock(v.keyHandlersMutex);
    // Copied, so the lock is not held while the jobs are started.
    handlers = v.keyHandlers;
  }
  for (auto& handler : handlers) runInBackground("modKeyDown", [handler, key](std::stop_token) { handler(key); });
}

void installModBus() {
  (void)viperBus();
  // The exe path is taken in the step before the connection is announced, so gameDirs already has
  // it for whatever reacts to that.
  onHello(
      HelloPart::BeforeConnected, "setGameExe", [](const HelloMsg& hello) { setGameExe(hello.Exe); },
      HelloRun::WithExe);
  onMessage<VmodsMsg>("busMods", [](const VmodsMsg& m, const std::string&) { onBusMods(m); });
  onMessage<VevMsg>("busEvent", [](const VevMsg& m, const std::string&) { onBusEvent(m); });
}

}  // namespace corvane::web
