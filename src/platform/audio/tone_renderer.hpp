#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The tone generator's signal path without any audio device: start and stop events placed on a
// sample timeline and rendered as a band-limited square wave.
namespace tapir::platform {

// A start at this frequency or below gives no tone.
inline constexpr std::uint16_t kSilentToneHz = 18;

struct ToneEvent {
  std::int64_t sample;  // position on the output's sample timeline
  std::uint16_t hz;     // 0 stops the tone
};

// Renders the tone from events placed at sample positions: a tone sounds from its start sample up
// to (not including) its stop sample, whatever the block sizes the output is rendered in.
class ToneRenderer {
 public:
  static constexpr float kDefaultLevel = 0.2f;  // the square wave's plateau, of full scale

  explicit ToneRenderer(int sample_rate, float level = kDefaultLevel);

  // Queues an event; events come in non-decreasing sample order. An event whose position has
  // already been rendered goes to the next sample to render, and the later events of the same
  // tone move with it, so the tone keeps its length. A start at kSilentToneHz or below and a stop
  // while no tone is queued are ignored.
  void Push(ToneEvent event);

  // Renders the next out.size() samples, from Position() on.
  void Render(std::span<float> out);

  std::int64_t Position() const { return position_; }

  // True iff no tone sounds and no event waits.
  bool Idle() const { return !on_ && head_ == queue_.size(); }

 private:
  // One whole period of a tone started from silence, sample by sample.
  struct Period {
    std::uint16_t hz;
    std::vector<float> samples;
  };

  void Apply(const ToneEvent& event);
  void Synthesize(std::span<float> out);
  void SynthesizeSums(std::span<float> out);
  // The period of hz started from silence, built on first use; null when it is too long to keep.
  const Period* PeriodOf(std::uint16_t hz);
  int HarmonicsOf(double hz) const;
  // The band-limited square at phase (in cycles) with `harmonics` odd harmonics.
  double Wave(double phase, int harmonics) const;

  int sample_rate_;
  double amplitude_;
  double overtone_limit_hz_;
  std::vector<double> inverse_odd_;               // 1/k for k = 1, 3, 5, ...
  std::vector<std::unique_ptr<Period>> periods_;  // the most recently used first

  std::vector<ToneEvent> queue_;
  std::size_t head_ = 0;
  std::int64_t shift_ = 0;        // how far the tone being queued has been moved late
  std::int64_t last_placed_ = 0;  // position of the last queued event
  bool queued_on_ = false;        // a tone sounds after the last queued event

  std::int64_t position_ = 0;
  bool on_ = false;
  // A tone started from silence plays its period (sample `index_` next); a tone whose frequency
  // changed while sounding keeps its phase and is summed sample by sample.
  const Period* period_ = nullptr;
  std::size_t index_ = 0;
  std::uint16_t hz_ = 0;
  double phase_ = 0.0;  // in cycles, [0, 1), while summing
  double step_ = 0.0;   // cycles per sample
  int harmonics_ = 0;   // odd harmonics summed: 1, 3, ..., 2 * harmonics_ - 1
};

}  // namespace tapir::platform
