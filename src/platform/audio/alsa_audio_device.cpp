#include "platform/audio/alsa_audio_device.hpp"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "platform/audio/alsa_library.hpp"

namespace tapir::platform {

namespace {

constexpr int kPeriodsInBuffer = 2;

// The hardware and software parameters, freed on every way out.
template <typename Params>
class ParamsHolder {
 public:
  ParamsHolder(int (*make)(Params**), void (*free)(Params*)) : free_(free) {
    if (make(&params_) != 0) params_ = nullptr;
  }
  ~ParamsHolder() {
    if (params_ != nullptr) free_(params_);
  }
  ParamsHolder(const ParamsHolder&) = delete;
  ParamsHolder& operator=(const ParamsHolder&) = delete;
  Params* get() const { return params_; }

 private:
  Params* params_ = nullptr;
  void (*free_)(Params*);
};

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

AlsaAudioDevice::~AlsaAudioDevice() {
  if (alsa_ != nullptr) alsa_->ConfigFreeGlobal();
}

bool AlsaAudioDevice::Configure(snd_pcm_format_t format, const AudioFormat& wanted) {
  const AlsaLibrary& alsa = *alsa_;
  const ParamsHolder<snd_pcm_hw_params_t> hw(alsa.HwParamsMalloc, alsa.HwParamsFree);
  if (hw.get() == nullptr) return false;
  snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>(wanted.buffer_samples);
  snd_pcm_uframes_t buffer = period * kPeriodsInBuffer;
  int dir = 0;
  // The rate exactly, resampled by ALSA where the card has another: the stream's sample
  // positions are the speaker's clock.
  if (alsa.HwParamsAny(pcm_, hw.get()) < 0 ||
      alsa.HwParamsSetAccess(pcm_, hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      alsa.HwParamsSetFormat(pcm_, hw.get(), format) < 0 ||
      alsa.HwParamsSetChannels(pcm_, hw.get(), 1) < 0 ||
      alsa.HwParamsSetRateResample(pcm_, hw.get(), 1) < 0 ||
      alsa.HwParamsSetRate(pcm_, hw.get(), static_cast<unsigned>(wanted.sample_rate), 0) < 0 ||
      alsa.HwParamsSetPeriodSizeNear(pcm_, hw.get(), &period, &dir) < 0 ||
      alsa.HwParamsSetBufferSizeNear(pcm_, hw.get(), &buffer) < 0 ||
      alsa.HwParams(pcm_, hw.get()) < 0) {
    return false;
  }
  const ParamsHolder<snd_pcm_sw_params_t> sw(alsa.SwParamsMalloc, alsa.SwParamsFree);
  // Playing starts with the first period written, and each write waits for a period's room.
  if (sw.get() == nullptr || alsa.SwParamsCurrent(pcm_, sw.get()) < 0 ||
      alsa.SwParamsSetStartThreshold(pcm_, sw.get(), period) < 0 ||
      alsa.SwParamsSetAvailMin(pcm_, sw.get(), period) < 0 || alsa.SwParams(pcm_, sw.get()) < 0) {
    return false;
  }
  period_.assign(period, 0.0F);
  // Silence written before the stream stands: the whole ring, any part of which a card may play
  // again once it runs dry, and a period more, as ALSA's file plugin keeps a ring's worth back
  // until the next write.
  silence_before_standing_ = static_cast<int>((std::max(buffer, period) + period - 1) / period) + 1;
  sixteen_bit_ = format == SND_PCM_FORMAT_S16;
  period_16_.assign(sixteen_bit_ ? period : 0, 0);
  return true;
}

std::optional<AudioFormat> AlsaAudioDevice::Open(const AudioFormat& wanted, AudioSource& source) {
  if (alsa_ == nullptr) {
    alsa_ = LoadAlsaLibrary();
    if (alsa_ == nullptr) return std::nullopt;
  }
  // Opened without waiting, as a card that another program holds would keep the open waiting
  // until it is free; writes then wait for room.
  if (alsa_->Open(&pcm_, name_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    pcm_ = nullptr;
    return std::nullopt;
  }
  if (alsa_->Nonblock(pcm_, 0) < 0 ||
      (!Configure(SND_PCM_FORMAT_FLOAT, wanted) && !Configure(SND_PCM_FORMAT_S16, wanted))) {
    alsa_->Close(pcm_);
    pcm_ = nullptr;
    return std::nullopt;
  }
  source_ = &source;
  rate_ = wanted.sample_rate;
  return AudioFormat{.sample_rate = wanted.sample_rate,
                     .buffer_samples = static_cast<int>(period_.size())};
}

void AlsaAudioDevice::Start() {
  stopping_.store(false);
  woken_ = false;
  thread_ = std::thread([this] { Stream(); });
}

void AlsaAudioDevice::Close() {
  {
    std::lock_guard lock(wake_mutex_);
    stopping_.store(true);
  }
  wake_cv_.notify_one();
  // A write waits a period at most, and a standing stream's thread wakes at once.
  if (thread_.joinable()) thread_.join();
  alsa_->Drop(pcm_);
  alsa_->Close(pcm_);
  pcm_ = nullptr;
  source_ = nullptr;
}

bool AlsaAudioDevice::WritePeriod() {
  const void* data = period_.data();
  if (sixteen_bit_) {
    std::transform(period_.begin(), period_.end(), period_16_.begin(), [](float x) {
      return static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0F, 1.0F) * 32767.0F));
    });
    data = period_16_.data();
  }
  const std::size_t frame_bytes = sixteen_bit_ ? sizeof(std::int16_t) : sizeof(float);
  std::size_t done = 0;
  while (done < period_.size()) {
    const snd_pcm_sframes_t written =
        alsa_->WriteI(pcm_, static_cast<const char*>(data) + done * frame_bytes,
                      period_.size() - done);
    if (written >= 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    // An underrun (the thread held up), a signal or a suspended card: the PCM is prepared
    // again and the rest of the period written; anything else is for good.
    if (alsa_->Recover(pcm_, static_cast<int>(written), 1) < 0) return false;
  }
  return true;
}

void AlsaAudioDevice::Wake() {
  {
    std::lock_guard lock(wake_mutex_);
    woken_ = true;
  }
  wake_cv_.notify_one();
}

bool AlsaAudioDevice::StandUntilWoken() {
  if (!source_->Stand()) return false;
  // The source wakes the stream only after a Stand that said yes, once: the flag is this
  // stand's.
  std::unique_lock lock(wake_mutex_);
  wake_cv_.wait(lock, [this] { return woken_ || stopping_.load(std::memory_order_relaxed); });
  woken_ = false;
  return true;
}

void AlsaAudioDevice::Stream() {
  pthread_setname_np(pthread_self(), "tapir-alsa");  // as ps and top show it
  const std::span<float> period(period_);
  const std::int64_t period_ns = static_cast<std::int64_t>(period_.size()) * 1'000'000'000 / rate_;
  const std::int64_t ring_ns = period_ns * kPeriodsInBuffer;
  bool failed = false;
  // Where the stream would stand at the card's pace: a PCM that takes more than its ring ahead
  // of that (ALSA's null PCM, a file) is held to it, so that the stream keeps the clock's time;
  // a card's writes wait for room by themselves. After the stream fell behind (the process was
  // stopped), its time starts again from there.
  std::int64_t stream_ns = MonotonicNs();
  int silent_periods = 0;  // written since the last sound
  while (!stopping_.load(std::memory_order_relaxed)) {
    source_->Fill(period);
    failed = failed || !WritePeriod();
    stream_ns += period_ns;
    // The renderer gives exact zeros between tones.
    const bool silent = std::all_of(period.begin(), period.end(), [](float x) { return x == 0; });
    silent_periods = silent ? silent_periods + 1 : 0;
    if (silent_periods >= silence_before_standing_ && StandUntilWoken()) {
      // Started again where the clock stands: the PCM has played its silence out meanwhile.
      silent_periods = 0;
      stream_ns = MonotonicNs();
      continue;
    }
    const std::int64_t now = MonotonicNs();
    // A PCM that failed for good takes nothing: its periods are asked for at their time.
    const std::int64_t ahead_allowed = failed ? 0 : ring_ns;
    if (stream_ns - now > ahead_allowed) {
      const std::int64_t until = stream_ns - ahead_allowed;
      const timespec due{static_cast<time_t>(until / 1'000'000'000),
                         static_cast<long>(until % 1'000'000'000)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    } else if (now - stream_ns > ring_ns) {
      stream_ns = now;
    }
  }
}

}  // namespace tapir::platform
