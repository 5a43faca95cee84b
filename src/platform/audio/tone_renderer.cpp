#include "platform/audio/tone_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tapir::platform {

namespace {

// Overtones stop below this even where the sample rate would allow more, so that a resampler
// further down the line has nothing near its own Nyquist frequency to fold back.
constexpr double kOvertoneLimitHz = 20000.0;

// Consumed events are dropped from the front of a queue once this many have gathered.
constexpr std::size_t kCompactAfter = 32;

}  // namespace

ToneRenderer::ToneRenderer(int sample_rate, float level)
    : sample_rate_(sample_rate),
      amplitude_(level * 4.0 / std::numbers::pi),
      overtone_limit_hz_(std::min(sample_rate / 2.0, kOvertoneLimitHz)) {
  const double lowest_hz = kSilentToneHz + 1;
  const int most = static_cast<int>(overtone_limit_hz_ / lowest_hz / 2.0) + 1;
  inverse_odd_.reserve(most);
  for (int i = 0; i < most; ++i) inverse_odd_.push_back(1.0 / (2 * i + 1));
  queue_.reserve(64);
}

void ToneRenderer::Push(ToneEvent event) {
  const bool start = event.hz != 0;
  if (start && event.hz <= kSilentToneHz) return;
  if (!start && !queued_on_) return;
  if (head_ == queue_.size()) {
    queue_.clear();
    head_ = 0;
  }
  if (start && !queued_on_) shift_ = 0;  // a new tone starts on time when it can
  std::int64_t placed = event.sample + shift_;
  const std::int64_t earliest = std::max(position_, last_placed_);
  if (placed < earliest) {
    shift_ += earliest - placed;
    placed = earliest;
  }
  last_placed_ = placed;
  queued_on_ = start;
  queue_.push_back({placed, event.hz});
}

void ToneRenderer::Render(std::span<float> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    while (head_ < queue_.size() && queue_[head_].sample <= position_) Apply(queue_[head_++]);
    std::size_t run = out.size() - done;
    if (head_ < queue_.size()) {
      run = std::min(run, static_cast<std::size_t>(queue_[head_].sample - position_));
    }
    Synthesize(out.subspan(done, run));
    done += run;
    position_ += static_cast<std::int64_t>(run);
  }
  if (head_ >= kCompactAfter) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

void ToneRenderer::Apply(const ToneEvent& event) {
  if (event.hz == 0) {
    on_ = false;
    return;
  }
  const double hz = event.hz;
  const double step = hz / sample_rate_;
  // Sampling at the middle of each sample's span keeps the first sample off the zero crossing.
  if (!on_) phase_ = 0.5 * step;
  step_ = step;
  harmonics_ = 0;
  if (hz < sample_rate_ / 2.0) {
    const int below = static_cast<int>(std::ceil(overtone_limit_hz_ / hz));  // k * hz < limit
    harmonics_ = std::clamp(below / 2, 1, static_cast<int>(inverse_odd_.size()));
  }
  on_ = true;
}

void ToneRenderer::Synthesize(std::span<float> out) {
  if (!on_ || harmonics_ == 0) {
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  // The square wave's Fourier series cut before the limit: sin(k x) / k over odd k, each sine
  // from the two before it, sin((k + 2) x) = 2 cos(2 x) sin(k x) - sin((k - 2) x).
  for (float& sample : out) {
    const double s1 = std::sin(2.0 * std::numbers::pi * phase_);
    const double c2 = 1.0 - 2.0 * s1 * s1;
    double previous = -s1;
    double current = s1;
    double sum = s1;
    for (int h = 1; h < harmonics_; ++h) {
      const double next = 2.0 * c2 * current - previous;
      previous = current;
      current = next;
      sum += current * inverse_odd_[h];
    }
    sample = static_cast<float>(amplitude_ * sum);
    phase_ += step_;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

}  // namespace tapir::platform
