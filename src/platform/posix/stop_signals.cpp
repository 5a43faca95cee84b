/*
 * Turns four termination signals into a stop request that carries the status StatusOfSignal gives
 * for each.
 */
#include "platform/posix/stop_signals.hpp"

#include <signal.h>

#include <initializer_list>

#include "platform/stop_request.hpp"

namespace tapir::platform {

namespace {

extern "C" void OnTerminationSignal(int signal_number) {
  RequestStop(StatusOfSignal(signal_number));
}

}  // namespace

void StopOnTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // With SA_RESTART a file read that the handler interrupts resumes instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace tapir::platform
