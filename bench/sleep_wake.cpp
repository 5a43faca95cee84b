// Measures what a 1 ms wait costs the waiting thread on this machine: the CPU of a bare 1 ms
// sleep and wake-up (clock_nanosleep), and of the tone generator's own waits of 1 ms, the one that
// ends on time (a sleep, then the last stretch spun out) and the click's, which ends on waking,
// each as the median over many waits taken 30 ms apart, as keys come, with how late it returned.
// The click's wait is the one cost of a key click that must stay; this is its floor.
//
// usage: bench_sleep_wake [waits]   (default 300)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio/precise_wait.hpp"

namespace {

// The calling thread's CPU time so far, brought up to date by the call, in nanoseconds; the
// kernel's work for the thread's wake-ups is in it.
long long RunTimeNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

struct Cost {
  double cpu_us;   // median CPU of a wait
  double late_us;  // median time from its deadline to its return
};

// Each wait is handed its deadline, 1 ms ahead.
template <typename Wait>
Cost MedianCost(int waits, Wait wait) {
  std::vector<double> costs;
  std::vector<double> lates;
  for (int i = 0; i < waits; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // idle between, as between keys
    const long long before = RunTimeNs();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    wait(deadline);
    const auto returned = std::chrono::steady_clock::now();
    costs.push_back(static_cast<double>(RunTimeNs() - before) / 1000.0);
    lates.push_back(std::chrono::duration<double, std::micro>(returned - deadline).count());
  }
  std::sort(costs.begin(), costs.end());
  std::sort(lates.begin(), lates.end());
  return {costs[costs.size() / 2], lates[lates.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  using tapir::platform::WaitEnd;
  using Deadline = std::chrono::steady_clock::time_point;
  const int waits = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  // The reads of the account and the clock themselves, to be taken off.
  const double reading = MedianCost(waits, [](Deadline) {}).cpu_us;
  // The thread's own timer slack, as any program's.
  const Cost bare = MedianCost(waits, [](Deadline) {
    const timespec ms{0, 1'000'000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &ms, nullptr);
  });
  const Cost on_time = MedianCost(waits, [](Deadline deadline) {
    tapir::platform::WaitUntil(deadline, WaitEnd::kOnTime, false);
  });
  const Cost on_waking = MedianCost(waits, [](Deadline deadline) {
    tapir::platform::WaitUntil(deadline, WaitEnd::kOnWaking, true);
  });
  std::printf(
      "CPU of one 1 ms wait, median of %d taken 30 ms apart (us; the clock's own reads, "
      "%.2f, taken off), and how late it returned (us):\n"
      "  bare sleep and wake-up   %6.1f  late %6.1f\n"
      "  tone wait ending on time %6.1f  late %6.1f\n"
      "  the click's, on waking   %6.1f  late %6.1f\n",
      waits, reading, bare.cpu_us - reading, bare.late_us, on_time.cpu_us - reading,
      on_time.late_us, on_waking.cpu_us - reading, on_waking.late_us);
  return 0;
}
