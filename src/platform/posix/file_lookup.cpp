/*
 * Asks the system where the running program lies and whether a name leads to a regular file.
 */
#include "platform/posix/file_lookup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tapir::platform {

std::string ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool RegularFileExists(const std::string& name) {
  struct stat status {};
  // stat follows links, so a dangling link fails here and gives false, as a directory does.
  return ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace tapir::platform
