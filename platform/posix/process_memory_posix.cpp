// The game's process on POSIX, where no game runs: the environment block is the simulated game's, and a
// page is readable when the kernel can read a byte of it for us from our own mappings (process_vm_readv
// on ourselves), which fails on a page without read access or without a mapping instead of faulting.
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>

#include "platform/process_memory.h"

namespace corvane::platform {
namespace {

std::atomic<std::uintptr_t> simulatedBlock{0};

void setEnvironmentBlock(std::uintptr_t block) { simulatedBlock.store(block); }

constexpr ProcessSimulation kSimulation{setEnvironmentBlock};

// Pages asked in one call: one byte from each.
constexpr int kPagesPerCall = 64;

std::atomic<std::uint64_t>& word(void* lock) { return *static_cast<std::atomic<std::uint64_t>*>(lock); }
static_assert(sizeof(std::atomic<std::uint64_t>) == 8 && std::atomic<std::uint64_t>::is_always_lock_free);

// The lock word: bit 0 held for writing; the readers counted in steps of 2 above it.
constexpr std::uint64_t kWriter = 1;
constexpr std::uint64_t kReader = 2;

}  // namespace

std::uintptr_t processEnvironmentBlock() { return simulatedBlock.load(); }

std::uintptr_t readableEnd(std::uintptr_t address, std::uintptr_t end) {
  std::uintptr_t page = address & ~(kPageSize - 1);
  if (end <= page) return page;
  std::uintptr_t pages = (end - page - 1) / kPageSize + 1;  // counted so that nothing wraps
  char sink[kPagesPerCall];
  for (std::uintptr_t done = 0; done < pages;) {
    int count = pages - done < kPagesPerCall ? static_cast<int>(pages - done) : kPagesPerCall;
    iovec local{sink, static_cast<std::size_t>(count)};
    iovec remote[kPagesPerCall];
    for (int i = 0; i < count; ++i) {
      remote[i].iov_base = reinterpret_cast<void*>(page + (done + static_cast<std::uintptr_t>(i)) * kPageSize);
      remote[i].iov_len = 1;
    }
    // Reads stop at the first page that cannot be read: the bytes read count the readable pages.
    ssize_t read = ::process_vm_readv(::getpid(), &local, 1, remote, static_cast<unsigned long>(count), 0);
    if (read < count) return page + (done + static_cast<std::uintptr_t>(read < 0 ? 0 : read)) * kPageSize;
    done += static_cast<std::uintptr_t>(count);
  }
  return end;
}

bool tryLockShared(void* lock) {
  std::atomic<std::uint64_t>& w = word(lock);
  std::uint64_t seen = w.load(std::memory_order_relaxed);
  // A few tries against other readers; a writer ends them at once.
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (seen & kWriter) return false;
    if (w.compare_exchange_weak(seen, seen + kReader, std::memory_order_acquire, std::memory_order_relaxed))
      return true;
  }
  return false;
}

void unlockShared(void* lock) { word(lock).fetch_sub(kReader, std::memory_order_release); }

bool tryLockExclusive(void* lock) {
  std::uint64_t expected = 0;
  return word(lock).compare_exchange_strong(expected, kWriter, std::memory_order_acquire, std::memory_order_relaxed);
}

void unlockExclusive(void* lock) { word(lock).store(0, std::memory_order_release); }

const ProcessSimulation* processSimulation() { return &kSimulation; }

}  // namespace corvane::platform
