#pragma once
// The two steps of a save of the NPC store's file: which records it keeps, and their encoding and writing.
// Both take the store lock in short holds and let it go between them, so the line consumer and the other
// tasks never wait long for a save of thousands of people.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/file_view.h"
#include "platform/files.h"
#include "program/base/clock.h"
#include "program/base/jsonwriter.h"
#include "program/npcs/npc.h"
#include "program/npcs/npcstore.h"

namespace corvane::npcs {

// The store file's style: compact, and lists a record has never filled written as null.
inline constexpr JsonStyle kStoreStyle{.emptyListsAsNull = true};

// A record kept by a save, under its store key.
using KeptRecord = std::pair<std::string, std::shared_ptr<NPC>>;

// The records a save at `now` keeps, persistent ones and anyone seen within kKeepUnseen, in ascending byte
// order of their keys; the others leave the store, and their entity ids with them. The store's map is
// walked a run of its buckets per hold of the store lock. A record that is there throughout is seen once;
// one added or replaced meanwhile is seen in its old or its new form, or not at all. The caller
// serialises saves and does not hold the store lock.
std::vector<KeptRecord> takeKeptRecords(SystemTime now);

// What a save wrote for one record: the fingerprint of the record as written (jsonfingerprint.h) and
// where its member text ("key":{...}, without the comma) lies in the file.
struct SavedRecord {
  std::uint64_t fingerprint = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The file a save wrote, as it stood right after: the next save copies the texts of the records whose
// fingerprints did not change from it instead of encoding them again.
struct SavedFile {
  platform::FileIdentity identity;
  std::unordered_map<std::string, SavedRecord> records;
};

// What the previous save's file holds for each kept record, in their order: nullptr for a record it
// does not hold.
std::vector<const SavedRecord*> savedEntriesOf(const std::vector<KeptRecord>& kept, const SavedFile& saved);

// The previous save's file, open (the reader's identity is the saved one), what it holds for each kept
// record (savedEntriesOf), and the fingerprints of the kept records now; both in the kept records' order.
struct PreviousSave {
  platform::FileReader& file;
  const std::vector<const SavedRecord*>& entries;
  const std::vector<std::uint64_t>& fingerprints;
};

// The fingerprints of the kept records (jsonfingerprint.h), in their order: the saved entry's for a
// record that has one (savedEntriesOf) and that is not among changed, else taken under the store lock,
// in short holds of it. changed must hold every change since the saved fingerprints were taken: each
// save takes the changes at its start, before it fingerprints. The caller does not hold the store lock.
std::vector<std::uint64_t> fingerprintKeptRecords(const std::vector<KeptRecord>& kept, const ChangedRecords& changed,
                                                  const std::vector<const SavedRecord*>& entries);

// The failure of a save that found the previous file other than it was, or could not read it again.
inline constexpr std::string_view kPreviousFileChanged = "the previous npcs.json is not the one this program wrote";

// Writes the file's text for the kept records to file, which the caller then commits. Each record is
// encoded while the store lock is held, which guards its fields, so it is written as it stood at one
// moment; a batch of records per hold of about a millisecond, which a large store's save encodes on a
// few threads at once. With a previous save, a record whose fingerprint is the one the previous file
// holds its text for is copied from that file (the same bytes an encoding gives). The text goes to the file on a thread of its own,
// without the lock; so does the copy, which checks that each copied text starts with its record's key
// and fails the write with kPreviousFileChanged when the previous file is not what it was. wrote, when given, gets what was
// written for each kept record, in the same order. The first failed write, if any. The caller
// serialises saves and does not hold the store lock.
Result<void> writeKeptRecords(platform::AtomicFile& file, const std::vector<KeptRecord>& kept,
                              std::optional<PreviousSave> previous = std::nullopt,
                              std::vector<SavedRecord>* wrote = nullptr);

// The store lock's holds by saves since the last reset, counted for the benchmarks: each hold's wall time
// and the saver's processor time in it, which falls short of the wall time when the saver was off the
// processor while it held the lock. byWall and byCpu count the holds up to each of kHoldBounds, the last
// the longer ones. Keeping the count costs a save about a microsecond a hold. Both functions below may be
// called from any thread.
struct SaveLockHolds {
  static constexpr std::array<std::chrono::microseconds, 8> kHoldBounds{
      std::chrono::microseconds(250),  std::chrono::microseconds(500),  std::chrono::microseconds(1000),
      std::chrono::microseconds(1500), std::chrono::microseconds(2000), std::chrono::microseconds(3000),
      std::chrono::microseconds(5000), std::chrono::microseconds(10000)};
  std::uint64_t holds = 0;
  std::array<std::uint64_t, kHoldBounds.size() + 1> byWall{}, byCpu{};
  std::chrono::nanoseconds longestWall{}, longestCpu{};
  std::chrono::nanoseconds cpuOfLongestWall{};  // the processor time of the hold longest on the wall
};
SaveLockHolds saveLockHolds();
void resetSaveLockHolds();

}  // namespace corvane::npcs
