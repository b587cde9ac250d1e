#pragma once
// The injectable random source: every chance the program takes goes through rng(), so tests can make
// it repeatable with a fixed seed.
#include <cstdint>
#include <mutex>

namespace corvane {

class Random {
 public:
  virtual ~Random() = default;
  virtual std::uint64_t next() = 0;  // uniform over all 64-bit values; thread-safe
};

// The source in force: seeded from the system at start unless a test installed another.
Random& rng();
// Installs r (not owned; nullptr restores the default). Tests only.
void setRandom(Random* r);

// A uniform integer in [0, n); 0 when n is 0.
std::uint64_t randomBelow(std::uint64_t n);
// A uniform integer in [lo, hi] (inclusive).
std::int64_t randomBetween(std::int64_t lo, std::int64_t hi);
// A uniform number in [0, 1).
double randomUnit();

// A repeatable generator (xoshiro256**), seeded by splitmix64 from one number.
class SeededRandom final : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed);
  std::uint64_t next() override;

 private:
  std::mutex mutex_;  // guards state_
  std::uint64_t state_[4];
};

}  // namespace corvane
