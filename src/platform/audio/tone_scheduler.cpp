/*
 * Queues stamped tone starts and stops and, at each buffer request, turns those that fall before
 * the buffer's end into sample positions for the renderer. Foreground events added during a timer
 * routine's tone are set aside and join the queue only at its stop. HoldTime separately adds up
 * the time the foreground was held.
 */
#include "platform/audio/tone_scheduler.hpp"

#include <algorithm>

namespace tapir::platform {

namespace {

// Consumed events are dropped from the front of the queue once this many have gathered.
constexpr std::size_t kCompactAfter = 32;

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kMaxOffsetNs = 3600 * kNsPerSecond;  // keeps the mapping's products in range

// Rounds down where plain division rounds towards zero: at 48000 Hz, 1 ns before the anchor gives
// sample -1, not 0, so it still falls inside the buffer that ends at the anchor.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

ToneScheduler::ToneScheduler(int sample_rate, int lag_samples, float level)
    : renderer_(sample_rate, level),
      sample_rate_(sample_rate),
      lag_ns_(static_cast<std::int64_t>(lag_samples) * kNsPerSecond / sample_rate) {
  pending_.reserve(64);
}

void ToneScheduler::Add(std::int64_t time_ns, std::uint16_t hz, Voice voice) {
  if (next_ == pending_.size()) {
    pending_.clear();
    next_ = 0;
  }
  if (voice == Voice::kForeground) {
    if (timer_on_) {
      held_.push_back(hz);
    } else {
      pending_.push_back({time_ns, hz});
    }
    return;
  }
  pending_.push_back({time_ns, hz});
  timer_on_ = hz != 0;
  if (timer_on_) return;
  // Held events take the stop's stamp, not their own, and follow it in the queue, so the last of
  // them decides what sounds.
  for (std::uint16_t held : held_) pending_.push_back({time_ns, held});
  held_.clear();
}

void ToneScheduler::PlanStop(std::int64_t time_ns) {
  // timer_on_ stays set, so foreground events are still held until Add receives the stop itself.
  if (timer_on_) pending_.push_back({time_ns, 0});
}

void ToneScheduler::Render(std::int64_t now_ns, std::span<float> out) {
  const std::int64_t end = renderer_.Position() + static_cast<std::int64_t>(out.size());
  if (renderer_.Idle()) {
    // Clock time now minus lag maps to the first sample after this buffer; an event stamped
    // exactly then waits for the next one.
    anchor_sample_ = end;
    anchor_ns_ = now_ns - lag_ns_;
  }
  while (next_ < pending_.size()) {
    const std::int64_t sample = SampleAt(pending_[next_].time_ns);
    if (sample >= end) break;
    renderer_.Push({sample, pending_[next_].hz});
    ++next_;
  }
  if (next_ >= kCompactAfter) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(next_));
    next_ = 0;
  }
  renderer_.Render(out);
}

std::int64_t ToneScheduler::SampleAt(std::int64_t time_ns) const {
  const std::int64_t offset = std::clamp(time_ns - anchor_ns_, -kMaxOffsetNs, kMaxOffsetNs);
  return anchor_sample_ + FloorDiv(offset * sample_rate_, kNsPerSecond);
}

void HoldTime::Begin(std::int64_t now_ns) {
  // A start during a running span keeps the first start time: begins at 10 and 20 with an end at
  // 50 count 40.
  if (holding_) return;
  holding_ = true;
  since_ns_ = now_ns;
}

void HoldTime::End(std::int64_t now_ns) {
  if (!holding_) return;
  holding_ = false;
  total_ns_ += now_ns - since_ns_;
}

}  // namespace tapir::platform
