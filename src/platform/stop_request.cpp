#include "platform/stop_request.hpp"

#include <atomic>
#include <csignal>

#include "platform/program_exit.hpp"

namespace tapir::platform {

namespace {

// 0: no request; else the exit status + 1, so that a status of 0 can be requested too.
std::atomic<int> g_request{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from signal handlers");

}  // namespace

int StatusOfSignal(int signal_number) noexcept {
  return signal_number == SIGINT ? kBreakStatus : 128 + signal_number;
}

void RequestStop(int status) noexcept {
  int expected = 0;
  g_request.compare_exchange_strong(expected, status + 1);
}

bool StopRequested() noexcept { return g_request.load() != 0; }

void ThrowIfStopRequested() {
  const int request = g_request.load();
  if (request != 0) throw ProgramExit(request - 1);
}

void ClearStopRequest() noexcept { g_request.store(0); }

}  // namespace tapir::platform
