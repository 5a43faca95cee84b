#include "platform/time_of_day.hpp"

#include <chrono>
#include <ctime>

namespace tapir::platform {

std::uint32_t TicksSinceMidnight() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const long double seconds =
      local.tm_hour * 3600.0L + local.tm_min * 60.0L + local.tm_sec +
      duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000 / 1e6L;
  return static_cast<std::uint32_t>(seconds * kTicksPerSecond) % kTicksPerDay;
}

}  // namespace tapir::platform
