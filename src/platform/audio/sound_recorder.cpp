#include "platform/audio/sound_recorder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/audio/sndfile_library.hpp"
#include "platform/program_exit.hpp"

namespace tapir::platform {

static_assert(std::is_same_v<SNDFILE, sf_private_tag>);

namespace {

// A WAV file's sizes are 32-bit: its samples stop short of 4 GiB, leaving room for the header
// (some 80 bytes from libsndfile; 4 KiB allowed).
constexpr std::int64_t kMaxFrames = (std::int64_t{0xFFFFFFFF} - 4096) / sizeof(float);

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw ProgramExit(kRecordingStatus,
                    "Tapir: cannot record the session's sound to \"" + path + "\": " + why);
}

// Why a name that is not a regular file is not written to.
std::string KindOf(mode_t mode) {
  const char* kind = S_ISDIR(mode)    ? "a folder"
                     : S_ISFIFO(mode) ? "a named pipe (FIFO)"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                     : S_ISSOCK(mode) ? "a socket"
                                      : "no regular file";
  return std::string("it is ") + kind + "; a recording goes to a regular file or a new name";
}

}  // namespace

// libsndfile's file operations, on the recorder's descriptor. The first error of a write or a
// seek is kept: libsndfile sees only a short count.
struct RecorderIo {
  static SoundRecorder& Of(void* user) { return *static_cast<SoundRecorder*>(user); }
  static void Note(SoundRecorder& recorder) {
    if (recorder.io_error_ == 0) recorder.io_error_ = errno != 0 ? errno : EIO;
  }

  static sf_count_t Length(void* user) {
    struct stat info {};
    return ::fstat(Of(user).fd_, &info) == 0 ? info.st_size : -1;
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    const off_t at = ::lseek(Of(user).fd_, offset, whence);
    if (at < 0) Note(Of(user));
    return at;
  }
  static sf_count_t Tell(void* user) { return ::lseek(Of(user).fd_, 0, SEEK_CUR); }
  static sf_count_t Read(void* data, sf_count_t count, void* user) {
    sf_count_t got = 0;
    while (got < count) {
      const ssize_t n = ::read(Of(user).fd_, static_cast<char*>(data) + got,
                               static_cast<std::size_t>(count - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    return got;
  }
  static sf_count_t Write(const void* data, sf_count_t count, void* user) {
    SoundRecorder& recorder = Of(user);
    sf_count_t put = 0;
    while (put < count) {
      errno = 0;
      const ssize_t n = ::write(recorder.fd_, static_cast<const char*>(data) + put,
                                static_cast<std::size_t>(count - put));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Note(recorder);
        break;
      }
      put += n;
    }
    return put;
  }
};

bool IsNullDevice(const std::string& path) {
  struct stat named {};
  struct stat null {};
  return ::stat(path.c_str(), &named) == 0 && S_ISCHR(named.st_mode) &&
         ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && named.st_rdev == null.st_rdev;
}

SoundRecorder::IgnoredFileSizeSignal::IgnoredFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &before_);
}

SoundRecorder::IgnoredFileSizeSignal::~IgnoredFileSizeSignal() {
  sigaction(SIGXFSZ, &before_, nullptr);
}

SoundRecorder::SoundRecorder(const std::string& path, int sample_rate)
    : SoundRecorder(LoadSndfileLibrary(), path, sample_rate) {}

SoundRecorder::SoundRecorder(const SndfileLibrary* sndfile, const std::string& path,
                             int sample_rate)
    : sndfile_(sndfile), path_(path), started_(std::chrono::steady_clock::now()) {
  if (sndfile_ == nullptr) {
    Refuse(path_, std::string("writing it needs ") + kSndfileSoname + ", of the package " +
                      kSndfilePackage);
  }
  // Looked at before opening, since a device may act on being opened.
  struct stat named {};
  if (::stat(path_.c_str(), &named) == 0) {
    if (!S_ISREG(named.st_mode)) Refuse(path_, KindOf(named.st_mode));
  } else if (errno != ENOENT) {
    Refuse(path_, std::strerror(errno));
  }
  // Without blocking, should the name have become a FIFO meanwhile (one without a reader fails
  // at once), and emptied only once the descriptor shows a regular file; on that, O_NONBLOCK
  // changes nothing.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd_ < 0) Refuse(path_, std::strerror(errno));
  try {
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0) Refuse(path_, std::strerror(errno));
    if (!S_ISREG(opened.st_mode)) Refuse(path_, KindOf(opened.st_mode));
    if (::ftruncate(fd_, 0) != 0) Refuse(path_, std::strerror(errno));
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SF_VIRTUAL_IO io{.get_filelen = RecorderIo::Length,
                     .seek = RecorderIo::Seek,
                     .read = RecorderIo::Read,
                     .write = RecorderIo::Write,
                     .tell = RecorderIo::Tell};
    file_ = sndfile_->OpenVirtual(&io, SFM_WRITE, &info, this);
    if (file_ == nullptr) {
      Refuse(path_, io_error_ != 0 ? std::strerror(io_error_) : sndfile_->StrError(nullptr));
    }
    // The header's sizes are rewritten after every write, and now, for the file without samples.
    sndfile_->Command(file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    sndfile_->Command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    header_bytes_ = RecorderIo::Length(this);
    if (io_error_ != 0) Refuse(path_, std::strerror(io_error_));
  } catch (...) {
    if (file_ != nullptr) sndfile_->Close(file_);
    ::close(fd_);
    throw;
  }
}

SoundRecorder::~SoundRecorder() { Close(); }

void SoundRecorder::Write(std::span<const float> samples) {
  if (stop_ || file_ == nullptr || samples.empty()) return;
  const std::int64_t wanted = static_cast<std::int64_t>(samples.size());
  const std::int64_t count = std::min(wanted, kMaxFrames - frames_);
  const sf_count_t written = count > 0 ? sndfile_->WriteFloat(file_, samples.data(), count) : 0;
  frames_ += std::max<sf_count_t>(written, 0);
  if (written != count || io_error_ != 0) {
    Stop(io_error_ != 0 ? io_error_ : EIO);
    // A write cut short may have left part of a sample: the file ends at the last whole one,
    // and the header says so.
    const auto whole = static_cast<off_t>(header_bytes_ + frames_ * std::int64_t{sizeof(float)});
    if (::ftruncate(fd_, whole) == 0) sndfile_->Command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  } else if (count < wanted) {
    Stop(0);
  }
}

void SoundRecorder::WriteSilence(std::int64_t count) {
  static constexpr std::array<float, 4800> kSilence{};
  while (count > 0 && !stop_) {
    const auto part = static_cast<std::size_t>(std::min<std::int64_t>(count, kSilence.size()));
    Write(std::span<const float>(kSilence.data(), part));
    count -= static_cast<std::int64_t>(part);
  }
}

void SoundRecorder::Close() {
  if (fd_ < 0) return;
  io_error_ = 0;
  sndfile_->Close(file_);
  file_ = nullptr;
  const int io_error = io_error_;
  // Linux releases the descriptor even when close reports an error, so it is never retried.
  const int close_error = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  if (io_error != 0 || close_error != 0) Stop(io_error != 0 ? io_error : close_error);
}

void SoundRecorder::Stop(int error) {
  if (stop_) return;
  stop_ = RecordingStop{std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started_),
                        error};
}

std::string SoundRecorder::StopMessage() const {
  std::array<char, 32> seconds{};
  std::snprintf(seconds.data(), seconds.size(), "%.1f",
                static_cast<double>(stop_->after.count()) / 1000.0);
  const std::string reason =
      stop_->error == 0 ? "a WAV file holds no more than 4 GiB" : std::strerror(stop_->error);
  return "Tapir: the recording of the session's sound to \"" + path_ + "\" stopped " +
         seconds.data() + " s into the session: " + reason +
         "; the file holds the sound until then";
}

}  // namespace tapir::platform
