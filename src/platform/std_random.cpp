/*
 * Draws random numbers from one engine, seeded at construction and again on each Reseed.
 */
#include "platform/std_random.hpp"

#include <chrono>

namespace tapir::platform {

StdRandom::StdRandom(SeedSource seed_source) : seed_source_(std::move(seed_source)) { Reseed(); }

unsigned StdRandom::Below(unsigned m) {
  // Needs m of at least 1, as 0 would wrap m - 1; 6 gives 0 to 5.
  return std::uniform_int_distribution<unsigned>(0, m - 1)(engine_);
}

double StdRandom::Uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

void StdRandom::Reseed() { engine_.seed(seed_source_()); }

std::uint64_t StdRandom::TimeOfDaySeed() {
  return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace tapir::platform
