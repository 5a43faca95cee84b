#pragma once

// A sound card for tests, made of ALSA's own plugins: a configuration that makes a PCM of the
// `file` plugin over a `null` PCM, writing every sample played into a named pipe, which this
// reads at the stream's rate (48 kHz of 32-bit floats) as a card would play them. The null PCM
// alone takes samples as fast as they come, so without that pace a stream would run ahead of
// its clock. Like a card, it plays silence while no samples come once the stream has fallen
// silent (a stream that stands, a PCM closed), so that the tones it holds keep their true
// spacing; a stream that runs dry in the middle of a tone (its thread held up on a busy
// machine) is waited for instead, so that no tone is ever split. Point libasound at it with
// ALSA_CONFIG_PATH=ConfigPath(); the PCM is both "default" and kPcmName.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

  // Waits, at most `patience`, until the pipe holds nothing more: once the player has closed
  // its PCM, every sample it wrote has then been played.
  void Drain(std::chrono::milliseconds patience = std::chrono::milliseconds(20000)) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int queued = 1;
    while (std::chrono::steady_clock::now() < deadline && ioctl(fd_, FIONREAD, &queued) == 0 &&
           queued > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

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
  // and, while samples come, never more than a pipe's worth after a pause. What the rate allowed
  // and did not come is played as silence if the last period that came was silent (240 samples,
  // as no tone holds): the writer has let its stream stand, or closed it. All the time that
  // passes then is silence, however late this thread wakes.
  void Read() {
    using Clock = std::chrono::steady_clock;
    const double bytes_per_second = static_cast<double>(rate_) * sizeof(float);
    constexpr double kMaxBurst = 4096;
    constexpr std::size_t kSilentTail = 240 * sizeof(float);
    double allowance = 0;
    bool dry = false;  // the last read found the pipe empty after silence
    auto last = Clock::now();
    auto next = last;
    std::vector<char> chunk(8192);
    while (!stopping_) {
      next += std::chrono::milliseconds(2);
      std::this_thread::sleep_until(next);
      const auto now = Clock::now();
      allowance += std::chrono::duration<double>(now - last).count() * bytes_per_second;
      if (!dry) allowance = std::min(kMaxBurst, allowance);
      last = now;
      const auto want = static_cast<std::size_t>(allowance) / sizeof(float) * sizeof(float);
      if (want == 0) continue;
      std::size_t got = 0;
      while (got < want) {
        const ssize_t n = read(fd_, chunk.data(), std::min(want - got, chunk.size()));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        std::lock_guard lock(mutex_);
        bytes_.insert(bytes_.end(), chunk.data(), chunk.data() + n);
      }
      allowance -= static_cast<double>(got);
      std::lock_guard lock(mutex_);
      // A partial sample waits for the rest of it.
      dry = got < want && bytes_.size() % sizeof(float) == 0 && bytes_.size() >= kSilentTail &&
            std::all_of(bytes_.end() - kSilentTail, bytes_.end(), [](char b) { return b == 0; });
      if (dry) {
        bytes_.insert(bytes_.end(), want - got, 0);
        allowance -= static_cast<double>(want - got);
      }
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
