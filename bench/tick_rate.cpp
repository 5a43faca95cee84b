// Measures the periodic timer: runs the timer thread with the time-of-day counter for a number of
// seconds (default 60) and reports the tick rate and how late each tick ran against its deadline.
//
//   bench_tick_rate [seconds]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/posix/thread_timer.hpp"
#include "platform/time_of_day.hpp"

namespace {

using tapir::platform::ThreadTimer;
using Clock = ThreadTimer::Clock;

// Chained in front of the system routine, as the metronome is: records each tick's lateness.
class LatenessProbe : public tapir::platform::TimerRoutine {
 public:
  LatenessProbe(const ThreadTimer& timer, TimerRoutine* previous, std::size_t capacity)
      : timer_(timer), previous_(previous) {
    lateness_ns_.reserve(capacity);
  }
  void OnTick() override {
    const Clock::time_point now = Clock::now();
    previous_->OnTick();
    std::lock_guard lock(mutex_);
    ++ticks_;
    const auto due = timer_.Start() + ThreadTimer::Deadline(ticks_);
    lateness_ns_.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(now - due).count());
    last_ = now;
  }
  std::vector<long long> Lateness() {
    std::lock_guard lock(mutex_);
    return lateness_ns_;
  }
  Clock::time_point Last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  const ThreadTimer& timer_;
  TimerRoutine* previous_;
  std::mutex mutex_;
  std::uint64_t ticks_ = 0;
  std::vector<long long> lateness_ns_;
  Clock::time_point last_;
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s [seconds > 0]\n", argv[0]);
    return 2;
  }
  tapir::platform::TimeOfDayCounter counter(tapir::platform::TicksSinceMidnight());
  const std::uint32_t first_count = counter.Ticks();
  ThreadTimer timer(&counter);
  LatenessProbe probe(timer, timer.Routine(), static_cast<std::size_t>(seconds * 19.0) + 64);
  timer.SetRoutine(&probe);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  timer.SetRoutine(&counter);

  std::vector<long long> lateness = probe.Lateness();
  if (lateness.empty()) {
    std::printf("no tick in %.1f s\n", seconds);
    return 1;
  }
  // Ticks per second from the timer's start to the last tick seen, both on the same clock.
  const double span = std::chrono::duration<double>(probe.Last() - timer.Start()).count();
  const double rate = static_cast<double>(lateness.size()) / span;
  const std::uint32_t advanced = counter.Ticks() - first_count;

  long double sum = 0;
  for (long long ns : lateness) sum += ns;
  std::vector<long long> sorted = lateness;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t p99_index = (sorted.size() * 99 + 99) / 100 - 1;
  const double ms = 1e-6;

  std::printf("run            %.1f s, %zu ticks (time-of-day count advanced %u)\n", seconds,
              lateness.size(), advanced);
  std::printf("tick rate      %.4f per second (target 18.2, off by %+.4f%%)\n", rate,
              (rate / 18.2 - 1.0) * 100.0);
  std::printf("lateness       mean %.3f ms, 99th percentile %.3f ms, max %.3f ms, min %.3f ms\n",
              static_cast<double>(sum / lateness.size()) * ms,
              static_cast<double>(sorted[p99_index]) * ms, static_cast<double>(sorted.back()) * ms,
              static_cast<double>(sorted.front()) * ms);
  return 0;
}
