#include "platform/audio/sound_recorder.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <type_traits>

#include "platform/audio/sndfile_library.hpp"
#include "platform/program_exit.hpp"

namespace tapir::platform {

static_assert(std::is_same_v<SNDFILE, sf_private_tag>);

namespace {

// A WAV file's sizes are 32-bit: its samples stop short of 4 GiB, leaving room for the header
// (some 80 bytes from libsndfile; 4 KiB allowed).
constexpr std::int64_t kMaxFrames = (std::int64_t{0xFFFFFFFF} - 4096) / sizeof(float);

}  // namespace

SoundRecorder::SoundRecorder(const std::string& path, int sample_rate)
    : SoundRecorder(LoadSndfileLibrary(), path, sample_rate) {}

SoundRecorder::SoundRecorder(const SndfileLibrary* sndfile, const std::string& path,
                             int sample_rate)
    : sndfile_(sndfile) {
  if (sndfile_ == nullptr) {
    IoErrorStop(
        ELIBACC, path,
        std::string("writing it needs ") + kSndfileSoname + ", of the package " + kSndfilePackage);
  }
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  errno = 0;
  file_ = sndfile_->Open(path.c_str(), SFM_WRITE, &info);
  if (file_ == nullptr) {
    // libsndfile keeps the system's error number when a call of the system failed.
    const int system_error = errno;
    IoErrorStop(sndfile_->Error(nullptr) == SF_ERR_SYSTEM && system_error != 0 ? system_error : EIO,
                path);
  }
  // The header's sizes are rewritten after every write, and now, for the file without samples.
  sndfile_->Command(file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  sndfile_->Command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
}

SoundRecorder::~SoundRecorder() {
  if (file_ != nullptr) sndfile_->Close(file_);
}

void SoundRecorder::Write(std::span<const float> samples) {
  if (failed_) return;
  const auto count = std::min(static_cast<std::int64_t>(samples.size()), kMaxFrames - frames_);
  if (count == 0) return;
  if (sndfile_->WriteFloat(file_, samples.data(), count) != count ||
      sndfile_->Error(file_) != SF_ERR_NO_ERROR) {
    failed_ = true;
    return;
  }
  frames_ += count;
}

void SoundRecorder::WriteSilence(std::int64_t count) {
  static constexpr std::array<float, 4800> kSilence{};
  while (count > 0 && !failed_) {
    const auto part = static_cast<std::size_t>(std::min<std::int64_t>(count, kSilence.size()));
    Write(std::span<const float>(kSilence.data(), part));
    count -= static_cast<std::int64_t>(part);
  }
}

}  // namespace tapir::platform
