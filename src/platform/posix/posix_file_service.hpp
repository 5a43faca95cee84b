#pragma once

#include <memory>
#include <string>

#include "platform/ports.hpp"

namespace tapir::platform {

// Files through open, read, lseek, pread and close.
class PosixFileService : public FileService {
 public:
  int Open(const std::string& name, std::unique_ptr<File>& file) override;
};

}  // namespace tapir::platform
