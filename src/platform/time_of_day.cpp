/*
 * Reads the system's clocks: the local time of day as a tick count, the wall clock with its offset
 * from UTC, and the steady clock for measuring intervals.
 */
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
  // std::tm holds whole seconds, so the fraction comes from the clock's own count.
  const long double seconds =
      local.tm_hour * 3600.0L + local.tm_min * 60.0L + local.tm_sec +
      duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000 / 1e6L;
  // 01:00:00 is 3600 s and gives 65520; the modulo turns a leap second's 86400 s into 0.
  return static_cast<std::uint32_t>(seconds * kTicksPerSecond) % kTicksPerDay;
}

HistoryTime SystemHistoryClock::Now() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_gmtoff is in seconds, the history's offset in minutes.
  return {duration_cast<milliseconds>(now.time_since_epoch()).count(),
          static_cast<std::int32_t>(local.tm_gmtoff / 60)};
}

std::int64_t SystemHistoryClock::MonotonicMicroseconds() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace tapir::platform
