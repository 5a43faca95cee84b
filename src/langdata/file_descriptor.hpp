#pragma once

#include <string>

namespace tapir::langdata {

// Owns one file descriptor opened for reading; the destructor closes it without reporting.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  // Returns true iff file_name could be opened for reading. A directory counts as not openable,
  // as it cannot be read as a file.
  bool Open(const std::string& file_name);
  // Closes the file; returns 0, or the system's error code when closing failed.
  int Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Get() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace tapir::langdata
