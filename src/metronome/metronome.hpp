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
// ticks while MetronomeOn and TypingActive are both on. The three shared values are written
// whole by the foreground and read on every tick; BeatPeriod through SetBeatPeriod.
class Metronome : public platform::TimerRoutine {
 public:
  Metronome(platform::PeriodicTimer& timer, platform::ToneGenerator& tone)
      : timer_(timer), tone_(tone) {}

  std::atomic<std::uint8_t> MetronomeOn{0};
  std::atomic<std::uint8_t> TypingActive{0};
  std::atomic<std::int16_t> BeatPeriod{kDefaultBeatPeriod};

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

  std::int16_t TicksSinceBeat() const { return ticks_since_beat_; }
  std::uint16_t TickParity() const { return tick_parity_; }
  bool HookInstalled() const { return hook_installed_; }
  platform::TimerRoutine* PreviousTimerRoutine() const { return previous_; }

 private:
  platform::PeriodicTimer& timer_;
  platform::ToneGenerator& tone_;
  platform::TimerRoutine* previous_ = nullptr;
  bool hook_installed_ = false;
  // Touched by the timer routine only.
  std::int16_t ticks_since_beat_ = 0;
  std::uint16_t tick_parity_ = 0;
};

}  // namespace tapir::metronome
