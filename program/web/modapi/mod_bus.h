#pragma once
// The program's view of the outside mod bus, as the plug-in reports it ("vmods" lists the mods on the
// bus, "vev" forwards their events), the key chords of those mods pressed in the game, and the extra
// keys the built-in plug-ins want watched. The program never reads the bus itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"
#include "program/link/messages.h"

namespace corvane::web {

// What a plug-in hands the mod bus: the keys it wants the game to report, a handler of those keys going
// down (each press on a task of its own) and a handler of one mod's bus events.
using ModKeyList = std::function<std::vector<std::int64_t>()>;
using ModKeyHandler = std::function<void(std::int64_t vk)>;
using BusHandler = std::function<void(const std::string& name, const std::vector<Json>& args)>;

// A mod is present while it was listed this recently, and running while its heartbeat changed this
// recently.
inline constexpr auto kModPresentFor = std::chrono::seconds(15);
inline constexpr auto kModRunningFor = std::chrono::seconds(8);
// How long after a press's delay a key-down of that key counts as the program's own press.
inline constexpr auto kOwnPressSlack = std::chrono::milliseconds(800);
// Bus events queued per sender while its handler is busy; older ones are dropped past it.
inline constexpr std::size_t kBusEventsQueued = 256;

// Stores the game's executable path (from the hello). Line consumer.
void setGameExe(std::string path);

// The folder a path text lies in, for Windows ("C:\Games\x.exe" -> "C:\Games", "C:\x.exe" -> "C:\") and
// POSIX texts alike; "" for a bare name.
std::string parentFolderText(std::string_view path);
// folder joined with name by the folder's own separator.
std::string joinPathText(std::string_view folder, std::string_view name);
// The executable's folder and up to three of its parents, nearest first.
std::vector<std::string> gameDirsOf(std::string_view exe);
std::vector<std::string> gameDirs();

// Where another mod's file lies: an explicit path that exists (a folder gives file inside it), else
// mods/<mod>/<file> under the first of gameDirs() that holds it; "" when none exists. Any task.
std::string viperModFile(std::string_view explicitPath, std::string_view mod, std::string_view file);

// The "vmods" and "vev" handlers (line consumer). A sender's events reach its handler in order, on a
// background task, so a slow handler never holds up the game's lines.
void onBusMods(const VmodsMsg& message);
void onBusEvent(const VevMsg& message);
// Registers (or replaces) the handler of one sender's bus events. At install.
void onViperBusEvents(const std::string& mod, BusHandler handler);

bool viperModInstalled(std::string_view name);
bool viperModRunning(std::string_view name);
// {bus, mods (null before any mod was seen), game_exe} for the dashboard state.
Json viperStatus();

// A chord's virtual key (0 for none) and modifier bits (1 Ctrl, 2 Shift, 4 Alt).
std::pair<std::int64_t, int> parseKeyChord(std::string_view text);
// Sends VKEY for the chord after delayMs; false, and nothing sent, for a chord without a key. Any task.
bool pressModKey(std::string_view chord, int delayMs);
// Whether a key-down of that key is still the program's own press.
bool pressedByCorvane(std::int64_t key);

// Registers (or replaces) under a name the keys a plug-in wants the game to report. At install.
void registerModKeys(const std::string& name, ModKeyList keys);
// Adds a handler of watched keys going down in the game (each press on a task of its own). At install.
void addModKeyHandler(ModKeyHandler handler);
// Every provider's keys, joined and sorted (repeats stay).
std::vector<int> modWatchKeys();
// Sends the game settings again when the watched-key text changed since it was last sent.
void refreshModKeys();
// A key went down in the game: each handler gets it on a task of its own, unless the program pressed
// it or its in-game menu is open.
void modKeyDown(std::int64_t key);

// Makes the bus view and fills the watched keys, the hello step and the two message handlers. Install only.
void installModBus();

}  // namespace corvane::web
