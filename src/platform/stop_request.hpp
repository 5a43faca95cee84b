#pragma once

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

// True once a stop has been requested.
bool StopRequested() noexcept;

// Throws ProgramExit with the requested status if a stop has been requested.
void ThrowIfStopRequested();

// Forgets a request; for tests, which run many cases in one process.
void ClearStopRequest() noexcept;

}  // namespace tapir::platform
