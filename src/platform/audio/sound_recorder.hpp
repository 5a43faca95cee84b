#pragma once

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct sf_private_tag;  // libsndfile's SNDFILE

namespace tapir::platform {

struct SndfileLibrary;

// Why and when a recording stopped before the session ended.
struct RecordingStop {
  std::chrono::milliseconds after;  // since the recorder was made, at the program's start
  int error;                        // the system's error number; 0: the WAV format's 4 GiB full
};

// True when the name is the null device: a recording asked for there is none, and nothing of
// libsndfile is loaded for it.
bool IsNullDevice(const std::string& path);

// Writes sound to a WAV file of 32-bit float mono samples through libsndfile, which is loaded
// only for it. The header is brought up to date with every write, so the file is whole at every
// moment, even if the program is killed. A write that fails (a full disk, a file-size limit)
// stops the recording: the file keeps every whole sample written before, its header valid, and
// Stopped() tells why and when. While the recorder lives SIGXFSZ is ignored, so that a file-size
// limit is such a write error rather than the end of the program.
class SoundRecorder {
 public:
  // Loads libsndfile and creates the file, or empties it. Only a regular file or a new name is
  // written to, opened without blocking and checked once open, so a FIFO, a device, a socket or
  // a folder is refused without waiting for anything. Every refusal is ProgramExit with
  // kRecordingStatus and a message naming the file and why: such a name, one that cannot be
  // created or whose header cannot be written, a libsndfile that cannot be loaded.
  SoundRecorder(const std::string& path, int sample_rate);
  // The same with the library given; null stands for one that could not be loaded.
  SoundRecorder(const SndfileLibrary* sndfile, const std::string& path, int sample_rate);
  ~SoundRecorder();
  SoundRecorder(const SoundRecorder&) = delete;
  SoundRecorder& operator=(const SoundRecorder&) = delete;

  void Write(std::span<const float> samples);
  void WriteSilence(std::int64_t count);
  // Closes the file; an error in its last header update stops the recording there. Nothing is
  // written after.
  void Close();

  const std::optional<RecordingStop>& Stopped() const { return stop_; }
  // The line that tells of the stop, naming the file. REQUIRES: Stopped()
  std::string StopMessage() const;

 private:
  friend struct RecorderIo;
  void Stop(int error);

  // SIGXFSZ's disposition before the recorder, put back after it; set first, restored last.
  class IgnoredFileSizeSignal {
   public:
    IgnoredFileSizeSignal();
    ~IgnoredFileSizeSignal();
    IgnoredFileSizeSignal(const IgnoredFileSizeSignal&) = delete;
    IgnoredFileSizeSignal& operator=(const IgnoredFileSizeSignal&) = delete;

   private:
    struct sigaction before_ {};
  };

  IgnoredFileSizeSignal ignored_signal_;
  const SndfileLibrary* sndfile_;
  const std::string path_;
  const std::chrono::steady_clock::time_point started_;
  int fd_ = -1;
  int io_error_ = 0;  // the first error of a write or seek on fd_
  sf_private_tag* file_ = nullptr;
  std::int64_t header_bytes_ = 0;  // the file's length before the first sample
  std::int64_t frames_ = 0;        // samples written
  std::optional<RecordingStop> stop_;
};

}  // namespace tapir::platform
