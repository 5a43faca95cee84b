#pragma once

// Catching the program's fatal stops in a test.

#include <string>

#include "platform/program_exit.hpp"

namespace tapir::support {

// Runs f and returns the status of the ProgramExit it throws, or -1 when it returns normally.
template <typename F>
int ExitStatusOf(F&& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const ProgramExit& e) {
    if (message != nullptr) *message = e.message();
    return e.status();
  }
  return -1;
}

}  // namespace tapir::support
