#include "platform/posix/posix_file_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tapir::platform {

namespace {

class PosixFile : public File {
 public:
  PosixFile() = default;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int Read(void* data, std::size_t size, std::size_t& got) override {
    got = 0;
    for (;;) {
      const ssize_t n = ::read(fd_, data, size);
      if (n >= 0) {
        got = static_cast<std::size_t>(n);
        return 0;
      }
      if (errno != EINTR) return errno;
    }
  }

  int Seek(std::uint64_t offset) override {
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
  }

  int ReadAt(std::uint64_t offset, void* data, std::size_t size, std::size_t& got) override {
    got = 0;
    for (;;) {
      const ssize_t n = ::pread(fd_, data, size, static_cast<off_t>(offset));
      if (n >= 0) {
        got = static_cast<std::size_t>(n);
        return 0;
      }
      if (errno != EINTR) return errno;
    }
  }

  int Close() override {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  friend class platform::PosixFileService;
  int fd_ = -1;
};

// Which kinds of file Open accepts: anything that reads as a stream of bytes, not a directory.
int RefusalOf(const struct stat& info) { return S_ISDIR(info.st_mode) ? EISDIR : 0; }

}  // namespace

int PosixFileService::Open(const std::string& name, std::unique_ptr<File>& file) {
  file.reset();
  // Made before the descriptor exists, so running out of memory cannot leak it.
  auto opened = std::make_unique<PosixFile>();
  opened->fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (opened->fd_ < 0) return errno;
  struct stat info {};
  const int refusal = ::fstat(opened->fd_, &info) != 0 ? errno : RefusalOf(info);
  if (refusal != 0) return refusal;  // the destructor closes the descriptor
  file = std::move(opened);
  return 0;
}

}  // namespace tapir::platform
