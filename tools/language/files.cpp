/*
 * Reads the run's inputs and writes its results, turning system errors that would stop the run
 * into Failures. Files and standard input are both read through a DescriptorSource, which moves
 * the Progress bar with each block and can copy the block into a KeptInput for a second pass. On
 * the output side PrepareOutputFolder comes first, then an OutputFiles object, its Write calls,
 * and Commit. The temporaries' names and the earlier signal actions sit in file-level variables
 * that the signal handler shares, so only one OutputFiles may exist at a time.
 */
#include "language/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "language/failure.hpp"
#include "language/text_input.hpp"

namespace tapir::tools {

namespace {

constexpr std::uintmax_t kProgressMinBytes = 4u << 20;

// To be called before another library call can change errno.
std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

// A bar that is shown has a total of at least 4 MiB, so Add never divides by zero.
Progress::Progress(std::uintmax_t total, bool quiet)
    : total_(total), shown_(!quiet && total >= kProgressMinBytes && isatty(STDERR_FILENO)) {}

Progress::~Progress() {
  // Returns to the start of the line and erases it, so that the next message starts on a clear
  // line.
  if (shown_) std::fputs("\r\033[K", stderr);
}

void Progress::Add(std::uintmax_t bytes) {
  done_ += bytes;
  if (!shown_) return;
  // With a total of 8 MiB and 2 MiB read this gives 25, and 10 of the 40 cells are filled. The cap
  // keeps the bar's width from going negative once more than the total is read.
  const int percent = static_cast<int>(std::min<std::uintmax_t>(100, 100 * done_ / total_));
  // Small blocks seldom change the percentage, so most redraws are spared; last_ starts at -1,
  // which lets 0 % be drawn too.
  if (percent == last_) return;
  last_ = percent;
  constexpr int kWidth = 40;
  const int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\rtapir-language: reading [%s%s] %3d %%",
               std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), percent);
  std::fflush(stderr);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  struct stat info {};
  // A folder may open as a stream and fail only when read, hence the stat. It is skipped when the
  // open failed, so errno still tells why.
  if (!in.is_open() || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
    throw Failure("cannot read " + path + ": " + (in.is_open() ? "Is a directory" : ErrnoText()));
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure("cannot read " + path + ": " + ErrnoText());
  return bytes;
}

namespace {

// The bytes of an open descriptor, each block also handed to `keep` when there is one.
class DescriptorSource : public ByteSource {
 public:
  // `progress` and `keep` are held by reference and pointer, so both must outlive the source. With
  // `owned` false the descriptor stays open for its real owner.
  DescriptorSource(int fd, bool owned, std::string name, Progress& progress, KeptInput* keep)
      : fd_(fd), owned_(owned), name_(std::move(name)), progress_(progress), keep_(keep) {}
  ~DescriptorSource() override {
    if (owned_) ::close(fd_);
  }
  // Retries only when a signal interrupted the call. It may return fewer bytes than asked for, and
  // 0 means the end of the input.
  std::size_t Read(char* data, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(fd_, data, size);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw Failure("cannot read " + name_ + ": " + ErrnoText());
      const auto n = static_cast<std::size_t>(got);
      progress_.Add(n);
      // Only the bytes really read are kept, so the copy matches what the caller received, block
      // for block.
      if (keep_ != nullptr && n > 0) keep_->Append(data, n);
      return n;
    }
  }

 private:
  int fd_;
  bool owned_;
  std::string name_;
  Progress& progress_;
  KeptInput* keep_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, Progress& progress) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure("cannot read " + path + ": " + ErrnoText());
  struct stat info {};
  // Opening a folder read-only succeeds and only reading it fails, so it is refused here, before a
  // source exists.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw Failure("cannot read " + path + ": Is a directory");
  }
  return std::make_unique<DescriptorSource>(fd, true, path, progress, nullptr);
}

std::unique_ptr<ByteSource> StandardInputSource(Progress& progress, KeptInput* keep) {
  return std::make_unique<DescriptorSource>(STDIN_FILENO, false, "standard input", progress, keep);
}

KeptInput::KeptInput() {
  const char* folder = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over for /tmp.
  std::string pattern = std::string(folder != nullptr && folder[0] == '/' ? folder : "/tmp") +
                        "/tapir-language-XXXXXX";
  // mkstemp writes the real name over the X's in `pattern`, and that is the name unlinked below.
  // The data lives on until the descriptor is closed.
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) {
    throw Failure("cannot keep standard input for the second reading (" + pattern +
                  "): " + ErrnoText());
  }
  ::unlink(pattern.c_str());
}

KeptInput::~KeptInput() { ::close(fd_); }

// A write may take only part of the block, so the rest is offered again. A write of nothing counts
// as a fault, as the loop might otherwise never end.
void KeptInput::Append(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd_, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      throw Failure("cannot keep standard input for the second reading: " +
                    (wrote < 0 ? ErrnoText() : std::string("nothing written")));
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
}

// The source borrows this object's descriptor and its file position. So all Append calls must come
// first, a second Reread rewinds the first, and the KeptInput must outlive the source.
std::unique_ptr<ByteSource> KeptInput::Reread(Progress& progress) {
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    throw Failure("cannot read standard input again: " + ErrnoText());
  }
  return std::make_unique<DescriptorSource>(fd_, false, "standard input", progress, nullptr);
}

void DecodeText(const std::string& name, std::string_view bytes,
                const std::function<void(std::u32string&&)>& on_line) {
  std::size_t line = 0;
  std::size_t column = 0;
  // ForEachLine reports the place of a fault through `line` and `column`, which are used only when
  // it returns false.
  if (!ForEachLine(bytes, on_line, line, column)) ThrowNotUtf8(name, line, column);
}

void ThrowNotUtf8(const std::string& name, std::size_t line, std::size_t column) {
  // For "a.txt", 3 and 7 the message starts "a.txt:3: not valid UTF-8 (byte 7 of the line)".
  throw Failure(name + ":" + std::to_string(line) + ": not valid UTF-8 (byte " +
                std::to_string(column) + " of the line); convert the file to UTF-8 first, " +
                "e.g. with iconv -f LATIN1 -t UTF-8");
}

std::vector<std::u32string> ReadTextFile(const std::string& path) {
  std::vector<std::u32string> lines;
  DecodeText(path, ReadFile(path),
             [&lines](std::u32string&& line) { lines.push_back(std::move(line)); });
  return lines;
}

namespace {

// The user's data folder, lexically normal; empty when there is no home to find it from.
std::filesystem::path DataFolder() {
  // A relative or unset XDG_DATA_HOME is ignored and HOME is tried next; /srv/data gives
  // /srv/data/tapir.
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') {
    return (std::filesystem::path(data_home) / "tapir").lexically_normal();
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return (std::filesystem::path(home) / ".local/share/tapir").lexically_normal();
}

// Compares the names only, without following symbolic links, so it also works for a folder that
// does not exist yet.
bool IsDataFolder(const std::string& folder) {
  const std::filesystem::path data = DataFolder();
  if (data.empty()) return false;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) return false;
  std::filesystem::path normal = absolute.lexically_normal();
  std::filesystem::path data_normal = data;
  // A trailing slash survives normalising: "/srv/data/tapir/" has no file name, and its parent
  // path is "/srv/data/tapir", which can then match.
  if (!normal.has_filename()) normal = normal.parent_path();
  return normal == data_normal;
}

// The temporaries in being, for the signal handler: fixed buffers, as a handler may not allocate.
constexpr std::size_t kMaxTemporaries = 8;
constexpr std::size_t kMaxPath = 4096;
// Slot i belongs to targets_[i] of the OutputFiles in use. An empty string marks a slot whose file
// is already renamed, and cleaning up skips it.
char temporaries[kMaxTemporaries][kMaxPath];
// Raised only once the slot holds the name of a file that exists, since the handler reads every
// slot below it.
volatile std::sig_atomic_t temporary_count = 0;

struct sigaction previous_int;
struct sigaction previous_term;
struct sigaction previous_xfsz;

// Calls only functions that are allowed in a signal handler. The raised signal stays blocked until
// the handler returns and then ends the process by its default action, so the parent sees a death
// by that signal.
extern "C" void RemoveTemporariesAndDie(int signal_number) {
  for (std::sig_atomic_t i = 0; i < temporary_count; ++i) {
    if (temporaries[i][0] != '\0') ::unlink(temporaries[i]);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void PrepareOutputFolder(const std::string& folder, bool create) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    // Only a missing folder can be cured by making it; other errors, such as a parent that may not
    // be searched, end here.
    if (errno != ENOENT) throw Failure("cannot use the output folder " + folder + ": " + ErrnoText());
    if (!create && !IsDataFolder(folder)) {
      throw Failure("the output folder " + folder +
                    " does not exist; create it first, or give --mkdir to have it made");
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      throw Failure("cannot create the output folder " + folder + ": " + error.message());
    }
    // Looks again so that `info` describes the new folder for the test below.
    if (::stat(folder.c_str(), &info) != 0) {
      throw Failure("cannot use the output folder " + folder + ": " + ErrnoText());
    }
  }
  if (!S_ISDIR(info.st_mode)) {
    throw Failure("the output folder " + folder + " is not a folder");
  }
  // Making and renaming files in a folder takes both the write and the search permission.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    throw Failure("cannot write to the output folder " + folder + ": " + ErrnoText());
  }
}

OutputFiles::OutputFiles() {
  temporary_count = 0;
  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndDie;
  sigemptyset(&action.sa_mask);
  // Each of the two signals is held back while the other is handled, so the clean-up is not
  // entered twice.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  ::sigaction(SIGINT, &action, &previous_int);
  ::sigaction(SIGTERM, &action, &previous_term);
  // A file that outgrows the size limit fails to be written (EFBIG) instead of killing the run
  // with its temporaries left.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &previous_xfsz);
}

OutputFiles::~OutputFiles() {
  // The signals stay blocked until the earlier actions are back, so one that arrives meanwhile is
  // handled by those and not by our handler on a half-cleared table.
  sigset_t block;
  sigset_t old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  for (std::sig_atomic_t i = 0; i < temporary_count; ++i) {
    if (temporaries[i][0] != '\0') ::unlink(temporaries[i]);
  }
  temporary_count = 0;
  ::sigaction(SIGINT, &previous_int, nullptr);
  ::sigaction(SIGTERM, &previous_term, nullptr);
  ::sigaction(SIGXFSZ, &previous_xfsz, nullptr);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void OutputFiles::Write(const std::string& path, const std::string& bytes) {
  const std::filesystem::path target(path);
  // For "/out/a.bin" this is "/out/.a.bin.XXXXXX". Staying in the target's folder keeps the later
  // rename within one file system.
  const std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  // The name and its closing NUL must fit a slot of 4096 bytes, and a slot must still be free.
  if (pattern.size() >= kMaxPath || temporary_count >= static_cast<int>(kMaxTemporaries)) {
    throw Failure("cannot write " + path + ": the path is too long");
  }
  // The slot is filled before the file is made, so that a signal between the two finds it.
  char* slot = temporaries[temporary_count];
  std::memcpy(slot, pattern.c_str(), pattern.size() + 1);
  sigset_t block;
  sigset_t old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  // Fills in the real name in the slot itself. With the signals blocked, the handler sees either
  // no file or one already counted.
  const int fd = ::mkstemp(slot);
  // Saved because restoring the signal mask may change errno.
  const int made_errno = errno;
  if (fd >= 0) temporary_count = temporary_count + 1;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0) {
    errno = made_errno;
    throw Failure("cannot write " + path + ": " + ErrnoText());
  }
  // The file gets the mode a plain new file would have.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // Taken before close, which may change errno.
      const std::string reason = wrote < 0 ? ErrnoText() : "nothing written";
      ::close(fd);
      throw Failure("cannot write " + path + ": " + reason);
    }
    done += static_cast<std::size_t>(wrote);
  }
  // The data should reach the disk before Commit gives it the final name. EINVAL only says that
  // this kind of file cannot be synced, so it is let pass.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const std::string reason = ErrnoText();
    ::close(fd);
    throw Failure("cannot write " + path + ": " + reason);
  }
  // Some file systems report a failed write only on close.
  if (::close(fd) != 0) throw Failure("cannot write " + path + ": " + ErrnoText());
  // Comes last, so a target is listed only for a complete temporary. Commit pairs it with its slot
  // by index, so after a Write that threw, the object should only be destroyed.
  targets_.push_back(path);
}

// Each rename replaces its file in one step, but the set is not one step: if the third fails, the
// first two stay in place and the destructor removes the remaining temporaries. To be called once,
// as the slots are empty afterwards.
void OutputFiles::Commit() {
  for (std::size_t i = 0; i < targets_.size(); ++i) {
    if (::rename(temporaries[i], targets_[i].c_str()) != 0) {
      throw Failure("cannot write " + targets_[i] + ": " + ErrnoText());
    }
    temporaries[i][0] = '\0';
  }
}

// A missing file and an empty one both give 0, so the result cannot tell them apart.
std::uintmax_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
}

}  // namespace tapir::tools
