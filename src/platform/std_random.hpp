#pragma once

#include <cstdint>
#include <functional>
#include <random>

#include "platform/ports.hpp"

namespace tapir::platform {

// Mersenne Twister; Reseed takes its seed from the given source (by default the time of day).
class StdRandom : public RandomSource {
 public:
  using SeedSource = std::function<std::uint64_t()>;
  explicit StdRandom(SeedSource seed_source = TimeOfDaySeed);

  unsigned Below(unsigned m) override;
  double Uniform() override;
  void Reseed() override;

  static std::uint64_t TimeOfDaySeed();

 private:
  SeedSource seed_source_;
  std::mt19937_64 engine_;
};

}  // namespace tapir::platform
