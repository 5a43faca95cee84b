#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ports.hpp"

namespace tapir::platform {

// Files through open, read, lseek, pread and close. Only regular files (or symbolic links to
// them) are opened, without blocking: a name that is a FIFO, a device or a socket ends the
// program with ProgramExit(1) naming the file and what it is; a directory is EISDIR.
class PosixFileService : public FileService {
 public:
  int Open(const std::string& name, std::unique_ptr<File>& file) override;
  std::vector<std::string> FilesIn(const std::string& folder) override;
};

}  // namespace tapir::platform
