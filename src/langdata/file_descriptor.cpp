#include "langdata/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tapir::langdata {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::Open(const std::string& file_name) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

int FileDescriptor::Close() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  fd_ = -1;
  // Linux releases the descriptor even when close reports an error, so it is never retried.
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace tapir::langdata
