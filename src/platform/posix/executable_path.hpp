#pragma once

#include <string>

namespace tapir::platform {

// The running program's own absolute path, symbolic links resolved; empty when the system does
// not tell it.
std::string ExecutablePath();

}  // namespace tapir::platform
