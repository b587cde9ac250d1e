/*
 * Supplies uniform random numbers from one shared source. randomBelow, randomBetween and
 * randomUnit draw through rng(), which looks up the installed source on each call and falls back
 * to a default built on first use. A source passed to setRandom must therefore outlive its
 * installation. A SeededRandom advances its state under its own mutex, so threads sharing one
 * instance split a single sequence between them.
 */
#include "program/base/random.h"

#include <atomic>
#include <random>

namespace corvane {
namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

SeededRandom& defaultRandom() {
  static SeededRandom instance{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()};
  return instance;
}

std::atomic<Random*> current{nullptr};

}  // namespace

SeededRandom::SeededRandom(std::uint64_t seed) {
  for (auto& s : state_) s = splitmix64(seed);
}

std::uint64_t SeededRandom::next() {
  std::lock_guard lock(mutex_);
  const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
  const std::uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = rotl(state_[3], 45);
  return result;
}

Random& rng() {
  Random* r = current.load(std::memory_order_acquire);
  return r ? *r : defaultRandom();
}

void setRandom(Random* r) { current.store(r, std::memory_order_release); }

std::uint64_t randomBelow(std::uint64_t n) {
  if (n == 0) return 0;
  // Rejection keeps the result unbiased.
  const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % n);
  // For n = 10, 2^64 - 1 leaves remainder 5, so limit is a multiple of 10 and the six values from
  // limit up are redrawn.
  for (;;) {
    std::uint64_t v = rng().next();
    if (v < limit) return v % n;
  }
}

std::int64_t randomBetween(std::int64_t lo, std::int64_t hi) {
  if (hi <= lo) return lo;
  // In unsigned arithmetic: the span of the whole range does not fit a signed integer.
  const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  // For the full range span + 1 would wrap to 0 and randomBelow(0) would give just lo, so the raw
  // word serves as the offset.
  const std::uint64_t offset = span == ~std::uint64_t{0} ? rng().next() : randomBelow(span + 1);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + offset);
}

// The top 53 bits fit a double exactly; the largest result is 1 - 2^-53.
double randomUnit() { return static_cast<double>(rng().next() >> 11) * 0x1.0p-53; }

}  // namespace corvane
