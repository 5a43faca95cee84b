#pragma once

#include <string>

namespace tapir::platform {

// The running program's own absolute path, symbolic links resolved; empty when the system does
// not tell it.
std::string ExecutablePath();

// Returns true iff name is a regular file (or a link to one) that exists.
bool RegularFileExists(const std::string& name);

}  // namespace tapir::platform
