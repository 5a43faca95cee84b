#pragma once

#include <atomic>
#include <cstdint>

#include "platform/ports.hpp"

namespace tapir::metronome {

inline constexpr std::int16_t kDefaultBeatPeriod = 18;
inline constexpr std::int16_t kFastestBeatPeriod = 3;
inline constexpr std::int16_t kSlowestBeatPeriod = 36;
inline constexpr std::uint16_t kBeatHz = 1000;

// The beat: chained onto the periodic timer, it counts every tick and beeps every BeatPeriod
// ticks while MetronomeOn and TypingActive are both on. A beat point that comes a beat period or
// more late (the process was stopped, or held up as long) is silent, and so is every beat point
// already due with it: the count goes on, and the next beat falls on time instead of a burst of
// the beats missed. The three values shared with the timer
// routine are written whole by the foreground, through their setters only, and read on every
// tick.
class Metronome : public platform::TimerRoutine {
 public:
  Metronome(platform::PeriodicTimer& timer, platform::ToneGenerator& tone)
      : timer_(timer), tone_(tone) {}

  // Chains the routine in front of the timer's current one; a second call does nothing.
  void InstallMetronome();
  // Stops the tone and puts the previous routine back.
  void RemoveMetronome();
  // The routine itself: the previous routine first, then the count and the beat.
  void OnTick() override;
  // The ticks before the next one that reaches BeatPeriod only count, whether the beat is on or
  // not, so that its phase never depends on when the timer ran them.
  std::uint32_t TicksThatMayWait() const override;
  // Lets the ticks already due count with the old period, as they would have on their
  // deadlines, then has the timer plan for the new one's next beat.
  void SetBeatPeriod(std::int16_t period);
  // The flags change what a beat point does, not where it falls: the timer's plan stays.
  void SetMetronomeOn(bool on) { metronome_on_.store(on ? 1 : 0); }
  void SetTypingActive(bool active) { typing_active_.store(active ? 1 : 0); }

  bool MetronomeOn() const { return metronome_on_.load() != 0; }
  std::int16_t BeatPeriod() const { return beat_period_.load(); }
  // Read by the foreground too, for the beat offset of a key.
  std::int16_t TicksSinceBeat() const { return ticks_since_beat_.load(std::memory_order_relaxed); }
  std::uint16_t TickParity() const { return tick_parity_; }
  bool HookInstalled() const { return hook_installed_; }
  platform::TimerRoutine* PreviousTimerRoutine() const { return previous_; }

 private:
  platform::PeriodicTimer& timer_;
  platform::ToneGenerator& tone_;
  platform::TimerRoutine* previous_ = nullptr;
  bool hook_installed_ = false;
  // Shared with the timer routine.
  std::atomic<std::uint8_t> metronome_on_{0};
  std::atomic<std::uint8_t> typing_active_{0};
  std::atomic<std::int16_t> beat_period_{kDefaultBeatPeriod};
  // Written by the timer routine only.
  std::atomic<std::int16_t> ticks_since_beat_{0};
  // Touched by the timer routine only.
  std::uint16_t tick_parity_ = 0;
  // Ticks, this one included, that pass without a beat: those that were due at once when a beat
  // point came more than a beat period late.
  std::uint32_t silent_ticks_ = 0;
};

}  // namespace tapir::metronome
