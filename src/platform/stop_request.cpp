#include "platform/stop_request.hpp"

#include <atomic>
#include <chrono>
#include <csignal>

#include "platform/program_exit.hpp"

namespace tapir::platform {

namespace {

// 0: no request; else the exit status + 1, so that a status of 0 can be requested too.
std::atomic<int> g_request{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from signal handlers");

std::atomic<StopProbe> g_probe{nullptr};
std::atomic<int> g_probe_status{0};
std::atomic<MonotonicNanoseconds> g_clock{SteadyNanoseconds};
std::atomic<std::int64_t> g_probe_due{0};  // the clock's time from which the next probe may run

// Runs the probe if its interval has passed; of threads asking at once, one probes.
void ProbeWhenDue() noexcept {
  const StopProbe probe = g_probe.load();
  if (probe == nullptr) return;
  const std::int64_t now = g_clock.load()();
  std::int64_t due = g_probe_due.load();
  if (now < due || !g_probe_due.compare_exchange_strong(due, now + kStopProbeIntervalNs)) return;
  if (probe()) RequestStop(g_probe_status.load());
}

}  // namespace

int StatusOfSignal(int signal_number) noexcept {
  return signal_number == SIGINT ? kBreakStatus : 128 + signal_number;
}

void RequestStop(int status) noexcept {
  int expected = 0;
  g_request.compare_exchange_strong(expected, status + 1);
}

bool StopRequested() noexcept {
  if (g_request.load() == 0) ProbeWhenDue();
  return g_request.load() != 0;
}

void ThrowIfStopRequested() {
  if (StopRequested()) throw ProgramExit(g_request.load() - 1);
}

void ClearStopRequest() noexcept { g_request.store(0); }

std::int64_t SteadyNanoseconds() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SetStopProbe(StopProbe probe, int status, MonotonicNanoseconds clock) noexcept {
  g_probe.store(nullptr);
  g_probe_status.store(status);
  g_clock.store(clock != nullptr ? clock : SteadyNanoseconds);
  g_probe_due.store(clock != nullptr ? clock() : SteadyNanoseconds());
  g_probe.store(probe);
}

}  // namespace tapir::platform
