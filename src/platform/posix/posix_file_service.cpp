#include "platform/posix/posix_file_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/program_exit.hpp"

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

// What a name is that is neither a regular file nor a directory, for its refusal.
const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// A FIFO would wait for a writer, a device give endless data: only regular files are data.
[[noreturn]] void RefuseKind(const std::string& name, mode_t mode) {
  throw ProgramExit(1, "Tapir: \"" + name + "\" is " + KindOf(mode) +
                           ", not a regular file; data files must be regular files");
}

}  // namespace

int PosixFileService::Open(const std::string& name, std::unique_ptr<File>& file) {
  file.reset();
  // Made before the descriptor exists, so running out of memory cannot leak it.
  auto opened = std::make_unique<PosixFile>();
  // Looked at before opening, since opening a socket fails and a device may act on it.
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    RefuseKind(name, info.st_mode);
  }
  // Without blocking, should the name have become a FIFO meanwhile.
  opened->fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (opened->fd_ < 0) return errno;
  if (::fstat(opened->fd_, &info) != 0) return errno;  // the destructor closes the descriptor
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (!S_ISREG(info.st_mode)) RefuseKind(name, info.st_mode);
  file = std::move(opened);
  return 0;
}

std::vector<std::string> PosixFileService::FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code kind_error;
    if (it->is_regular_file(kind_error)) names.push_back(it->path().filename().string());
  }
  return names;
}

}  // namespace tapir::platform
