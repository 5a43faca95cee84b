// Measures what a 1 ms wait costs the waiting thread on this machine: the CPU of a bare 1 ms
// sleep and wake-up (clock_nanosleep), and of the tone generator's own wait of 1 ms (a sleep,
// then the last stretch spun out), each as the median over many waits taken 30 ms apart, as keys
// come. The click's wait is the one cost of a key click that must stay; this is its floor.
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

template <typename Wait>
double MedianMicros(int waits, Wait wait) {
  std::vector<double> costs;
  for (int i = 0; i < waits; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // idle between, as between keys
    const long long before = RunTimeNs();
    wait();
    costs.push_back(static_cast<double>(RunTimeNs() - before) / 1000.0);
  }
  std::sort(costs.begin(), costs.end());
  return costs[costs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int waits = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  // The read of the account itself, to be taken off.
  const double reading = MedianMicros(waits, [] {});
  const double bare = MedianMicros(waits, [] {
    const timespec ms{0, 1'000'000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &ms, nullptr);
  });
  const double precise = MedianMicros(waits, [] {
    tapir::platform::WaitPreciselyUntil(
        std::chrono::steady_clock::now() + std::chrono::milliseconds(1), false);
  });
  std::printf("CPU of one 1 ms wait, median of %d taken 30 ms apart (us): bare sleep and wake-up "
              "%.1f, the tone generator's precise wait %.1f (the clock's own read, %.2f, "
              "taken off)\n",
              waits, bare - reading, precise - reading, reading);
  return 0;
}
