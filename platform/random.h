// Random sources: the engine's pseudo-random generator and a cryptographically strong byte source.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace eng {

class Random {
 public:
  virtual ~Random() = default;
  // A uniformly drawn integer with min <= n < max (min when max <= min).
  virtual int range(int min, int max) = 0;
};

class StrongRandom {
 public:
  virtual ~StrongRandom() = default;
  virtual void fill(std::uint8_t* out, std::size_t n) = 0;
  // Passes over n bytes that a draw would have taken, where a draw was not needed after all. A seeded
  // stream moves on as the draw would have, so that what follows is what a replay of the run expects;
  // the system's entropy has no place to keep.
  virtual void skip(std::size_t /*n*/) {}
};

// xorshift128, seedable, as the engine's generator is.
class XorShiftRandom : public Random {
 public:
  explicit XorShiftRandom(std::uint32_t seed);
  int range(int min, int max) override;
  std::uint32_t next();

 private:
  std::uint32_t s_[4];
};

// The operating system's entropy (getentropy; the browser's crypto in the web build).
class SystemStrongRandom : public StrongRandom {
 public:
  void fill(std::uint8_t* out, std::size_t n) override;
};

// A reproducible stream for seeded test runs: ChaCha20 keyed by the seed.
class SeededStrongRandom : public StrongRandom {
 public:
  explicit SeededStrongRandom(std::uint64_t seed);
  void fill(std::uint8_t* out, std::size_t n) override;
  void skip(std::size_t n) override;

 private:
  std::array<std::uint8_t, 32> key_{};
  std::uint32_t counter_ = 0;
  std::array<std::uint8_t, 64> block_{};
  std::size_t used_ = 64;
};

// Both sources of a run: with a seed, reproducible ones (tests, screenshots); without, the system's entropy.
struct RandomSources {
  std::unique_ptr<Random> engine;
  std::unique_ptr<StrongRandom> strong;
};
RandomSources make_random_sources(std::optional<std::uint64_t> seed);

}  // namespace eng
