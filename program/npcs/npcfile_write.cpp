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
#include "program/base/jsonstream.h"
#include "program/base/program.h"
#include "program/base/timestamp.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npcstore.h"

namespace corvane::npcs {
namespace {

using Steady = std::chrono::steady_clock;

// How long one hold of the store lock lasts, give or take a record: the walk of the map and the encoding
// both stop at it. The encoding looks at the clock after every record rather than sizing its batches from
// the pace of the batch before: a batch sized so ran up to twice as long when the pace changed.
constexpr std::chrono::microseconds kWalkHold{1000};
constexpr std::chrono::microseconds kEncodeHold{1000};

// About the most one hold encodes, so that the file takes few writes, and the room each buffer starts
// with: a batch ends past the mark by a record at most.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kBufferBytes = kChunkBytes + kChunkBytes / 4;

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

// Writes texts of the file on a thread of its own while the saver encodes the next ones. A fixed number
// of buffers go round: filled by the saver, queued, written, given back.
class ChunkWriter {
 public:
  ChunkWriter(platform::AtomicFile& file, std::size_t buffers) : file_(file), spare_(buffers) {
    for (auto& b : spare_) b.reserve(kBufferBytes);
    thread_ = std::jthread([this] { run(); });
  }
  ~ChunkWriter() { (void)finish(); }

  // An empty buffer to fill, once the writer has one to spare. Not while holding the store lock: it
  // may wait for a write.
  std::string take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !spare_.empty(); });
    std::string buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
  }
  // Queues a filled buffer; false once a write has failed (the text is dropped).
  bool hand(std::string text) {
    {
      std::lock_guard lock(mutex_);
      if (failed_) return false;
      queue_.push_back(std::move(text));
    }
    changed_.notify_all();
    return true;
  }
  // Returns a buffer taken but not filled.
  void giveBack(std::string buffer) {
    buffer.clear();
    {
      std::lock_guard lock(mutex_);
      spare_.push_back(std::move(buffer));
    }
    changed_.notify_all();
  }
  // Waits until every queued text is written; the first write's failure, if any.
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
      std::string text;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || done_; });
        if (queue_.empty()) return;
        text = std::move(queue_.front());
        queue_.pop_front();
      }
      auto written = failedOnce() ? Result<void>{} : file_.write(text);
      text.clear();
      {
        std::lock_guard lock(mutex_);
        if (!written && !failed_) failed_ = true, result_ = std::move(written);
        spare_.push_back(std::move(text));
      }
      changed_.notify_all();
    }
  }
  bool failedOnce() {
    std::lock_guard lock(mutex_);
    return failed_;
  }

  platform::AtomicFile& file_;
  std::mutex mutex_;  // guards the members below
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::vector<std::string> spare_;
  bool done_ = false;
  bool failed_ = false;
  Result<void> result_;
  std::jthread thread_;  // last: joined before the members it uses go
};

// Encoders that help the saver within its holds of the store lock: no record changes while it holds the
// lock, so runs of the records are encoded on several threads at once, each into a text of its own, and
// the texts join end to end. Parts are claimed one at a time, by the saver too, so a helper slow to wake
// leaves its part to the saver instead of lengthening the hold.
class EncodeCrew {
 public:
  using Part = std::function<void(std::size_t)>;

  explicit EncodeCrew(std::size_t helpers) {
    for (std::size_t i = 0; i < helpers; ++i) threads_.emplace_back([this] { serve(); });
  }
  ~EncodeCrew() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    threads_.clear();  // joins
  }
  EncodeCrew(const EncodeCrew&) = delete;
  EncodeCrew& operator=(const EncodeCrew&) = delete;

  // Runs part(i) for every i below parts, on this thread and the helpers; returns once all have run.
  void run(std::size_t parts, const Part& part) {
    std::uint64_t round = 0;
    {
      std::lock_guard lock(mutex_);
      round = ++round_;
      part_ = &part;
      parts_ = parts;
      done_ = 0;
      next_.store(round << 32);
    }
    if (!threads_.empty()) wake_.notify_all();
    claim(round, part, parts);
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done_ == parts; });
    part_ = nullptr;
  }

 private:
  void serve() {
    platform::nameThisThread("npc save");
    LocalOffsetMemo offsets;
    std::uint64_t seen = 0;
    for (;;) {
      const Part* part = nullptr;
      std::size_t parts = 0;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return closing_ || (round_ != seen && part_); });
        if (closing_) return;
        seen = round_;
        part = part_;
        parts = parts_;
      }
      claim(seen, *part, parts);
    }
  }
  // Takes the round's parts that are left, one at a time. A helper that comes late, once the round is
  // over and the next has begun, claims nothing of the next one by this round's number.
  void claim(std::uint64_t round, const Part& part, std::size_t parts) {
    for (;;) {
      std::uint64_t at = next_.load();
      if ((at >> 32) != round || (at & 0xFFFFFFFFu) >= parts) return;
      if (!next_.compare_exchange_weak(at, at + 1)) continue;
      part(static_cast<std::size_t>(at & 0xFFFFFFFFu));
      std::lock_guard lock(mutex_);
      if (++done_ == parts) finished_.notify_all();
    }
  }

  std::mutex mutex_;  // guards the members below but next_
  std::condition_variable wake_, finished_;
  std::uint64_t round_ = 0;
  const Part* part_ = nullptr;
  std::size_t parts_ = 0, done_ = 0;
  bool closing_ = false;
  std::atomic<std::uint64_t> next_{0};  // the round in the high half, the next part to claim in the low
  std::vector<std::jthread> threads_;  // last: joined before the members they use go
};

// How many threads encode a save of n records: the saver alone for a few, else with up to three helpers.
std::size_t encodersFor(std::size_t n) {
  if (n < 64) return 1;
  return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
}

// Appends the first of records and those after it to text, as members of the file's object, until the
// hold's time is up or text reaches kChunkBytes; afterMembers: records come before them in the file.
// Returns how many it appended: one at least, when there is one.
std::size_t encodeRun(std::span<const KeptRecord> records, bool afterMembers, std::string& text,
                      Steady::time_point until) {
  JsonWriter w(text, kStoreStyle);
  w.continueObject(afterMembers);
  std::size_t count = 0;
  for (const auto& [key, npc] : records) {
    w.key(key);
    writeJson(w, *npc);
    ++count;
    if (text.size() >= kChunkBytes || Steady::now() >= until) break;
  }
  return count;
}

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
    auto& maps = storeMaps();
    auto& records = maps.records;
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
    for (const auto& key : leaving) {
      auto it = records.find(key);
      auto& npc = it->second;
      if (!npc->ID.empty())
        if (auto id = maps.ids.find(npc->ID); id != maps.ids.end() && id->second == key) maps.ids.erase(id);
      dropped.push_back(std::move(npc));
      records.erase(it);
    }
    leaving.clear();
    if (bucket >= buckets) break;
  }
  std::sort(kept.begin(), kept.end(), [](const KeptRecord& a, const KeptRecord& b) { return a.first < b.first; });
  return kept;
}

Result<void> writeKeptRecords(platform::AtomicFile& file, const std::vector<KeptRecord>& kept) {
  LocalOffsetMemo offsets;
  const std::size_t encoders = encodersFor(kept.size());
  EncodeCrew crew(encoders - 1);
  // A few buffers more than a hold fills, so that a write the disk holds up does not stop the encoding
  // at once.
  ChunkWriter writer(file, 2 * encoders + 2);
  std::vector<std::string> texts(encoders);
  std::vector<std::size_t> counts(encoders);
  std::vector<std::chrono::nanoseconds> took(encoders);
  // Records per part, sized from the pace of the parts before to fill most of a hold; every part also
  // stops when the hold's time is up.
  std::size_t per = 16;
  bool failed = false;
  for (std::size_t at = 0; at < kept.size() && !failed;) {
    if (at > 0) letWaitersIn();
    const std::size_t parts = std::min(encoders, (kept.size() - at + per - 1) / per);
    for (std::size_t k = 0; k < parts; ++k) texts[k] = writer.take();
    if (at == 0) texts[0] += '{';
    {
      std::lock_guard lock(storeMutex());
      HoldTimer timed;
      const auto until = Steady::now() + kEncodeHold;
      crew.run(parts, [&](std::size_t k) {
        const std::size_t from = at + k * per;
        const auto started = Steady::now();
        counts[k] = encodeRun(std::span(kept).subspan(from, std::min(per, kept.size() - from)), from > 0, texts[k],
                              until);
        took[k] = Steady::now() - started;
      });
    }
    // The parts join end to end up to the first one that stopped short of its run; those after it are
    // encoded again from where it stopped.
    std::size_t encoded = 0;
    std::chrono::nanoseconds spent{};
    const std::size_t base = at;
    std::size_t k = 0;
    while (k < parts) {
      const std::size_t from = base + k * per, length = std::min(per, kept.size() - from);
      encoded += counts[k];
      spent += took[k];
      at = from + counts[k];
      const bool whole = counts[k] == length;
      if (!writer.hand(std::move(texts[k++]))) {
        failed = true;  // the writer's failure is returned below
        break;
      }
      if (!whole) break;
    }
    for (; k < parts; ++k) writer.giveBack(std::move(texts[k]));
    if (spent.count() > 0) {
      const double pace = static_cast<double>(encoded) / static_cast<double>(spent.count());
      const double fits = pace * 0.8 * static_cast<double>(std::chrono::nanoseconds(kEncodeHold).count());
      per = std::clamp<std::size_t>(static_cast<std::size_t>(fits), 1, 2 * per);
    }
  }
  if (!failed) {
    std::string closing = writer.take();
    closing = kept.empty() ? "{}" : "}";
    writer.hand(std::move(closing));
  }
  return writer.finish();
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
