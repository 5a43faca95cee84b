/*
 * Turns timer ticks into beats while passing each tick on to the routine that was there before.
 * InstallMetronome has to run before the timer calls in, since OnTick and TicksThatMayWait both go
 * through previous_.
 */
#include "metronome/metronome.hpp"

#include <algorithm>

#include "screen/beep.hpp"

namespace tapir::metronome {

void Metronome::InstallMetronome() {
  // Chaining twice would make previous_ this object, and OnTick would call itself endlessly.
  if (hook_installed_) return;
  previous_ = timer_.Routine();
  timer_.SetRoutine(this);
  hook_installed_ = true;
}

void Metronome::RemoveMetronome() {
  tone_.StopTone();
  timer_.SetRoutine(previous_);
  hook_installed_ = false;
}

void Metronome::OnTick() {
  previous_->OnTick();
  const std::int16_t since_beat = static_cast<std::int16_t>(ticks_since_beat_.load() + 1);
  ticks_since_beat_.store(since_beat, std::memory_order_relaxed);
  tick_parity_ = (tick_parity_ + 1) % 2;
  const std::int16_t period = beat_period_.load(std::memory_order_relaxed);
  if (since_beat >= period) {
    ticks_since_beat_.store(0, std::memory_order_relaxed);
    const std::uint32_t overdue = timer_.TicksOverdue();
    // With period 18 and 40 ticks overdue this gives 41; the current tick uses one, the late ones
    // the rest.
    if (overdue >= static_cast<std::uint32_t>(period)) silent_ticks_ = overdue + 1;
    if (silent_ticks_ == 0 && metronome_on_.load(std::memory_order_relaxed) != 0 &&
        typing_active_.load(std::memory_order_relaxed) != 0) {
      screen::Beep(tone_, kBeatHz, tick_parity_ == 0 ? 20 : 40);
    }
  }
  if (silent_ticks_ > 0) --silent_ticks_;
}

std::uint32_t Metronome::TicksThatMayWait() const {
  // With period 18 and 5 ticks counted, 12 may wait. A period shortened below the count gives a
  // negative, held at 0 before the unsigned cast.
  const int before_beat =
      beat_period_.load(std::memory_order_relaxed) - ticks_since_beat_.load() - 1;
  return std::min(previous_->TicksThatMayWait(),
                  static_cast<std::uint32_t>(std::max(before_beat, 0)));
}

void Metronome::SetBeatPeriod(std::int16_t period) {
  timer_.CatchUp();
  beat_period_.store(period);
  timer_.Replan();
}

}  // namespace tapir::metronome
