#include "program/base/stored_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace corvane {
namespace {

// The block pool. Blocks up to kLargest bytes are slots of a multiple of kStep bytes, cut from chunks
// that are never handed back; a released slot goes on a free list of its size and is used again for a
// text of that size. Each thread keeps its own free lists and its own chunk, so that the many threads
// decoding a store at once never wait on each other; lists that grow long, and everything a thread
// holds when it ends, go to the depot, where other threads take them.
constexpr std::size_t kStep = 4;
constexpr std::size_t kSmallest = sizeof(char*);  // a free slot holds the next one's address
constexpr std::size_t kLargest = 256;
constexpr std::size_t kSizes = kLargest / kStep + 1;  // indexed by slot size / kStep
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kBatch = 128;  // free slots of one size moved to or from the depot at a time

std::size_t slotFor(std::size_t bytes) { return std::max(kSmallest, (bytes + kStep - 1) / kStep * kStep); }

char* nextOf(const char* slot) {
  char* next = nullptr;
  std::memcpy(&next, slot, sizeof next);
  return next;
}
void setNext(char* slot, char* next) { std::memcpy(slot, &next, sizeof next); }

struct FreeList {
  char* head = nullptr;
  std::size_t count = 0;
  void push(char* slot) {
    setNext(slot, head);
    head = slot;
    ++count;
  }
  char* pop() {
    char* slot = head;
    head = nextOf(slot);
    --count;
    return slot;
  }
};

// Never destroyed: texts held by statics may be released after every other static has gone.
struct Depot {
  std::mutex mutex;  // guards everything below
  std::array<std::vector<FreeList>, kSizes> batches;
  std::array<std::atomic<std::size_t>, kSizes> waiting{};  // batches[i].size(), read without the mutex
  char* bump = nullptr;  // the chunk of threads that have ended and still make texts (their statics' last work)
  char* end = nullptr;
};
Depot& depot() {
  static Depot* kept = new Depot;
  return *kept;
}

// A thread's own lists and chunk. Trivially destroyed, so that texts released by other thread-local
// objects' destructors still find it; `gone` sends those to the depot.
struct Cache {
  std::array<FreeList, kSizes> free{};
  char* bump = nullptr;
  char* end = nullptr;
  bool holds = false;  // the thread's end hands its slots to the depot (ThreadEnd below is registered)
  bool gone = false;
};
thread_local constinit Cache cache;

// Cuts what is left of a chunk into free slots of the largest sizes that fit.
void cutRest(char* bump, char* end, std::array<FreeList, kSizes>& into) {
  while (end - bump >= static_cast<std::ptrdiff_t>(kSmallest)) {
    std::size_t size = std::min(kLargest, static_cast<std::size_t>(end - bump) / kStep * kStep);
    into[size / kStep].push(bump);
    bump += size;
  }
}

// The caller holds the depot's mutex for these two.
void noteBatches(std::size_t size) {
  depot().waiting[size / kStep].store(depot().batches[size / kStep].size(), std::memory_order_relaxed);
}
void toDepot(FreeList list, std::size_t size) {
  if (list.count == 0) return;
  depot().batches[size / kStep].push_back(list);
  noteBatches(size);
}

struct ThreadEnd {
  ~ThreadEnd() {
    Cache& c = cache;
    cutRest(c.bump, c.end, c.free);
    std::lock_guard lock(depot().mutex);
    for (std::size_t size = kSmallest; size <= kLargest; size += kStep) toDepot(c.free[size / kStep], size);
    c = Cache{};
    c.gone = true;
  }
};

void noteHolding(Cache& c) {
  if (c.holds) return;
  c.holds = true;
  static thread_local ThreadEnd registered;
  (void)registered;
}

char* takeFromDepot(std::size_t size) {
  Depot& d = depot();
  std::lock_guard lock(d.mutex);
  auto& batches = d.batches[size / kStep];
  if (!batches.empty()) {
    FreeList& last = batches.back();
    char* slot = last.pop();
    if (last.count == 0) batches.pop_back();
    noteBatches(size);
    return slot;
  }
  if (d.end - d.bump < static_cast<std::ptrdiff_t>(size)) {
    d.bump = new char[kChunk];
    d.end = d.bump + kChunk;
  }
  char* slot = d.bump;
  d.bump += size;
  return slot;
}

char* takeSlot(std::size_t size) {
  Cache& c = cache;
  if (c.gone) return takeFromDepot(size);
  FreeList& mine = c.free[size / kStep];
  if (mine.count == 0 && depot().waiting[size / kStep].load(std::memory_order_relaxed) > 0) {
    std::lock_guard lock(depot().mutex);
    if (auto& batches = depot().batches[size / kStep]; !batches.empty()) {
      noteHolding(c);
      mine = batches.back();
      batches.pop_back();
      noteBatches(size);
    }
  }
  if (mine.count > 0) return mine.pop();
  if (c.end - c.bump < static_cast<std::ptrdiff_t>(size)) {
    noteHolding(c);
    cutRest(c.bump, c.end, c.free);
    c.bump = new char[kChunk];
    c.end = c.bump + kChunk;
  }
  char* slot = c.bump;
  c.bump += size;
  return slot;
}

void giveSlot(char* slot, std::size_t size) {
  Cache& c = cache;
  if (c.gone) {
    std::lock_guard lock(depot().mutex);
    auto& batches = depot().batches[size / kStep];
    if (batches.empty() || batches.back().count >= kBatch) batches.emplace_back();
    batches.back().push(slot);
    noteBatches(size);
    return;
  }
  noteHolding(c);
  FreeList& mine = c.free[size / kStep];
  mine.push(slot);
  if (mine.count < 2 * kBatch) return;
  // Half goes to the depot: the thread keeps enough not to come back for more at once.
  FreeList moved{mine.head, kBatch};
  char* last = mine.head;
  for (std::size_t i = 1; i < kBatch; ++i) last = nextOf(last);
  mine.head = nextOf(last);
  mine.count -= kBatch;
  setNext(last, nullptr);
  std::lock_guard lock(depot().mutex);
  toDepot(moved, size);
}

}  // namespace

std::size_t StoredText::longLength() const noexcept {
  std::uint32_t n = 0;
  std::memcpy(&n, block_ + 1, sizeof n);
  return n;
}

void StoredText::assign(std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long to store");
  char* block = nullptr;
  if (!text.empty()) {
    // The new block is filled before the old one goes: text may lie inside it.
    const std::size_t head = text.size() < kLongMark ? 1 : kLongHead;
    const std::size_t bytes = head + text.size() + 1;
    block = bytes <= kLargest ? takeSlot(slotFor(bytes)) : new char[bytes];
    if (head == 1) {
      block[0] = static_cast<char>(text.size());
    } else {
      auto n = static_cast<std::uint32_t>(text.size());
      block[0] = static_cast<char>(kLongMark);
      std::memcpy(block + 1, &n, sizeof n);
    }
    std::memcpy(block + head, text.data(), text.size());
    block[head + text.size()] = '\0';
  }
  release();
  block_ = block;
}

void StoredText::release() noexcept {
  if (!block_) return;
  const std::string_view text = view();
  const std::size_t bytes = (text.data() - block_) + text.size() + 1;
  if (bytes <= kLargest) giveSlot(block_, slotFor(bytes));
  else delete[] block_;
}

const std::string SharedName::empty_;

namespace {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

// Every name ever kept. Never destroyed: records that point into it may outlive the program's statics.
struct NameTable {
  std::mutex mutex;  // guards names
  std::unordered_set<std::string, NameHash, std::equal_to<>> names;
};

const std::string* keepName(std::string_view name) {
  // Lines come in runs of the same few speakers: each thread remembers the last names it kept.
  static thread_local std::array<const std::string*, 4> recent{};
  static thread_local std::size_t next = 0;
  for (const std::string* kept : recent)
    if (kept && *kept == name) return kept;
  static NameTable* table = new NameTable;
  const std::string* kept = nullptr;
  {
    std::lock_guard lock(table->mutex);
    auto found = table->names.find(name);
    if (found == table->names.end()) found = table->names.emplace(name).first;
    kept = &*found;  // elements of an unordered set stay in place as it grows
  }
  recent[next] = kept;
  next = (next + 1) % recent.size();
  return kept;
}

}  // namespace

SharedName::SharedName(std::string_view name) : name_(name.empty() ? nullptr : keepName(name)) {}

std::ostream& operator<<(std::ostream& out, const StoredText& text) { return out << text.view(); }
std::ostream& operator<<(std::ostream& out, const SharedName& name) { return out << name.view(); }

}  // namespace corvane
