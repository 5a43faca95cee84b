#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tapir::platform {

// Writes sound to a WAV file of 32-bit float mono samples. The header's sizes are brought up to
// date with every write, so the file is whole at every moment, even if the program is killed.
// Errors after the file has been created are ignored: the recording then stops short.
class SoundRecorder {
 public:
  // Creates or truncates the file; a file that cannot be created is the fatal I/O error stop,
  // naming it.
  SoundRecorder(const std::string& path, int sample_rate);
  ~SoundRecorder();
  SoundRecorder(const SoundRecorder&) = delete;
  SoundRecorder& operator=(const SoundRecorder&) = delete;

  void Write(std::span<const float> samples);
  void WriteSilence(std::int64_t count);

 private:
  void UpdateSizes();

  int fd_ = -1;
  std::uint32_t frames_ = 0;  // samples written; a WAV file holds at most 2^32 bytes
  bool failed_ = false;
};

}  // namespace tapir::platform
