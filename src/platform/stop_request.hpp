#pragma once

#include <cstdint>

// The request to end the program that a termination signal leaves behind. The signal handlers
// set it; work that runs long between key waits (reading data, composing a line, a beep's wait)
// asks for it between steps, so that the program ends promptly in every state. One flag for the
// process, as the signals themselves are.
namespace tapir::platform {

// The exit status a termination signal ends the program with: 255 for SIGINT (the break
// request), else 128 + the signal's number.
int StatusOfSignal(int signal_number) noexcept;

// Records that the program is to end with `status`; the first request stands. Async-signal-safe.
void RequestStop(int status) noexcept;

// True once a stop has been requested, by a signal or by the probe below.
bool StopRequested() noexcept;

// Throws ProgramExit with the requested status if a stop has been requested.
void ThrowIfStopRequested();

// Forgets a request; for tests, which run many cases in one process.
void ClearStopRequest() noexcept;

// A cause to end that no signal announces, such as a terminal that has hung up while SIGHUP is
// ignored: the probe returns true once the program is to end. It costs a system call, so
// StopRequested calls it at most once every kStopProbeIntervalNs of the clock (nanoseconds of a
// monotonic clock), from any thread; the first call after it is set probes at once.
using StopProbe = bool (*)() noexcept;
using MonotonicNanoseconds = std::int64_t (*)() noexcept;
inline constexpr std::int64_t kStopProbeIntervalNs = 10'000'000;

// The steady clock, in nanoseconds.
std::int64_t SteadyNanoseconds() noexcept;

// Has StopRequested consult `probe`, which requests the stop with `status` once it answers true;
// nullptr removes it. The clock is for tests.
void SetStopProbe(StopProbe probe, int status,
                  MonotonicNanoseconds clock = SteadyNanoseconds) noexcept;

}  // namespace tapir::platform
