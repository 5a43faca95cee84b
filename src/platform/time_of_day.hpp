#pragma once

#include <atomic>
#include <cstdint>

#include "platform/ports.hpp"

namespace tapir::platform {

inline constexpr long double kTicksPerSecond = 18.2L;
// Ticks in a day at 18.2 a second; the count starts again from 0 at midnight.
inline constexpr std::uint32_t kTicksPerDay = 1572480;

// The system's own timer routine: advances the time-of-day tick count.
class TimeOfDayCounter : public TimerRoutine, public TickClock {
 public:
  explicit TimeOfDayCounter(std::uint32_t start = 0) : count_(start % kTicksPerDay) {}
  void OnTick() override {
    const std::uint32_t next = count_.load(std::memory_order_relaxed) + 1;
    count_.store(next >= kTicksPerDay ? 0 : next, std::memory_order_relaxed);
  }
  std::uint32_t Ticks() const override { return count_.load(std::memory_order_relaxed); }
  // Its ticks only count.
  std::uint32_t TicksThatMayWait() const override { return kAnyNumberOfTicks; }

 private:
  std::atomic<std::uint32_t> count_;
};

// The count as the foreground reads it: the timer first catches up with the ticks it let wait,
// so the count is that of every deadline passed.
class CurrentTicks : public TickClock {
 public:
  CurrentTicks(PeriodicTimer& timer, const TickClock& count) : timer_(timer), count_(count) {}
  std::uint32_t Ticks() const override {
    timer_.CatchUp();
    return count_.Ticks();
  }

 private:
  PeriodicTimer& timer_;
  const TickClock& count_;
};

// The tick count of the local time of day now.
std::uint32_t TicksSinceMidnight();

// The system's clocks: the real time with the local offset from UTC, and the steady clock.
class SystemHistoryClock : public HistoryClock {
 public:
  HistoryTime Now() const override;
  std::int64_t MonotonicMicroseconds() const override;
};

}  // namespace tapir::platform
