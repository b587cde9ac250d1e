#pragma once
// The NPC store's file: saves/<chain>/npcs.json, loaded at start and after a chain switch, saved every
// minute, at exit and on request. A save keeps persistent characters and anyone seen in the last two
// hours, and forgets the others in memory too.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "program/npcs/npc.h"

namespace corvane::npcs {

inline constexpr std::chrono::seconds kKeepUnseen{7200};
inline constexpr std::chrono::seconds kSaveEvery{60};

// chainDir()/npcs.json.
std::filesystem::path npcStorePath();

// Adds the current chain's records to the store; starts the saver task the first time it runs. A file
// that cannot be decoded is moved aside to npcs.bad-<time>.json (one log line) so no save overwrites it.
// Any thread; not while holding the store lock.
void loadNPCStore();
// Selects the kept records and encodes them in short holds of the store lock (npcfile_write.h) and
// writes the file without it. Once a save has written the file, the next encodes only the records whose
// fingerprints changed and copies the others' texts from that file while it is still the one written;
// when nothing changed, it leaves the file as it is. Saves are serialised; a failed save leaves the previous file, is logged
// (once until a save succeeds again) and is returned. Any thread; not while holding the store lock.
Result<void> saveNPCStore();

// The saver's stop and join; the exit save calls it first so no periodic save runs after the last one.
void stopNPCSaver();
// The saver's thread (a default id before it starts): lets a test on a manual clock ask whether it waits.
std::thread::id npcSaverThread();

// The same as the public functions, for the chain switch, which already holds the chain for itself.
void loadNPCStoreHeld();
Result<void> saveNPCStoreHeld();

// The file's text for these records (compact, members in ascending byte order of their keys). The
// records must not change meanwhile (copies, or the store lock held).
std::string encodeStore(const std::map<std::string, std::shared_ptr<NPC>>& records);

// A file name made from a store key: ":" becomes "_" and anything but letters, digits, "-", "_" and "."
// becomes "_"; never empty, never "." or "..".
std::string fileNameForKey(const std::string& key);

}  // namespace corvane::npcs
