#include "program/npcs/npcfile_write.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_set>

#include "platform/threads.h"
#include "program/base/jsonfingerprint.h"
#include "program/base/jsonstream.h"
#include "program/base/program.h"
#include "program/base/timestamp.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npcstore.h"

namespace corvane::npcs {
namespace {

using Steady = std::chrono::steady_clock;

// How long one hold of the store lock lasts: the walk of the map stops at it give or take a bucket, the
// encoding give or take a run of records (a run is sized to take a small part of a hold).
constexpr std::chrono::microseconds kWalkHold{1000};
constexpr std::chrono::microseconds kEncodeHold{1000};

// A mutex does not queue its waiters: without a pause the saver could take it straight back before a
// waiter it woke runs (yielding is not enough on a busy machine).
void letWaitersIn() { std::this_thread::sleep_for(std::chrono::microseconds(50)); }

// The holds counted since the last reset (a part).
struct SaveHoldLog {
  std::mutex mutex;  // guards holds; taken inside the store lock, never around it
  SaveLockHolds holds;
};

std::size_t boundIndex(std::chrono::nanoseconds length) {
  const auto& bounds = SaveLockHolds::kHoldBounds;
  return static_cast<std::size_t>(std::lower_bound(bounds.begin(), bounds.end(), length) - bounds.begin());
}

// Times one hold of the store lock: made after the lock is taken, destroyed before it is let go.
class HoldTimer {
 public:
  HoldTimer() : wall_(Steady::now()), cpu_(platform::thisThreadCpuTime()) {}
  ~HoldTimer() {
    const std::chrono::nanoseconds cpu = platform::thisThreadCpuTime() - cpu_, wall = Steady::now() - wall_;
    auto& log = part<SaveHoldLog>();
    std::lock_guard lock(log.mutex);
    auto& h = log.holds;
    ++h.holds;
    ++h.byWall[boundIndex(wall)];
    ++h.byCpu[boundIndex(cpu)];
    if (wall > h.longestWall) h.longestWall = wall, h.cpuOfLongestWall = cpu;
    h.longestCpu = std::max(h.longestCpu, cpu);
  }
  HoldTimer(const HoldTimer&) = delete;
  HoldTimer& operator=(const HoldTimer&) = delete;

 private:
  Steady::time_point wall_;
  std::chrono::nanoseconds cpu_;
};

bool keeps(const NPC& npc, SystemTime now) {
  return npc.Persistent || (!npc.LastSeen.isZero() && now - npc.LastSeen.at() < kKeepUnseen);
}

// A record's text that the previous file holds, to be copied from there: where it lies, its key (to check
// the bytes found there), and whether a comma goes before it. Or, with text, a record encoded anew, its
// comma included, that goes between the copied ones.
struct CopiedText {
  std::uint64_t offset = 0, size = 0;
  const std::string* key = nullptr;
  bool comma = false;
  const std::string* text = nullptr;
};

// The texts of one hold: runs of records, each encoded whole into a text of its own, in file order; or
// records whose texts are copied from the previous file.
struct Batch {
  std::vector<std::string> runs;  // kept between holds for their room; only the first used count
  std::size_t used = 0;
  std::vector<CopiedText> copies;  // in file order; when there are any, the runs are not used
};

// Whether text holds a record's member text as the previous save wrote it for this key.
bool looksLikeRecord(std::string_view text, const std::string& key) {
  if (text.size() < key.size() + 5 || text.front() != '"' || text.back() != '}') return false;
  if (!plainJsonKey(key)) return true;  // its escapes are the writer's business; the quote and brace are checked
  return text.compare(1, key.size(), key) == 0 && text.substr(key.size() + 1, 3) == "\":{";
}

// Writes the batches of the file on a thread of its own while the saver encodes the next ones. A fixed
// number of batches go round: filled by the saver, queued, written (a batch's runs in one call), given
// back.
class BatchWriter {
 public:
  BatchWriter(platform::AtomicFile& file, std::size_t batches, platform::FileReader* previous)
      : file_(file), previous_(previous), spare_(batches) {
    thread_ = std::jthread([this] { run(); });
  }
  ~BatchWriter() { (void)finish(); }

  // An empty batch to fill, once the writer has one to spare; beforeWaiting runs first when none is
  // spare yet. Not while holding the store lock: it may wait for a write.
  template <class BeforeWaiting>
  Batch take(BeforeWaiting&& beforeWaiting) {
    std::unique_lock lock(mutex_);
    if (spare_.empty()) beforeWaiting();
    changed_.wait(lock, [&] { return !spare_.empty(); });
    Batch batch = std::move(spare_.back());
    spare_.pop_back();
    for (auto& run : batch.runs) run.clear();  // a hold may have encoded no run of its own
    batch.used = 0;
    batch.copies.clear();
    return batch;
  }
  // Queues a filled batch; false once a write has failed (the batch is dropped).
  bool hand(Batch batch) {
    {
      std::lock_guard lock(mutex_);
      if (failed_) return false;
      queue_.push_back(std::move(batch));
    }
    changed_.notify_all();
    return true;
  }
  // Waits until every queued batch is written; the first write's failure, if any.
  Result<void> finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return std::move(result_);
  }

 private:
  void run() {
    for (;;) {
      Batch batch;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || done_; });
        if (queue_.empty()) return;
        batch = std::move(queue_.front());
        queue_.pop_front();
      }
      auto written = failedOnce()            ? Result<void>{}
                     : !batch.copies.empty() ? copy(batch.copies)
                                             : file_.write(std::span(batch.runs).first(batch.used));
      {
        std::lock_guard lock(mutex_);
        if (!written && !failed_) failed_ = true, result_ = std::move(written);
        spare_.push_back(std::move(batch));
      }
      changed_.notify_all();
    }
  }
  bool failedOnce() {
    std::lock_guard lock(mutex_);
    return failed_;
  }
  // Copies texts from the previous file, a span of texts lying end to end there per read of about
  // kCopyPiece, each checked to start with its key where it should.
  Result<void> copy(const std::vector<CopiedText>& copies) {
    constexpr std::uint64_t kCopyPiece = 1 << 20;
    if (!previous_) return fail(std::string(kPreviousFileChanged));
    for (std::size_t a = 0; a < copies.size();) {
      if (copies[a].text) {
        TRY(file_.write(*copies[a].text));
        ++a;
        continue;
      }
      std::size_t b = a + 1;
      std::uint64_t end = copies[a].offset + copies[a].size;
      while (b < copies.size() && !copies[b].text && copies[b].offset == end + 1 && end - copies[a].offset < kCopyPiece)
        end = copies[b].offset + copies[b].size, ++b;
      buffer_.clear();
      if (copies[a].comma) buffer_ += ',';
      const std::size_t base = buffer_.size();
      if (!previous_->readAt(copies[a].offset, end - copies[a].offset, buffer_))
        return fail(std::string(kPreviousFileChanged));
      const std::string_view read(buffer_);
      for (std::size_t k = a; k < b; ++k) {
        const std::size_t at = base + (copies[k].offset - copies[a].offset);
        const bool joined = k + 1 == b || read[at + copies[k].size] == ',';
        if (!joined || !looksLikeRecord(read.substr(at, copies[k].size), *copies[k].key))
          return fail(std::string(kPreviousFileChanged));
      }
      TRY(file_.write(read));
      a = b;
    }
    return {};
  }

  platform::AtomicFile& file_;
  platform::FileReader* previous_;  // used on the writer's thread only
  std::string buffer_;              // the copy's bytes on their way
  std::mutex mutex_;                // guards the members below
  std::condition_variable changed_;
  std::deque<Batch> queue_;
  std::vector<Batch> spare_;
  bool done_ = false;
  bool failed_ = false;
  Result<void> result_;
  std::jthread thread_;  // last: joined before the members it uses go
};

// Encoders that help the saver within its holds of the store lock: no record changes while it holds the
// lock, so several threads encode at once. Each round runs the round's work once on each of up to
// `parts` threads, the saver's among them; a helper slow to wake finds its share claimed or the hold's
// time up and does nothing. Between a save's holds the helpers spin a little before they sleep: a
// sleeper's wake-up costs a good part of a hold. While the saver waits for the disk they sleep instead
// (rest), and expect wakes them for the next round ahead of the saver's pause before its hold.
class EncodeCrew {
 public:
  using Part = std::function<void()>;

  explicit EncodeCrew(std::size_t helpers) {
    for (std::size_t i = 0; i < helpers; ++i) threads_.emplace_back([this] { serve(); });
  }
  ~EncodeCrew() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    published_.store(~std::uint64_t{0});
    wake_.notify_all();
    threads_.clear();  // joins
  }
  EncodeCrew(const EncodeCrew&) = delete;
  EncodeCrew& operator=(const EncodeCrew&) = delete;

  // The next round is a while off (the saver waits for the disk): helpers sleep rather than spin.
  void rest() { expected_.store(false); }
  // A round comes soon: sleeping helpers wake and spin for it.
  void expect() {
    bool sleepers = false;
    {
      std::lock_guard lock(mutex_);
      expected_.store(true);  // before the call is counted: a helper it wakes spins
      ++calls_;
      sleepers = sleeping_ > 0;
    }
    if (sleepers) wake_.notify_all();
  }
  // Runs part on this thread and on helpers, up to parts times in all; returns once every run is over.
  void run(std::size_t parts, const Part& part) {
    std::uint64_t round = 0;
    bool sleepers = false;
    {
      std::lock_guard lock(mutex_);
      round = ++round_;
      part_ = &part;
      parts_ = parts;
      done_.store(0);
      next_.store(round << 32);
      sleepers = sleeping_ > 0;
    }
    published_.store(round);
    if (sleepers) wake_.notify_all();
    claim(round, part, parts);
    // The helpers' shares end with a run each at most past the hold's time.
    for (int spins = 0; done_.load() != parts; ++spins)
      if (spins > 1000) std::this_thread::yield();
    std::lock_guard lock(mutex_);
    part_ = nullptr;
  }

 private:
  static constexpr std::chrono::microseconds kSpinBeforeSleep{250};

  void serve() {
    platform::nameThisThread("npc save");
    LocalOffsetMemo offsets;
    std::uint64_t seen = 0, called = 0;
    for (;;) {
      const auto spinUntil = Steady::now() + kSpinBeforeSleep;
      while (published_.load() == seen && expected_.load() && Steady::now() < spinUntil) {
      }
      const Part* part = nullptr;
      std::size_t parts = 0;
      {
        std::unique_lock lock(mutex_);
        ++sleeping_;
        wake_.wait(lock, [&] { return closing_ || (round_ != seen && part_) || calls_ != called; });
        --sleeping_;
        if (closing_) return;
        called = calls_;
        if (round_ == seen || !part_) continue;  // woken by expect: spin for the round
        seen = round_;
        part = part_;
        parts = parts_;
      }
      claim(seen, *part, parts);
    }
  }
  // Takes the round's shares that are left, one at a time. A helper that comes late, once the round is
  // over and the next has begun, claims nothing of the next one by this round's number.
  void claim(std::uint64_t round, const Part& part, std::size_t parts) {
    for (;;) {
      std::uint64_t at = next_.load();
      if ((at >> 32) != round || (at & 0xFFFFFFFFu) >= parts) return;
      if (!next_.compare_exchange_weak(at, at + 1)) continue;
      part();
      done_.fetch_add(1);
    }
  }

  std::mutex mutex_;  // guards the members below but the atomics
  std::condition_variable wake_;
  std::uint64_t round_ = 0;
  const Part* part_ = nullptr;
  std::size_t parts_ = 0;
  int sleeping_ = 0;
  std::uint64_t calls_ = 0;  // expect's calls
  bool closing_ = false;
  std::atomic<bool> expected_{true};         // false while the saver waits for the disk
  std::atomic<std::uint64_t> published_{0};  // the newest round, read by spinning helpers
  std::atomic<std::uint64_t> next_{0};       // the round in the high half, the next share to claim in the low
  std::atomic<std::size_t> done_{0};         // the round's shares that are over
  std::vector<std::jthread> threads_;        // last: joined before the members they use go
};

// How many threads encode a save of n records: the saver alone for a few, else with up to three helpers.
std::size_t encodersFor(std::size_t n) {
  if (n < 64) return 1;
  return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
}

// Appends records to text as members of the file's object; afterMembers: records come before them in
// the file. saved[i] gets what was written for records[i].
void encodeRun(std::span<const KeptRecord> records, bool afterMembers, std::string& text, SavedRecord* saved) {
  JsonWriter w(text, kStoreStyle);
  w.continueObject(afterMembers);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& [key, npc] = records[i];
    const std::size_t start = text.size() + (afterMembers || i > 0 ? 1 : 0);  // past the comma
    w.key(key);
    writeJson(w, *npc);
    saved[i].size = text.size() - start;
    saved[i].fingerprint = jsonFingerprint(*npc);
  }
}

// Records per run are sized from the pace of the holds before so that a run takes about kRunTime: a
// claimed run is done whole, so a hold ends past its time by about a run.
constexpr std::chrono::nanoseconds kRunTime{std::chrono::microseconds(30)};

}  // namespace

std::vector<KeptRecord> takeKeptRecords(SystemTime now) {
  std::vector<KeptRecord> kept;
  std::vector<std::shared_ptr<NPC>> dropped;  // destroyed after the last hold
  // Between holds a bucket keeps its records unless the map grows and spreads them anew: then the walk
  // starts over, passes the keys it has taken already, and goes to the end in that hold, so a map that
  // keeps growing cannot keep it from finishing (a map doubles its buckets rarely).
  std::unordered_set<std::string> taken;
  bool again = false;
  std::size_t buckets = 0, bucket = 0;
  std::vector<std::string> leaving;
  // The room for the list is taken before the first hold: an allocation this large may first tidy the
  // allocator's free lists, which after many records were freed took up to 15 ms.
  std::size_t count = 0;
  {
    std::lock_guard lock(storeMutex());
    count = recordCountHeld();
  }
  kept.reserve(count + count / 8);
  for (bool first = true;; first = false) {
    if (!first) letWaitersIn();
    std::lock_guard lock(storeMutex());
    HoldTimer timed;
    // Read in place and dropped through the store, which leaves the other records counted as unchanged.
    const auto& records = detail::recordsHeld();
    if (first) {
      buckets = records.bucket_count();
    } else if (records.bucket_count() != buckets) {
      if (!again)
        for (const auto& k : kept) taken.insert(k.first);
      again = true;
      buckets = records.bucket_count();
      bucket = 0;
    }
    const auto started = Steady::now();
    for (std::size_t step = 1; bucket < buckets; ++bucket, ++step) {
      if (!again && step % 64 == 0 && Steady::now() - started >= kWalkHold) break;
      for (auto it = records.cbegin(bucket); it != records.cend(bucket); ++it) {
        const auto& [key, npc] = *it;
        if (again && !taken.insert(key).second) continue;
        if (keeps(*npc, now)) kept.emplace_back(key, npc);
        else leaving.push_back(key);
      }
    }
    // Erasing leaves the other records in their buckets: a map never shrinks its buckets on erase.
    for (const auto& key : leaving) dropped.push_back(detail::dropRecordHeld(key));
    leaving.clear();
    if (bucket >= buckets) break;
  }
  std::sort(kept.begin(), kept.end(), [](const KeptRecord& a, const KeptRecord& b) { return a.first < b.first; });
  return kept;
}

// On the saver's thread alone: a fingerprint costs a small part of an encoding, and helpers would spend
// more waiting between holds than they take off the saver. The clock is read once a run of records of
// about kFingerprintRun, which ends a hold that much past its time at most: a read of the clock costs
// as much as a small record's fingerprint.
std::vector<const SavedRecord*> savedEntriesOf(const std::vector<KeptRecord>& kept, const SavedFile& saved) {
  std::vector<const SavedRecord*> out(kept.size(), nullptr);
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (auto it = saved.records.find(kept[i].first); it != saved.records.end()) out[i] = &it->second;
  return out;
}

std::vector<std::uint64_t> fingerprintKeptRecords(const std::vector<KeptRecord>& kept, const ChangedRecords& changed,
                                                  const std::vector<const SavedRecord*>& entries) {
  constexpr std::chrono::nanoseconds kFingerprintRun{std::chrono::microseconds(100)};
  std::vector<std::uint64_t> out(kept.size());
  // A record that did not change since the last save took its fingerprint keeps it; the others are
  // fingerprinted under the lock.
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (entries[i] && !changed.has(kept[i].first)) out[i] = entries[i]->fingerprint;
    else todo.push_back(i);
  }
  LocalOffsetMemo offsets;
  std::size_t per = 16;
  for (std::size_t at = 0; at < todo.size();) {
    if (at > 0) letWaitersIn();
    std::lock_guard lock(storeMutex());
    HoldTimer timed;
    const auto started = Steady::now();
    const auto until = started + kEncodeHold;
    std::size_t done = 0;
    while (at < todo.size() && Steady::now() < until) {
      const std::size_t to = std::min(at + per, todo.size());
      for (; at < to; ++at, ++done) out[todo[at]] = jsonFingerprint(*kept[todo[at]].second);
    }
    const auto busy = (Steady::now() - started).count();
    if (busy > 0 && done > 0) {
      const double pace = static_cast<double>(done) / static_cast<double>(busy);
      per = std::clamp<std::size_t>(static_cast<std::size_t>(pace * static_cast<double>(kFingerprintRun.count())), 1,
                                    2 * per);
    }
  }
  return out;
}

Result<void> writeKeptRecords(platform::AtomicFile& file, const std::vector<KeptRecord>& kept,
                              std::optional<PreviousSave> previous, std::vector<SavedRecord>* wrote) {
  LocalOffsetMemo offsets;
  const std::size_t encoders = encodersFor(kept.size());
  // One batch more than the writer and the saver hold at once, so that a write the disk holds up does
  // not stop the encoding at once.
  BatchWriter writer(file, 3, previous ? &previous->file : nullptr);
  std::vector<SavedRecord> out(kept.size());
  if (previous)
    for (std::size_t i = 0; i < kept.size(); ++i) out[i].fingerprint = previous->fingerprints[i];
  // Whether the previous file holds the record's text as it stands; then previous->entries[i] says where.
  auto copied = [&](std::size_t i) {
    return previous && previous->entries[i] && previous->entries[i]->fingerprint == out[i].fingerprint;
  };
  // The records to encode, when they are few beside those copied (the people in view since the last
  // save): the saver encodes them first, in as few holds as they fit, and the file is then written in
  // order with their texts between the copied ones. Encoding each where it falls would take a hold of
  // the lock for each, and helpers spinning between such short holds cost more than they do.
  std::vector<std::size_t> fresh;
  if (previous)
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (!copied(i)) fresh.push_back(i);
  const bool fewFresh = previous && fresh.size() <= kept.size() / 8;
  std::optional<EncodeCrew> crew;
  if (!fewFresh) crew.emplace(encoders - 1);
  auto rest = [&] {
    if (crew) crew->rest();
  };
  bool failed = false;
  auto hand = [&](Batch batch) {
    if (!writer.hand(std::move(batch))) failed = true;  // the writer's failure is returned below
  };
  {
    Batch opening = writer.take([] {});
    if (opening.runs.empty()) opening.runs.resize(1);
    opening.runs[0] = "{";
    opening.used = 1;
    hand(std::move(opening));
  }
  std::size_t per = 4;  // records per run (see kRunTime)
  // Encodes the records [from, to).
  auto encode = [&](std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to && !failed;) {
      Batch batch = writer.take(rest);
      crew->expect();
      if (at > 0) letWaitersIn();
      // A hold encodes at most this many runs: enough for every encoder through the hold at the pace
      // measured, and room for the slots is made before the lock is taken.
      const std::size_t runsLeft = (to - at + per - 1) / per;
      const std::size_t most = std::min(runsLeft, encoders * static_cast<std::size_t>(kEncodeHold / kRunTime) * 2 + 8);
      if (batch.runs.size() < most) batch.runs.resize(most);
      std::atomic<std::size_t> claimed{0};
      std::atomic<std::int64_t> busy{0};
      {
        std::lock_guard lock(storeMutex());
        HoldTimer timed;
        const auto until = Steady::now() + kEncodeHold;
        crew->run(encoders, [&] {
          const auto started = Steady::now();
          for (;;) {
            if (Steady::now() >= until) break;
            const std::size_t i = claimed.fetch_add(1);
            if (i >= most) break;
            const std::size_t first = at + i * per, n = std::min(per, to - first);
            encodeRun(std::span(kept).subspan(first, n), first > 0, batch.runs[i], &out[first]);
          }
          busy.fetch_add((Steady::now() - started).count());
        });
      }
      // Every run claimed was encoded whole, so the hold's text is its first runs end to end.
      const std::size_t runs = std::min(claimed.load(), most);
      const std::size_t encoded = std::min(runs * per, to - at);
      at += encoded;
      batch.used = runs;
      hand(std::move(batch));
      if (busy.load() > 0 && encoded > 0) {
        const double pace = static_cast<double>(encoded) / static_cast<double>(busy.load());
        per =
            std::clamp<std::size_t>(static_cast<std::size_t>(pace * static_cast<double>(kRunTime.count())), 1, 2 * per);
      }
    }
  };
  constexpr std::size_t kCopiesPerBatch = 4096;
  std::vector<std::string> freshTexts(fewFresh ? fresh.size() : 0);
  if (fewFresh) {
    for (std::size_t k = 0; k < fresh.size();) {
      if (k > 0) letWaitersIn();
      std::lock_guard lock(storeMutex());
      HoldTimer timed;
      const auto until = Steady::now() + kEncodeHold;
      do {
        const std::size_t i = fresh[k];
        encodeRun(std::span(kept).subspan(i, 1), i > 0, freshTexts[k], &out[i]);
        ++k;
      } while (k < fresh.size() && Steady::now() < until);
    }
  }
  std::size_t nextFresh = 0;
  for (std::size_t at = 0; fewFresh && at < kept.size() && !failed;) {
    Batch batch = writer.take([] {});
    for (const std::size_t to = std::min(kept.size(), at + kCopiesPerBatch); at < to; ++at) {
      if (nextFresh < fresh.size() && fresh[nextFresh] == at) {
        batch.copies.push_back({.text = &freshTexts[nextFresh++]});
      } else {
        const SavedRecord& was = *previous->entries[at];
        batch.copies.push_back({was.offset, was.size, &kept[at].first, at > 0});
        out[at].size = was.size;
      }
    }
    hand(std::move(batch));
  }
  // Else runs of records that changed are encoded, runs of records that did not are copied.
  for (std::size_t at = 0; !fewFresh && at < kept.size() && !failed;) {
    std::size_t to = at + 1;
    const bool copy = copied(at);
    while (to < kept.size() && copied(to) == copy && (!copy || to - at < kCopiesPerBatch)) ++to;
    if (!copy) {
      encode(at, to);
    } else {
      Batch batch = writer.take(rest);
      for (std::size_t i = at; i < to; ++i) {
        const SavedRecord& was = *previous->entries[i];
        batch.copies.push_back({was.offset, was.size, &kept[i].first, i > 0});
        out[i].size = was.size;
      }
      hand(std::move(batch));
    }
    at = to;
  }
  if (!failed) {
    Batch closing = writer.take([] {});
    if (closing.runs.empty()) closing.runs.resize(1);
    closing.runs[0] = "}";
    closing.used = 1;
    hand(std::move(closing));
  }
  TRY(writer.finish());
  if (wrote) {
    std::uint64_t offset = 1;  // past the opening brace; a comma after each text
    for (auto& saved : out) saved.offset = offset, offset += saved.size + 1;
    *wrote = std::move(out);
  }
  return {};
}

SaveLockHolds saveLockHolds() {
  auto& log = part<SaveHoldLog>();
  std::lock_guard lock(log.mutex);
  return log.holds;
}

void resetSaveLockHolds() {
  auto& log = part<SaveHoldLog>();
  std::lock_guard lock(log.mutex);
  log.holds = {};
}

}  // namespace corvane::npcs
