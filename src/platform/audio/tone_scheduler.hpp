#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio/tone_renderer.hpp"

namespace tapir::platform {

// A start (hz > 0) or stop (hz == 0) stamped on a monotonic clock, in nanoseconds.
struct StampedTone {
  std::int64_t time_ns;
  std::uint16_t hz;
};

// Keeps of events in stamp order only what sounds from time_ns on: the events stamped before it
// go, and a tone still on at time_ns is restamped to start then, so it is heard as far as it
// still lasts.
void DropBefore(std::vector<StampedTone>& events, std::int64_t time_ns);

// Places events stamped on a monotonic clock (nanoseconds) onto the sample timeline of an output
// whose buffers are asked for at the times given to Render. The buffer asked for at time t covers
// the span of clock time that ends lag before t, so every event of that span has already arrived
// and keeps its place. The mapping is re-anchored to each request while all is silent and held
// fixed while a tone is under way, so a tone's length in samples is its length in clock time.
class ToneScheduler {
 public:
  ToneScheduler(int sample_rate, int lag_samples, float level = ToneRenderer::kDefaultLevel);

  // Adds an event stamped at time_ns; stamps come in non-decreasing order.
  void Add(std::int64_t time_ns, std::uint16_t hz);

  // Renders the next buffer, asked for at now_ns.
  void Render(std::int64_t now_ns, std::span<float> out);

  // True iff no tone sounds and no event waits.
  bool Idle() const { return next_ == pending_.size() && renderer_.Idle(); }

  std::int64_t Position() const { return renderer_.Position(); }

 private:
  struct Stamped {
    std::int64_t time_ns;
    std::uint16_t hz;
  };

  std::int64_t SampleAt(std::int64_t time_ns) const;

  ToneRenderer renderer_;
  int sample_rate_;
  std::int64_t lag_ns_;
  std::int64_t anchor_ns_ = 0;  // the clock time that maps to anchor_sample_
  std::int64_t anchor_sample_ = 0;
  std::vector<Stamped> pending_;
  std::size_t next_ = 0;
};

}  // namespace tapir::platform
