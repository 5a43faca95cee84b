#pragma once

namespace tapir::platform {

// Has SIGINT, SIGTERM, SIGHUP and SIGQUIT request the stop (stop_request.hpp) instead of killing
// the program, for the work done before the terminal takes the signals over (reading the data
// files), so that they end it with the program's own statuses there too.
void StopOnTerminationSignals();

}  // namespace tapir::platform
