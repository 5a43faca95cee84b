#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio/tone_renderer.hpp"

namespace tapir::platform {

// Who sounds a tone on the one speaker. The timer routine's tones behave as an interrupt's:
// they cut into the foreground's, and the foreground stands still while they sound.
enum class Voice : std::uint8_t {
  kForeground,
  kTimerRoutine,
};

// A start (hz > 0) or stop (hz == 0) stamped on a monotonic clock, in nanoseconds; or, when
// planned, the time a timer routine's tone under way is to stop (see ToneScheduler::PlanStop).
struct StampedTone {
  std::int64_t time_ns;
  std::uint16_t hz;
  Voice voice = Voice::kForeground;
  bool planned = false;
};

// Places events stamped on a monotonic clock (nanoseconds) onto the sample timeline of an output
// whose buffers are asked for at the times given to Render. The buffer asked for at time t covers
// the span of clock time that ends lag before t, so every event of that span has already arrived
// and keeps its place. The mapping is re-anchored to each request while all is silent and held
// fixed while a tone is under way, so a tone's length in samples is its length in clock time.
// An event stamped before the span of the buffer it reaches sounds at once, its tone at full
// length (see ToneRenderer::Push).
//
// The two voices share the speaker as a foreground and an interrupt routine share it:
// - a timer routine's start sets the frequency, whatever sounds; its stop silences the speaker,
//   so a foreground tone it cut into stays silent for the rest of its duration;
// - foreground events stamped while a timer routine's tone is on (between its start, of any
//   frequency, and its stop) take effect at that stop, in their order: a foreground tone that
//   would start meanwhile starts then, and a stop meanwhile finds nothing to silence.
// The foreground's own waits are lengthened by the time the timer routine's tones held it up,
// so that a tone started late still lasts its whole duration; that is the caller's part (see
// HoldTime).
class ToneScheduler {
 public:
  ToneScheduler(int sample_rate, int lag_samples, float level = ToneRenderer::kDefaultLevel);

  // Adds an event stamped at time_ns; stamps come in non-decreasing order.
  void Add(std::int64_t time_ns, std::uint16_t hz, Voice voice = Voice::kForeground);
  void Add(const StampedTone& event) {
    if (event.planned) {
      PlanStop(event.time_ns);
    } else {
      Add(event.time_ns, event.hz, event.voice);
    }
  }
  // The timer routine's tone under way is to stop at time_ns, a stamp that may lie ahead of the
  // events added after it: the speaker falls silent then even if the stop itself comes later, as
  // on a busy machine it may; the foreground events it holds still wait for that stop.
  void PlanStop(std::int64_t time_ns);

  // Renders the next buffer, asked for at now_ns.
  void Render(std::int64_t now_ns, std::span<float> out);

  // True iff no tone sounds and no event waits.
  bool Idle() const {
    return next_ == pending_.size() && held_.empty() && !timer_on_ && renderer_.Idle();
  }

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
  bool timer_on_ = false;            // a timer routine's tone is on, by the stamps added
  std::vector<std::uint16_t> held_;  // foreground events waiting for its stop
};

// The time the foreground has stood still: the spans from each timer routine's start to its
// stop, on the same clock as the stamps. A foreground wait of d begun at s ends once d of time
// outside those spans has passed.
class HoldTime {
 public:
  void Begin(std::int64_t now_ns);  // a timer routine's tone starts
  void End(std::int64_t now_ns);    // and stops (a stop without a start holds nothing)

  bool Holding() const { return holding_; }
  // Total time held up to now_ns, the span under way included.
  std::int64_t HeldUntil(std::int64_t now_ns) const {
    return total_ns_ + (holding_ && now_ns > since_ns_ ? now_ns - since_ns_ : 0);
  }
  // When a wait of wait_ns begun at start_ns, with held_at_start = HeldUntil(start_ns), ends as
  // far as is known at now_ns: not before the span under way ends.
  std::int64_t WaitEnd(std::int64_t start_ns, std::int64_t wait_ns, std::int64_t held_at_start,
                       std::int64_t now_ns) const {
    return start_ns + wait_ns + HeldUntil(now_ns) - held_at_start;
  }

 private:
  bool holding_ = false;
  std::int64_t since_ns_ = 0;
  std::int64_t total_ns_ = 0;
};

}  // namespace tapir::platform
