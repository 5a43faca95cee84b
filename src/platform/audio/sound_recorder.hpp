#pragma once

#include <cstdint>
#include <span>
#include <string>

struct sf_private_tag;  // libsndfile's SNDFILE

namespace tapir::platform {

struct SndfileLibrary;

// Writes sound to a WAV file of 32-bit float mono samples through libsndfile, which is loaded
// only for it. The header is brought up to date with every write, so the file is whole at every
// moment, even if the program is killed. Errors after the file has been created are ignored: the
// recording then stops short.
class SoundRecorder {
 public:
  // Loads libsndfile and creates or truncates the file. A file that cannot be created is the
  // fatal I/O error stop, naming it; so is a libsndfile that cannot be loaded.
  SoundRecorder(const std::string& path, int sample_rate);
  // The same with the library given; null stands for one that could not be loaded.
  SoundRecorder(const SndfileLibrary* sndfile, const std::string& path, int sample_rate);
  ~SoundRecorder();
  SoundRecorder(const SoundRecorder&) = delete;
  SoundRecorder& operator=(const SoundRecorder&) = delete;

  void Write(std::span<const float> samples);
  void WriteSilence(std::int64_t count);

 private:
  const SndfileLibrary* sndfile_;
  sf_private_tag* file_ = nullptr;
  std::int64_t frames_ = 0;  // samples written
  bool failed_ = false;
};

}  // namespace tapir::platform
