#include "program/npcs/npcfile_write.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_set>

#include "program/base/jsonstream.h"
#include "program/base/timestamp.h"
#include "program/npcs/npcfile.h"
#include "program/npcs/npcstore.h"

namespace corvane::npcs {
namespace {

using Steady = std::chrono::steady_clock;

// How long one hold of the store lock lasts, give or take a record: the walk of the map stops at it; the
// encoding sizes its batches to it from the pace of the batch before.
constexpr std::chrono::microseconds kWalkHold{1000};
constexpr std::chrono::microseconds kEncodeHold{2000};

// Threads that encode beside the saver; like the load's decoders, a few.
constexpr unsigned kEncodeHelpers = 3;

// Bytes per write of the file: few writes for a file of tens of megabytes.
constexpr std::size_t kWriteBytes = std::size_t{1} << 20;

// The room each text buffer starts with, and about the most one part of a batch writes: the buffers
// grow to what the parts need and keep that room from batch to batch.
constexpr std::size_t kPartBytes = std::size_t{1} << 18;
constexpr std::size_t kPartMostBytes = std::size_t{1} << 20;

// A mutex does not queue its waiters: without a pause the saver could take it straight back before a
// waiter it woke runs (yielding is not enough on a busy machine).
void letWaitersIn() { std::this_thread::sleep_for(std::chrono::microseconds(50)); }

bool keeps(const NPC& npc, SystemTime now) {
  return npc.Persistent || (!npc.LastSeen.isZero() && now - npc.LastSeen.at() < kKeepUnseen);
}

// Writes texts of the file on a thread of its own while the saver encodes the next ones. A fixed number
// of buffers go round: filled by the encoders, queued, copied into the next write, given back.
class ChunkWriter {
 public:
  ChunkWriter(platform::AtomicFile& file, std::size_t buffers) : file_(file), spare_(buffers) {
    for (auto& b : spare_) b.reserve(kPartBytes);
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
  // Texts are gathered into writes of kWriteBytes or more, and each buffer goes back as soon as its text
  // is copied: the encoders wait for the disk only when it falls behind by all the buffers.
  void run() {
    std::string gathered;
    gathered.reserve(kWriteBytes + kPartBytes);
    for (;;) {
      std::string text;
      bool last = false;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty() || done_; });
        last = queue_.empty();
        if (!last) {
          text = std::move(queue_.front());
          queue_.pop_front();
        }
      }
      if (!last) {
        gathered += text;
        text.clear();
        {
          std::lock_guard lock(mutex_);
          spare_.push_back(std::move(text));
        }
        changed_.notify_all();
      }
      if (gathered.size() >= kWriteBytes || (last && !gathered.empty())) {
        auto written = failedOnce() ? Result<void>{} : file_.write(gathered);
        gathered.clear();
        if (!written) {
          std::lock_guard lock(mutex_);
          if (!failed_) failed_ = true, result_ = std::move(written);
        }
      }
      if (last) return;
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

// A run of the kept records that one thread encodes into a text of its own.
struct Part {
  std::span<const KeptRecord> records;
  bool afterMembers = false;  // records come before this run in the file
  std::string* text = nullptr;
};

void encodePart(const Part& part) {
  JsonWriter w(*part.text, kStoreStyle);
  w.continueObject(part.afterMembers);
  for (const auto& [key, npc] : part.records) {
    w.key(key);
    writeJson(w, *npc);
  }
}

// The saver's thread and a few helpers, which encode the parts of one batch at once. The saver holds the
// store lock from before it hands the parts out until every part is written, so the helpers read the
// records under the saver's hold, and every record as it stood at one moment. Each thread takes the next
// part not taken yet; the saver takes parts too, so a helper that the system runs late costs the hold
// no more than the part it has started.
class PartEncoders {
 public:
  explicit PartEncoders(unsigned helpers) {
    for (unsigned i = 0; i < helpers; ++i) helpers_.emplace_back([this] { run(); });
  }
  ~PartEncoders() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    start_.notify_all();
    helpers_.clear();  // joined before the members they use go
  }
  std::size_t helpers() const { return helpers_.size(); }

  // Encodes each part into its text and returns once all are written: false when one of them could not
  // be (memory ran out). The caller holds the store lock.
  bool encode(std::span<const Part> parts) {
    {
      std::lock_guard lock(mutex_);
      parts_ = parts;
      next_ = 0;
      unfinished_ = parts.size();
      failed_ = false;
      ++round_;
    }
    start_.notify_all();
    encodeTaken();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return unfinished_ == 0; });
    return !failed_;
  }

 private:
  // Encodes parts of the current round until none is left to take.
  void encodeTaken() {
    for (;;) {
      const Part* part = nullptr;
      {
        std::lock_guard lock(mutex_);
        if (next_ >= parts_.size()) return;
        part = &parts_[next_++];
      }
      bool ok = true;
      try {
        encodePart(*part);
      } catch (const std::exception&) {
        ok = false;
      }
      bool last = false;
      {
        std::lock_guard lock(mutex_);
        failed_ = failed_ || !ok;
        last = --unfinished_ == 0;
      }
      if (last) finished_.notify_one();
    }
  }
  void run() {
    LocalOffsetMemo offsets;  // the memo is per thread
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        start_.wait(lock, [&] { return stopping_ || round_ != seen; });
        if (stopping_) return;
        seen = round_;
      }
      encodeTaken();
    }
  }

  std::mutex mutex_;  // guards the members below
  std::condition_variable start_;
  std::condition_variable finished_;
  std::span<const Part> parts_;
  std::size_t next_ = 0;        // the next part to take
  std::size_t unfinished_ = 0;  // parts of this round not written yet
  std::uint64_t round_ = 0;
  bool failed_ = false;
  bool stopping_ = false;
  std::vector<std::jthread> helpers_;  // last: joined before the members they use go
};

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
  for (bool first = true;; first = false) {
    if (!first) letWaitersIn();
    std::lock_guard lock(storeMutex());
    auto& maps = storeMaps();
    auto& records = maps.records;
    if (first) {
      kept.reserve(records.size());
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
  PartEncoders encoders(std::min(kEncodeHelpers, std::max(1u, std::thread::hardware_concurrency()) - 1));
  // Twice as many parts as threads, so that the saver can take over a late helper's share.
  const std::size_t width = 2 * (encoders.helpers() + 1);
  LocalOffsetMemo offsets;  // the saver's own; each helper has one
  // Two buffers per part: one batch is written while the next is encoded.
  ChunkWriter writer(file, 2 * width);
  std::vector<std::string> texts(width);
  std::vector<Part> parts;
  parts.reserve(width);
  std::size_t batch = width;  // records per hold, from the pace of the batch before
  for (std::size_t at = 0; at < kept.size();) {
    if (at > 0) letWaitersIn();
    const std::size_t count = std::min(batch, kept.size() - at);
    const std::size_t used = std::min(width, count);
    parts.clear();
    for (std::size_t i = 0, from = at; i < used; ++i) {
      const std::size_t size = count / used + (i < count % used ? 1 : 0);
      texts[i] = writer.take();
      if (at == 0 && i == 0) texts[i] += '{';
      parts.push_back({std::span(kept).subspan(from, size), from > 0, &texts[i]});
      from += size;
    }
    bool encoded = false;
    Steady::duration took{};
    {
      std::lock_guard lock(storeMutex());
      const auto started = Steady::now();
      encoded = encoders.encode(parts);
      took = Steady::now() - started;
    }
    if (!encoded) return fail("not enough memory to encode the store");
    std::size_t bytes = 0;
    bool handed = true;
    for (std::size_t i = 0; i < used; ++i) {
      bytes += texts[i].size();
      handed = writer.hand(std::move(texts[i])) && handed;
    }
    if (!handed) break;  // the writer's failure is returned below
    at += count;
    // As many records as the hold's time allows at this pace, at most twice as many as now, and about
    // kPartMostBytes a part at most.
    const double perRecord = std::chrono::duration<double>(took).count() / static_cast<double>(count);
    const double fits = perRecord > 0 ? std::chrono::duration<double>(kEncodeHold).count() / perRecord : 2.0 * count;
    const double room = static_cast<double>(width * kPartMostBytes) * static_cast<double>(count) /
                        static_cast<double>(std::max<std::size_t>(bytes, 1));
    batch = static_cast<std::size_t>(
        std::clamp(std::min(fits, room), static_cast<double>(width), static_cast<double>(std::max(2 * count, width))));
  }
  std::string closing = writer.take();
  closing = kept.empty() ? "{}" : "}";
  writer.hand(std::move(closing));
  return writer.finish();
}

}  // namespace corvane::npcs
