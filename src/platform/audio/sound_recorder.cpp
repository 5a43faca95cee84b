#include "platform/audio/sound_recorder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/program_exit.hpp"

namespace tapir::platform {

namespace {

// RIFF header, the format chunk of IEEE float samples, the fact chunk (its frame count) and the
// data chunk's own header.
constexpr std::size_t kHeaderSize = 12 + 26 + 12 + 8;
constexpr std::size_t kRiffSizeAt = 4;
constexpr std::size_t kFramesAt = 12 + 26 + 8;
constexpr std::size_t kDataSizeAt = kHeaderSize - 4;
constexpr std::uint32_t kMaxFrames = (0xFFFFFFFFu - kHeaderSize) / sizeof(float);

class Bytes {
 public:
  void Tag(std::string_view tag) {
    for (char c : tag) Byte(static_cast<std::uint8_t>(c));
  }
  void U16(std::uint16_t v) {
    Byte(v & 0xFF);
    Byte(v >> 8);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return size_; }

 private:
  void Byte(std::uint32_t b) { bytes_[size_++] = static_cast<std::uint8_t>(b); }
  std::array<std::uint8_t, kHeaderSize> bytes_{};
  std::size_t size_ = 0;
};

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t done = write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

SoundRecorder::SoundRecorder(const std::string& path, int sample_rate) {
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) IoErrorStop(errno, path);
  const auto rate = static_cast<std::uint32_t>(sample_rate);
  Bytes header;
  header.Tag("RIFF");
  header.U32(kHeaderSize - 8);
  header.Tag("WAVE");
  header.Tag("fmt ");
  header.U32(18);
  header.U16(3);  // IEEE float
  header.U16(1);  // mono
  header.U32(rate);
  header.U32(rate * sizeof(float));
  header.U16(sizeof(float));
  header.U16(32);
  header.U16(0);
  header.Tag("fact");
  header.U32(4);
  header.U32(0);
  header.Tag("data");
  header.U32(0);
  if (!WriteAll(fd_, header.data(), header.size())) {
    const int code = errno != 0 ? errno : EIO;
    close(fd_);
    IoErrorStop(code, path);
  }
}

SoundRecorder::~SoundRecorder() { close(fd_); }

void SoundRecorder::Write(std::span<const float> samples) {
  if (failed_) return;
  const auto count =
      static_cast<std::uint32_t>(std::min<std::size_t>(samples.size(), kMaxFrames - frames_));
  if (count == 0) return;
  if (!WriteAll(fd_, samples.data(), count * sizeof(float))) {
    failed_ = true;
    return;
  }
  frames_ += count;
  UpdateSizes();
}

void SoundRecorder::WriteSilence(std::int64_t count) {
  static constexpr std::array<float, 4800> kSilence{};
  while (count > 0 && !failed_) {
    const auto part = static_cast<std::size_t>(std::min<std::int64_t>(count, kSilence.size()));
    Write(std::span<const float>(kSilence.data(), part));
    count -= static_cast<std::int64_t>(part);
  }
}

void SoundRecorder::UpdateSizes() {
  const std::uint32_t data = frames_ * sizeof(float);
  for (const auto& [at, value] : {std::pair{kRiffSizeAt, data + kHeaderSize - 8},
                                  {kFramesAt, frames_},
                                  {kDataSizeAt, data}}) {
    Bytes field;
    field.U32(static_cast<std::uint32_t>(value));
    if (pwrite(fd_, field.data(), field.size(), static_cast<off_t>(at)) != 4) failed_ = true;
  }
}

}  // namespace tapir::platform
