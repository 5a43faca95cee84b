#include "platform/audio/tone_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace tapir::platform {

namespace {

// Overtones stop below this even where the sample rate would allow more, so that a resampler
// further down the line has nothing near its own Nyquist frequency to fold back.
constexpr double kOvertoneLimitHz = 20000.0;

// Consumed events are dropped from the front of a queue once this many have gathered.
constexpr std::size_t kCompactAfter = 32;

// Periods longer than this many samples are not kept (a tone of a few Hz, or one whose frequency
// shares few factors with the sample rate); such tones are summed sample by sample.
constexpr std::size_t kLongestPeriod = 4800;
// How many frequencies keep their period.
constexpr std::size_t kPeriodsKept = 8;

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
  const double step = static_cast<double>(event.hz) / sample_rate_;
  if (!on_) {
    // From silence the wave repeats exactly, period after period.
    period_ = PeriodOf(event.hz);
    index_ = 0;
    // Sampling at the middle of each sample's span keeps the first sample off the zero crossing.
    phase_ = 0.5 * step;
  } else if (period_ != nullptr) {
    // A new frequency while sounding goes on from the phase reached.
    const auto rate2 = 2 * static_cast<std::int64_t>(sample_rate_);
    phase_ = static_cast<double>((2 * static_cast<std::int64_t>(index_) + 1) * hz_ % rate2) /
             static_cast<double>(rate2);
    period_ = nullptr;
  }
  hz_ = event.hz;
  step_ = step;
  harmonics_ = HarmonicsOf(event.hz);
  on_ = true;
}

int ToneRenderer::HarmonicsOf(double hz) const {
  if (hz >= sample_rate_ / 2.0) return 0;
  const int below = static_cast<int>(std::ceil(overtone_limit_hz_ / hz));  // k * hz < limit
  return std::clamp(below / 2, 1, static_cast<int>(inverse_odd_.size()));
}

double ToneRenderer::Wave(double phase, int harmonics) const {
  // The square wave's Fourier series cut before the limit: sin(k x) / k over odd k, each sine
  // from the two before it, sin((k + 2) x) = 2 cos(2 x) sin(k x) - sin((k - 2) x).
  const double s1 = std::sin(2.0 * std::numbers::pi * phase);
  const double c2 = 1.0 - 2.0 * s1 * s1;
  double previous = -s1;
  double current = s1;
  double sum = s1;
  for (int h = 1; h < harmonics; ++h) {
    const double next = 2.0 * c2 * current - previous;
    previous = current;
    current = next;
    sum += current * inverse_odd_[h];
  }
  return amplitude_ * sum;
}

const ToneRenderer::Period* ToneRenderer::PeriodOf(std::uint16_t hz) {
  for (std::size_t i = 0; i < periods_.size(); ++i) {
    if (periods_[i]->hz == hz) {
      std::rotate(periods_.begin(), periods_.begin() + static_cast<std::ptrdiff_t>(i),
                  periods_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return periods_.front().get();
    }
  }
  // Sample n lies at phase (2 n + 1) hz / (2 rate), which repeats after rate / gcd(hz, rate).
  const std::int64_t rate = sample_rate_;
  const auto length = static_cast<std::size_t>(rate / std::gcd(rate, std::int64_t{hz}));
  if (length > kLongestPeriod) return nullptr;
  auto period = std::make_unique<Period>();
  period->hz = hz;
  period->samples.resize(length);
  const int harmonics = HarmonicsOf(hz);
  for (std::size_t n = 0; n < length; ++n) {
    // The phase in exact integers, so every period is the same to the last bit.
    const std::int64_t numerator = (2 * static_cast<std::int64_t>(n) + 1) * hz % (2 * rate);
    const double phase = static_cast<double>(numerator) / static_cast<double>(2 * rate);
    period->samples[n] = harmonics == 0 ? 0.0f : static_cast<float>(Wave(phase, harmonics));
  }
  if (periods_.size() == kPeriodsKept) periods_.pop_back();
  periods_.insert(periods_.begin(), std::move(period));
  return periods_.front().get();
}

void ToneRenderer::Synthesize(std::span<float> out) {
  if (!on_ || harmonics_ == 0) {
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }
  if (period_ == nullptr) {
    SynthesizeSums(out);
    return;
  }
  const std::vector<float>& samples = period_->samples;
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t run = std::min(out.size() - done, samples.size() - index_);
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(index_), run, out.begin() + done);
    done += run;
    index_ += run;
    if (index_ == samples.size()) index_ = 0;
  }
}

void ToneRenderer::SynthesizeSums(std::span<float> out) {
  for (float& sample : out) {
    sample = static_cast<float>(Wave(phase_, harmonics_));
    phase_ += step_;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

}  // namespace tapir::platform
