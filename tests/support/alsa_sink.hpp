#pragma once

// A sound card for tests, made of ALSA's own plugins: a configuration that makes a PCM of the
// `file` plugin over a `null` PCM, writing every sample played into a named pipe, which this
// reads at the stream's rate (48 kHz of 32-bit floats) as a card would play them. The null PCM
// alone takes samples as fast as they come, so without that pace a stream would run ahead of
// its clock. Point libasound at it with ALSA_CONFIG_PATH=ConfigPath(); the PCM is both
// "default" and kPcmName.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tapir::support {

class AlsaFileSink {
 public:
  static constexpr const char* kPcmName = "tapir_test_card";

  // Writes the configuration and the pipe into `folder`, and starts reading.
  explicit AlsaFileSink(const std::filesystem::path& folder, int rate = 48000)
      : config_(folder / "asound.conf"), fifo_(folder / "card.fifo"), rate_(rate) {
    if (mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    std::ofstream(config_) << "pcm.card { type file slave { pcm { type null } } file \""
                           << fifo_.string() << "\" format raw }\n"
                           << "pcm.!default card\n"
                           << "pcm." << kPcmName << " card\n";
    // Read and write: the pipe then has a writer all along, so a read never ends at a player's
    // close, and the player's open never waits.
    fd_ = open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open the pipe");
    // A page: the player may run ahead of the pace by as little as the pipe holds.
    fcntl(fd_, F_SETPIPE_SZ, 4096);
    reader_ = std::thread([this] { Read(); });
  }
  ~AlsaFileSink() {
    stopping_ = true;
    reader_.join();
    close(fd_);
  }
  AlsaFileSink(const AlsaFileSink&) = delete;
  AlsaFileSink& operator=(const AlsaFileSink&) = delete;

  std::string ConfigPath() const { return config_.string(); }
  std::string Environment() const { return "ALSA_CONFIG_PATH=" + config_.string(); }
  // Every sample played so far, the spells of several openings one after another.
  std::vector<float> Samples() const {
    std::lock_guard lock(mutex_);
    std::vector<float> samples(bytes_.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), bytes_.data(), samples.size() * sizeof(float));
    return samples;
  }

 private:
  // As a card plays: some bytes each 2 ms, never more than the rate allows since the last read
  // and never more than a pipe's worth after a silence.
  void Read() {
    using Clock = std::chrono::steady_clock;
    const double bytes_per_second = static_cast<double>(rate_) * sizeof(float);
    constexpr double kMaxBurst = 4096;
    double allowance = 0;
    auto last = Clock::now();
    auto next = last;
    std::vector<char> chunk(8192);
    while (!stopping_) {
      next += std::chrono::milliseconds(2);
      std::this_thread::sleep_until(next);
      const auto now = Clock::now();
      allowance = std::min(kMaxBurst, allowance + std::chrono::duration<double>(now - last).count() *
                                                      bytes_per_second);
      last = now;
      const auto want = static_cast<std::size_t>(allowance) / sizeof(float) * sizeof(float);
      if (want == 0) continue;
      const ssize_t got = read(fd_, chunk.data(), std::min(want, chunk.size()));
      if (got <= 0) continue;
      allowance -= static_cast<double>(got);
      std::lock_guard lock(mutex_);
      bytes_.insert(bytes_.end(), chunk.data(), chunk.data() + got);
    }
  }

  std::filesystem::path config_;
  std::filesystem::path fifo_;
  int rate_;
  int fd_ = -1;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<char> bytes_;
  std::thread reader_;
};

}  // namespace tapir::support
